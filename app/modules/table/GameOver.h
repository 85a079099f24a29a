#pragma once
// The bar that takes the place of a decided table's footer: whether the
// player won or lost the table and how much (twice the bet), on blue for a
// win and on red for a loss, with the time-out text when the table timed
// out, and a button that hides the table from the table screen. The button
// stays transparent (neither seen nor tapped) while `_disableHideTableButton`
// holds, and the text is then centred alone.
//
// Hidden after `new` and `hide`; a shown bar ignores further `show` calls,
// so the first call's text and colour stay until the table is reset.
#include <functional>
#include <memory>

#include "platform/display.h"
#include "platform/transition.h"

namespace vantor {

class GameOver {
 public:
  static constexpr double kButtonSize = 28, kGap = 4;
  static constexpr int kSlideMs = 500;

  explicit GameOver(int tableNo);

  // bet: the table's buy-in; the text shows twice it.
  void show(bool won, long long bet, bool timedOut);
  void hide();

  // The table scene's `hideTable` (table number), which the hide button calls.
  std::function<void(int tableNo)> hideTable;

  platform::Handle<platform::Group> group;
  platform::Handle<platform::Rect> bg;
  platform::Handle<platform::Group> textGroup;
  platform::Handle<platform::Text> txt;
  platform::Handle<platform::Image> hideButton;
  int tableNo;

 private:
  bool onHideTableTap();
  platform::ListenerHandle tapHandler_;
  platform::TransitionHandle slide_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor
