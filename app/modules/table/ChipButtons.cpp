/*
 * Lays the chip row out at its open position and then lowers the whole group by its own height, so
 * opening is a slide to y 0 and closing a slide back to the stored offset. Touches become events
 * dispatched on the row's group. The row does not close itself: a release on the close cell just
 * sends an event, and disable has to be called in response.
 */
#include "modules/table/ChipButtons.h"

#include <cmath>
#include <string>

#include "modules/FontOffset.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "platform/platform.h"

namespace vantor {

namespace {

// Close and confirm take the two ends, leaving four cells for denominations.
constexpr int kCells = 6;

}  // namespace

using platform::Group;

ChipButtons::ChipButtons(const std::vector<long long>& denominations) {
  using namespace platform;
  const auto& k = css.kvk;
  const double bandH = k.footer.height, top = css.H - bandH;
  // Whole-unit cell edges: neighbouring cells meet without a seam.
  auto edge = [](int i) { return std::floor(i * css.W / kCells); };

  Group* row = display::newGroup(nullptr);
  row->name = "chipRow";
  group = row;

  auto makeCell = [&](int i, const char* name) {
    Cell c;
    Group* g = display::newGroup(row);
    g->name = name;
    c.group = g;
    // The width is the difference between two floored edges, so it can vary by a unit. With css.W
    // at 320 the edges are 0, 53, 106, 160, 213, 266 and 320, giving cells 53 or 54 wide.
    Rect* r = display::newRect(g, edge(i), top, edge(i + 1) - edge(i), bandH);
    r->name = i == 0 || i == kCells - 1 ? "bg" : "backgrnd";
    r->setFillColor(k.chips.bgColor);
    c.bg = r;
    return c;
  };
  auto makeDivider = [&](Group* g, int i) {
    Rect* d = display::newRect(g, edge(i), top, 1, bandH);
    d->name = "divider";
    d->setFillColor(kFooterDividerColor);
    return d;
  };
  auto cellMidX = [&](int i) { return (edge(i) + edge(i + 1)) / 2; };
  auto makeIcon = [&](Cell& c, int i, const std::string& image, double w, double h, double alpha) {
    Image* b = newTableImage(c.group.get(), image, w, h);
    b->name = "button";
    b->anchorX = b->anchorY = 0.5;
    b->x = cellMidX(i);
    b->y = k.footer.midY;
    b->alpha = alpha;
    c.button = b;
  };

  close = makeCell(0, "close");
  makeIcon(close, 0, k.closeButton.image, k.closeButton.width, k.closeButton.height, k.closeButton.alpha);

  // The token expires with this object, so a listener whose display object lives longer returns
  // false before it uses `this`.
  std::weak_ptr<bool> alive = alive_;
  noms.reserve(denominations.size());
  // n stops at 3, so a fifth denomination and those after it are ignored; a shorter list leaves
  // cells empty before confirm.
  for (size_t n = 0; n < denominations.size() && n + 2 < kCells; ++n) {
    int i = static_cast<int>(n) + 1;
    Cell c = makeCell(i, "nomination");
    c.nomination = denominations[n];
    Text* t = display::newText(c.group.get(), std::to_string(c.nomination), 0, 0, css.fontLight, k.chips.fontSize);
    t->name = "label";
    t->setFillColor(k.chips.color);
    t->alpha = k.chips.alpha;
    vantor::setPosition(*t, cellMidX(i), k.footer.midY, 0.5, 0.5);
    c.label = t;
    c.divider = makeDivider(c.group.get(), i);
    noms.push_back(c);
  }
  for (size_t n = 0; n < noms.size(); ++n) {
    // The handler captures the index and looks the cell up when touched, so it holds no reference
    // into the vector.
    noms[n].group->addEventListener("touch", [this, alive, n](Event& e) {
      return !alive.expired() && e.touch && onChipTouch(noms[n], *e.touch);
    });
  }

  confirm = makeCell(kCells - 1, "confirm");
  makeIcon(confirm, kCells - 1, k.checkButton.image, k.checkButton.width, k.checkButton.height, k.checkButton.alpha);
  divider = makeDivider(row, kCells - 1);

  close.group->addEventListener("touch", [this, alive](Event& e) {
    return !alive.expired() && e.touch && closeTouched(*e.touch);
  });

  // Measured once all the cells are in the row, since the height is what takes it fully out of its
  // place.
  offScreenY = row->height();
  row->y = offScreenY;
}

bool ChipButtons::onChipTouch(Cell& cell, const platform::TouchEvent& touch) {
  using platform::TouchPhase;
  Group* row = group.get();
  platform::Text* label = cell.label.get();
  // The amount is sent as the touch begins, without waiting for a release. Later phases, moves
  // included, just return the label to its resting alpha.
  if (touch.phase == TouchPhase::Began) {
    if (label) label->alpha = css.kvk.chips.touchAlpha;
    // Kept to the end, so a finger sliding off leaves no cell lit.
    platform::touch::setFocus(cell.group.get(), touch.id);
    if (row) row->dispatchEvent(platform::Value{{"name", "userChiped"}, {"amount", cell.nomination}});
  } else {
    if (label) label->alpha = css.kvk.chips.alpha;
    // Focus is given up when the touch ends, and only if this cell still holds it, so a focus
    // taken over by another object stays untouched.
    if (touch.phase != TouchPhase::Moved && platform::touch::focus(touch.id) == cell.group.get())
      platform::touch::setFocus(nullptr, touch.id);
  }
  return true;
}

bool ChipButtons::closeTouched(const platform::TouchEvent& touch) {
  using platform::TouchPhase;
  platform::Image* b = close.button.get();
  const auto& cb = css.kvk.closeButton;
  Group* cell = close.group.get();
  if (touch.phase == TouchPhase::Began) {
    Sound_.play("menu", "click");
    if (b) b->alpha = cb.alphaTouch;
    // Kept to the end, so the image dims again wherever the finger lifts.
    platform::touch::setFocus(cell, touch.id);
    return true;
  }
  if (b) b->alpha = cb.alpha;
  if (touch.phase == TouchPhase::Moved) return true;
  if (platform::touch::focus(touch.id) == cell) platform::touch::setFocus(nullptr, touch.id);
  // Only a release on the cell closes the row.
  bool onCell = cell && cell->contentBounds().contains(touch.x, touch.y);
  // Focus also delivers releases from outside the cell, hence the bounds test. A touch that
  // finishes in any phase but Ended sends nothing.
  if (touch.phase == TouchPhase::Ended && onCell) {
    Sound_.play("menu", "click2");
    if (Group* row = group.get()) row->dispatchEvent(platform::Value{{"name", "userClosedChips"}});
  }
  return true;
}

void ChipButtons::slideTo(double y) {
  using namespace platform;
  Group* row = group.get();
  if (!row) return;
  // Two tweens must not drive y together. The new one starts from wherever the row is, so a row
  // closed halfway up turns round there.
  transition::cancel(slide_);
  TransitionParams p;
  p.y = y;
  p.time = css.kvk.footer.transitionTime;
  p.easing = css.kvk.footer.transition;
  slide_ = transition::to(row, p);
}

bool ChipButtons::enable() {
  if (Group* row = group.get()) row->toFront();
  if (enabled) return false;
  // Set as the slide starts, not when it arrives, so disable already works while the row is still
  // moving.
  enabled = true;
  slideTo(0);
  return true;
}

bool ChipButtons::disable() {
  if (!enabled) return false;
  enabled = false;
  slideTo(offScreenY);
  return true;
}

}  // namespace vantor
