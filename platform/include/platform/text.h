#pragma once
// Text rules shared by the app and the server. All work on ASCII only and
// never look at the locale: every other byte (UTF-8 included) passes unchanged.
#include <string>
#include <string_view>

namespace platform {

std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);
// The one rule for comparing player names: equal up to ASCII case.
bool equalNamesAscii(std::string_view a, std::string_view b);
// True when the text is not empty and holds only ASCII letters and digits:
// the rule for player names and the picture files named after them.
bool lettersAndDigits(std::string_view text);

}  // namespace platform
