#pragma once
// The row the player sizes a bet or raise with: a close cell, one cell per
// chip denomination and a confirm cell, six equal cells across one
// footer-high band at the bottom of the table. Closed it lies its own
// height below its place (`offScreenY`); `enable` slides it up, `disable`
// down, both in the footer's time and easing.
//
// Events on `group`: "userChiped" {amount} when a touch begins on a
// denomination (once per touch: holding or sliding adds nothing), and
// "userClosedChips" when a touch ends on the close cell. The confirm cell
// has no listener of its own: the footer adds its bet-confirming one. A cell
// keeps the touch that began on it to its end, so its highlight always goes
// out; the close cell sends only for a release on it.
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/transition.h"

namespace vantor {

// The lines between the footer's cells, here and on the action bar.
inline constexpr platform::Color kFooterDividerColor{0, 0.7098f, 0.6706f, 1};

class ChipButtons {
 public:
  struct Cell {
    platform::Handle<platform::Group> group;
    platform::Handle<platform::Rect> bg;       // `backgrnd` of a denomination
    platform::Handle<platform::Image> button;  // close and confirm only
    platform::Handle<platform::Text> label;    // denominations only
    platform::Handle<platform::Rect> divider;  // denominations only
    long long nomination = 0;
  };

  explicit ChipButtons(const std::vector<long long>& denominations);

  platform::Group* getGroup() const { return group.get(); }
  // Brings the row above its siblings in any case; false when already open.
  bool enable();
  // False when already closed (the row stays where it is).
  bool disable();

  platform::Handle<platform::Group> group;
  bool enabled = false;
  Cell close;
  std::vector<Cell> noms;
  Cell confirm;
  platform::Handle<platform::Rect> divider;  // at the confirm cell's left edge
  double offScreenY = 0;

 private:
  void slideTo(double y);
  bool onChipTouch(Cell& cell, const platform::TouchEvent& touch);
  bool closeTouched(const platform::TouchEvent& touch);
  platform::TransitionHandle slide_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor
