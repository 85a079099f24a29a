#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framing.h"

using namespace platform;
using namespace platform::framing;
using Kind = FrameReader::Kind;

namespace {

std::string frame(std::string_view text) {
  return std::string(kStartMarker) + std::string(text) + std::string(kEndMarker);
}

// Feeds the chunks in order and collects every result, as "M:<json>", "I" or "O".
std::vector<std::string> readAll(const std::vector<std::string>& chunks, std::size_t limit = kDefaultMaxFrameBytes) {
  FrameReader reader(limit);
  std::vector<std::string> seen;
  FrameReader::Item item;
  for (const auto& c : chunks) {
    reader.feed(c);
    while (reader.next(item)) {
      if (item.kind == Kind::Message) seen.push_back("M:" + compactJson(item.value));
      else seen.push_back(item.kind == Kind::Invalid ? "I" : "O");
    }
  }
  return seen;
}

std::vector<std::string> bytewise(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

}  // namespace

TEST(FrameEncode, TextsHoldingMarkersSurviveTheRoundTrip) {
  const std::vector<std::string> texts = {
      "plain", "__JSON__END__", "__JSON__START__x__JSON__END__", "__JSON__JSON__", "___JSON___",
      "back\\slash__JSON__", "line\nfeed\r\n", "caf\xc3\xa9 \xe2\x99\xa0", "",
  };
  for (const auto& t : texts) {
    Value msg = {{"_name", "chat"}, {"text", t}, {t.empty() ? "k" : t, {{"inner", t}}}};
    std::string wire = encode(msg);
    // The only markers on the wire are the frame's own.
    EXPECT_EQ(wire.find(kStartMarker), 0u) << t;
    EXPECT_EQ(wire.find(kStartMarker, 1), std::string::npos) << t;
    EXPECT_EQ(wire.find(kEndMarker), wire.size() - kEndMarker.size()) << t;
    EXPECT_EQ(wire.find("__JSON__", kStartMarker.size()), wire.size() - kEndMarker.size()) << t;
    auto seen = readAll(bytewise(wire));
    ASSERT_EQ(seen.size(), 1u) << t;
    EXPECT_EQ(seen[0], "M:" + compactJson(msg)) << t;
  }
  EXPECT_EQ(escapeMarkers(R"({"t":"__JSON__END__"})"), R"({"t":"\u005f_JSON__END__"})");
  EXPECT_EQ(encodeText(Value{{"a", 2.0}, {"b", true}}), R"({"a":2,"b":true})");
}

TEST(FrameReader, CutsStreamsIntoFrames) {
  const std::string a = frame(R"({"n":1})"), b = frame(R"({"n":2})");
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"two frames in one read", {a + b}, {"M:{\"n\":1}", "M:{\"n\":2}"}},
      {"split byte by byte", bytewise(a + b), {"M:{\"n\":1}", "M:{\"n\":2}"}},
      {"split inside both markers", {"__JSON__ST", "ART__{\"n\":1}__JSON", "__END__"}, {"M:{\"n\":1}"}},
      {"line feeds between frames and tokens",
       {"\n\r\n" + a + "\n", "__JSON__START__{\"n\"\n:\r\n2}__JSON__END__\n"}, {"M:{\"n\":1}", "M:{\"n\":2}"}},
      {"junk and a stray end marker first", {"garbage__JSON__END__more junk" + a}, {"M:{\"n\":1}"}},
      {"frame that is not JSON, then a good one", {frame("{not json"), b}, {"I", "M:{\"n\":2}"}},
      {"JSON that is not an object", {frame("[1,2]") + frame("3") + frame("\"s\"") + b}, {"I", "I", "I", "M:{\"n\":2}"}},
      {"frame cut short by the next frame", {"__JSON__START__{\"n\":", a}, {"I", "M:{\"n\":1}"}},
      {"partial frame waits", {"__JSON__START__{\"n\":1}__JSON__EN"}, {}},
      {"empty frame", {frame("") + a}, {"I", "M:{\"n\":1}"}},
      {"nesting past the limit", {frame("{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}") + a},
       {"I", "M:{\"n\":1}"}},
      {"brackets inside strings do not count as nesting",
       {frame("{\"a\":\"" + std::string(100, '[') + "\"}")}, {"M:{\"a\":\"" + std::string(100, '[') + "\"}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.chunks), c.expected) << c.what;
}

TEST(FrameReader, OversizeFrameIsReportedOnceAndStopsTheReader) {
  const std::string small = frame(R"({"n":1})");
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
  };
  const std::vector<Case> cases = {
      {"open frame grows past the limit", {small + "__JSON__START__{\"t\":\"", std::string(200, 'x'), small}},
      {"complete frame over the limit", {small + frame("{\"t\":\"" + std::string(200, 'x') + "\"}") + small}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readAll(c.chunks, 100), (std::vector<std::string>{"M:{\"n\":1}", "O"})) << c.what;
  }
  FrameReader reader(100);
  reader.feed("__JSON__START__" + std::string(150, 'x'));
  FrameReader::Item item;
  ASSERT_TRUE(reader.next(item));
  EXPECT_EQ(item.kind, Kind::Oversize);
  EXPECT_TRUE(reader.failed());
  reader.feed(small);
  EXPECT_FALSE(reader.next(item));
  reader.clear();
  reader.feed(small);
  ASSERT_TRUE(reader.next(item));
  EXPECT_EQ(item.kind, Kind::Message);
}

TEST(FrameReader, JunkWithoutFramesIsNotHeld) {
  FrameReader reader;
  FrameReader::Item item;
  for (int i = 0; i < 1000; ++i) {
    reader.feed(std::string(1000, 'j') + "__JSON__END__");
    EXPECT_FALSE(reader.next(item));
  }
  EXPECT_LT(reader.pending(), kStartMarker.size());
  reader.feed(frame(R"({"ok":true})"));
  ASSERT_TRUE(reader.next(item));
  EXPECT_EQ(item.value["ok"], true);
}
