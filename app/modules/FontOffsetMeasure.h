#pragma once
// The measuring sheet of the text offsets, for checking the rows by eye: for
// each size the layouts use, "TEST <size>" placed by its box's top-left
// corner, "PLACED <size>" placed with `setPosition` on the same y beside it,
// and a faint band across the screen over the placed text's glyph band.
// Rows stack 10 below the previous text's bottom, from y 10.
#include <vector>

#include "platform/display.h"

namespace vantor {

class FontOffsetMeasure {
 public:
  // The sizes shown, in order (38 twice, as the sheet always had it).
  static const std::vector<double>& sizes();
  // Builds the sheet in `parent`; gives its group.
  static platform::Group* show(platform::Group* parent);
};

}  // namespace vantor
