#include "modules/Encoding.h"

namespace vantor::Encoding {

std::string utf8_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (b < 128) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(192 + b / 64);
      out += static_cast<char>(128 + b % 64);
    }
  }
  return out;
}

std::string utf8_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    unsigned long long value = lead;
    if (lead >= 192 && lead <= 223) {
      length = 2;
      value = lead % 32;
    } else if (lead >= 224 && lead <= 239) {
      length = 3;
      value = lead % 16;
    } else if (lead >= 240 && lead <= 247) {
      length = 4;
      value = lead % 8;
    } else if (lead >= 248 && lead <= 251) {
      length = 5;
      value = lead % 4;
    } else if (lead == 252 || lead == 253) {
      length = 6;
      value = lead % 2;
    }
    if (i + length > text.size()) break;  // cut short: nothing more to decode
    for (std::size_t j = 1; j < length; ++j) value = value * 64 + static_cast<unsigned char>(text[i + j]) % 64;
    if (value < 255) out += static_cast<char>(value);
    i += length;
  }
  return out;
}

}  // namespace vantor::Encoding
