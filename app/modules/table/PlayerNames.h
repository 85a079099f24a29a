#pragma once
// Texts the table widgets show with player names in them: an unknown
// opponent is kept as "_random" and reads as the catalogue's stand-in name.
#include <string>

#include "modules/I18N.h"

namespace vantor {

// Every `what` in `text` replaced by `with`, left to right, never inside a
// replacement.
inline std::string replaceEvery(std::string text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

inline std::string withSubstituteName(std::string text) {
  return replaceEvery(std::move(text), "_random", _l.get("random_substitute_name"));
}

}  // namespace vantor
