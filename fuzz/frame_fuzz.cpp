// libFuzzer target for the frame reader: arbitrary bytes, fed in arbitrary
// chunks, must never crash it, and every message it yields must survive
// being framed again and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/framing.h"

using platform::framing::FrameReader;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void roundTrip(const platform::Value& message) {
  FrameReader again;
  again.feed(platform::framing::encode(message));
  FrameReader::Item item;
  check(again.next(item));
  check(item.kind == FrameReader::Kind::Message);
  check(platform::compactJson(item.value) == platform::compactJson(message));
  check(!again.next(item));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size, so splits land everywhere.
  const std::size_t chunk = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  FrameReader reader(4096);
  FrameReader::Item item;
  bool stopped = false;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(bytes.substr(at, chunk));
    while (reader.next(item)) {
      check(!stopped);
      if (item.kind == FrameReader::Kind::Oversize) {
        stopped = true;
        continue;
      }
      if (item.kind == FrameReader::Kind::Message) {
        check(item.value.is_object());
        roundTrip(item.value);
      }
    }
    check(reader.pending() <= 4096 + 64 + platform::framing::kStartMarker.size() + chunk);
  }

  // Any text, as a string of a message, comes back whole.
  platform::Value message = {{"_name", "chat"}, {"text", std::string(bytes)}};
  roundTrip(message);
  return 0;
}
