#pragma once
// A player's stack: the pot display's twin (Chips.h) of one fixed size, a
// 104 x 34 label and 18 x 34 digits whatever the amount, pulsed by the bump
// while the player composes a raise. The bottom stack stands on its place
// (anchors 0, 1), the top one hangs from it (0, 0).
#include "modules/table/Chips.h"

namespace vantor {

class Stacks final : public ChipsDisplay {
 public:
  using ChipsDisplay::ChipsDisplay;
  // The view gives 2000 and the stack's place, once.
  void init(long long maximum, double atX, double atY);

  double digitWidth = 0, digitHeight = 0, labelWidth = 0, labelHeight = 0;

 protected:
  std::pair<double, double> digitSize(const platform::SheetFrame& frame) const override;
};

}  // namespace vantor
