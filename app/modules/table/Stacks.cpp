/*
 * Stores the fixed sizes and passes the label's to `initDisplay`; `digitSize` answers with the
 * stored digit size, whatever the frame.
 */
#include "modules/table/Stacks.h"

namespace vantor {

void Stacks::init(long long maximum, double atX, double atY) {
  x = atX;
  y = atY;
  digitWidth = 18;
  digitHeight = 34;
  labelWidth = 104;
  labelHeight = 34;
  initDisplay(maximum, labelWidth, labelHeight);
}

std::pair<double, double> Stacks::digitSize(const platform::SheetFrame&) const { return {digitWidth, digitHeight}; }

}  // namespace vantor
