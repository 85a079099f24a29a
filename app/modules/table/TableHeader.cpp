/*
 * Builds the bar, the chat icon and the back button from the css sizes and turns touches on the
 * back area into a click. `onBackTouch` takes the focus when the touch begins and gives it up when
 * it ends, so the focus tells whether a release belongs to a press that began here; then `goBack`
 * is called, if bound.
 */
#include "modules/table/TableHeader.h"

#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "platform/platform.h"

namespace vantor {

namespace {
constexpr double kIconAlpha = 0.5, kTouchedAlpha = 0.8, kBackAreaW = 55, kMargin = 15;
}

TableHeader::TableHeader() {
  using namespace platform;
  const double h = css.kvk.header.height, mid = css.kvk.header.midY;
  Group* g = display::newGroup(nullptr);
  g->name = "tableHeader";
  group = g;
  Rect* r = display::newRect(g, 0, 0, css.W, h);
  r->name = "bar";
  r->setFillColor(css.header.color);
  bar = r;

  Image* chat = newTableImage(g, css.image("chatPointed.png"), css.kvk.chatIconWidth, css.kvk.chatIconHeight);
  chat->name = "chatIcon";
  chat->anchorX = 1;
  chat->anchorY = 0.5;
  chat->x = css.W - kMargin;
  chat->y = mid;
  chat->alpha = kIconAlpha;
  chatIcon = chat;

  Group* b = display::newGroup(g);
  b->name = "backButton";
  b->alpha = kIconAlpha;
  backButton = b;
  Rect* area = display::newRect(b, 0, 0, kBackAreaW, h);
  area->isVisible = false;
  // The unseen rectangle still takes touches, so the whole left 55 units of the bar react, not
  // just the 26-unit picture.
  area->isHitTestable = true;
  Image* img = newTableImage(b, css.kvk.backButton.image, 26, 26);
  img->anchorY = 0.5;
  img->x = kMargin;
  img->y = mid;
  b->addEventListener("touch", [this](Event& e) { return e.touch && onBackTouch(*e.touch); });
}

TableHeader::~TableHeader() {
  if (platform::Group* g = group.get()) g->removeSelf();
}

bool TableHeader::onBackTouch(const platform::TouchEvent& t) {
  using namespace platform;
  Group* b = backButton.get();
  if (!b) return false;
  switch (t.phase) {
    case TouchPhase::Began:
      Sound_.play("menu", "click");
      b->alpha = kTouchedAlpha;
      touch::setFocus(b, t.id);
      break;
    case TouchPhase::Moved:
      b->alpha = kIconAlpha;
      break;
    default: {
      b->alpha = kIconAlpha;
      // Read before the focus is dropped in the next line. A cancelled touch, or one let go
      // outside the button, calls nothing.
      bool mine = touch::focus(t.id) == b;
      if (mine) touch::setFocus(nullptr, t.id);
      if (t.phase == TouchPhase::Ended && mine && b->contentBounds().contains(t.x, t.y)) {
        Sound_.play("menu", "click2");
        if (goBack) goBack();
      }
    }
  }
  return true;
}

}  // namespace vantor
