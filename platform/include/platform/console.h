#pragma once
// The console: the one sink for developer lines. A live build silences it at
// start-up; tests capture what reaches it instead of printing.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Console {
 public:
  // Prints one line (a newline is added), unless silenced.
  void print(std::string_view line);

  // Joins the parts with a tab, as a print of several values does.
  template <typename... Parts>
  void printParts(const Parts&... parts) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : "\t") << parts, first = false), ...);
    print(out.str());
  }

  void setSilenced(bool s) { silenced_ = s; }
  bool isSilenced() const { return silenced_; }

  // While capturing, lines are kept instead of written to standard output.
  void setCapturing(bool c) { capturing_ = c; }
  const std::vector<std::string>& captured() const { return captured_; }
  void clearCaptured() { captured_.clear(); }
  // True when a captured line contains the text.
  bool capturedContains(std::string_view text) const;

  // Not silenced, not capturing, nothing captured.
  void reset();

 private:
  bool silenced_ = false;
  bool capturing_ = false;
  std::vector<std::string> captured_;
};

// The process's one console.
Console& console();

// Shorthand for console().printParts(...).
template <typename... Parts>
void print(const Parts&... parts) {
  console().printParts(parts...);
}

}  // namespace platform
