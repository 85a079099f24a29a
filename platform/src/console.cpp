#include "platform/console.h"

#include <cstdio>

namespace platform {

void Console::print(std::string_view line) {
  if (silenced_) return;
  if (capturing_) {
    captured_.emplace_back(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool Console::capturedContains(std::string_view text) const {
  for (const auto& l : captured_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void Console::reset() {
  silenced_ = false;
  capturing_ = false;
  captured_.clear();
}

Console& console() {
  static Console c;
  return c;
}

}  // namespace platform
