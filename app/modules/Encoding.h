#pragma once
// Re-encoding between single-byte text (ISO 8859-1) and UTF-8, for chat
// texts and display names from the social and game networks.
#include <string>
#include <string_view>

namespace vantor::Encoding {

// Every byte read as one ISO 8859-1 character and written in UTF-8.
std::string utf8_encode(std::string_view text);
// UTF-8 sequences to code points; those below 255 become one byte each, the
// others are dropped. A sequence cut short by the end of the text is dropped.
std::string utf8_decode(std::string_view text);

}  // namespace vantor::Encoding
