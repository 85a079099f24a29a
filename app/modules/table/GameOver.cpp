/*
 * Shows a table's result on a bar that slides up from the bottom edge. The bar is built invisible,
 * and its visibility doubles as the flag for being shown: show does nothing while it is up, and
 * hide clears it so that another result can be shown. A tap on the button is passed on through the
 * hideTable callback; the bar does not hide itself.
 */
#include "modules/table/GameOver.h"

#include <cmath>

#include "config.h"
#include "modules/FontOffset.h"
#include "modules/I18N.h"
#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "platform/debug.h"
#include "platform/text.h"

namespace vantor {

GameOver::GameOver(int table) : tableNo(table) {
  using namespace platform;
  const double barH = css.kvk.footer.height;
  Group* g = display::newGroup(nullptr);
  g->name = "gameOverBar";
  g->isVisible = false;
  group = g;
  Rect* r = display::newRect(g, 0, 0, css.W, barH);
  r->name = "bg";
  bg = r;
  Group* tg = display::newGroup(g);
  tg->name = "textGroup";
  textGroup = tg;
  Text* t = display::newText(tg, "GAME OVER", 0, 0, css.fontLight, css.kvk.footer.fontSize);
  t->name = "txt";
  t->setFillColor(1, 1, 1);
  txt = t;
  Image* b = newTableImage(tg, css.kvk.hideButton, kButtonSize, kButtonSize);
  b->name = "hideButton";
  b->anchorX = b->anchorY = 0.5;
  b->rotation = -90;
  b->alpha = 0.6;
  b->props["tableNo"] = tableNo;
  hideButton = b;
}

void GameOver::show(bool won, long long bet, bool timedOut) {
  using namespace platform;
  Group* g = group.get();
  Text* t = txt.get();
  Image* b = hideButton.get();
  if (!g || !t || !b) return;
  // The first result stands: a second call with other values changes nothing until hide has run.
  if (g->isVisible) return;

  // The text is given twice the bet, so a bet of 500 reads as 1000.
  std::string s = _l.get(won ? "won_on_table" : "lost_on_table", {2 * bet}, true);
  if (timedOut) s = upperAscii(s + ". " + _l.get("table_timeOut"));
  t->setText(s);
  // Our face is wider than the one the footer size was chosen for: a text
  // that would run past the margins is set smaller, never cut.
  const double size = css.kvk.footer.fontSize;
  const double room = css.W - 2 * css.kvk.horizontalMargin - (_disableHideTableButton ? 0 : kGap + kButtonSize);
  // Back to full size before measuring, as an earlier, longer text may have shrunk it. With 300 of
  // room, a text 400 wide at size 20 drops to 20 * 300 / 400 = 15.
  t->setFontSize(size);
  if (t->width() > room) t->setFontSize(std::floor(size * room / t->width()));
  if (Rect* r = bg.get()) {
    if (won) r->setFillColor(css.colors.blue);
    else r->setFillColor(1, 0, 0);
  }

  const double mid = css.kvk.footer.height / 2;
  // Text, gap and button are centred as one row; without the button the text is centred alone.
  double rowW = t->width() + (_disableHideTableButton ? 0 : kGap + kButtonSize);
  double textX = std::floor((css.W - rowW) / 2);
  vantor::setPosition(*t, textX, mid, 0, 0.5);
  // Half the button size is added because the image is anchored at its middle.
  b->x = textX + t->width() + kGap + kButtonSize / 2;
  b->y = mid - 1;

  std::weak_ptr<bool> alive = alive_;
  // Added once per showing. hide removes the listener and clears the handle, so the next show
  // attaches a new one and a tap never fires twice.
  if (!tapHandler_)
    tapHandler_ = b->addEventListener("tap", [this, alive] { return !alive.expired() && onHideTableTap(); });
  if (_disableHideTableButton) {
    b->alpha = 0;
    b->isHitTestable = false;
  }

  const double H = css.H;
  // Starts just below the screen's bottom edge and rises by exactly the bar's height.
  g->y = H;
  g->isVisible = true;
  transition::cancel(slide_);
  TransitionParams up;
  up.y = H - css.kvk.footer.height;
  up.time = kSlideMs;
  up.easing = easing::inOutExpo;
  slide_ = transition::to(g, up);
}

void GameOver::hide() {
  using namespace platform;
  // Stops a rise still under way; the bar then vanishes at once, with no slide down.
  transition::cancel(slide_);
  if (Group* g = group.get()) g->isVisible = false;
  if (Image* b = hideButton.get(); b && tapHandler_) b->removeEventListener(tapHandler_);
  tapHandler_ = {};
}

// Reports the tap as handled even when no callback is set; in that case it just leaves a debug
// note.
bool GameOver::onHideTableTap() {
  if (hideTable) hideTable(tableNo);
  else platform::debug::noteDoNothing("GameOver hideTable");
  return true;
}

}  // namespace vantor
