#include "modules/table/ActionText.h"

#include "config.h"
#include "modules/FontOffset.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace vantor {

namespace {

constexpr double kSmallSize = 20, kBigSize = 26;
constexpr double kGap = 2;
constexpr double kAlpha = 0.7;
constexpr int kSlideMs = 200, kFadeInMs = 500, kStayMs = 600, kFadeOutMs = 200, kHideMs = 800;
constexpr int kKnockDelayMs = 500;

std::string amountText(const platform::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return platform::numberText(v.get<double>());
  return "";
}

}  // namespace

ActionText::ActionText(std::string pos, std::string captionId)
    : position(std::move(pos)), id(std::move(captionId)), margin(isTop() ? 8 : -8), anchorY(isTop() ? 0 : 1) {
  platform::Group* g = platform::display::newGroup(nullptr);
  g->name = "actionText " + id;
  group = g;
}

void ActionText::cancelMoves() {
  for (const char* tag : {"FadeOut", "Hiding", "Show"}) platform::transition::cancel(id + tag);
}

void ActionText::setPosition(double atX, double atY) {
  x = atX;
  y = atY;
}

void ActionText::init() {
  using namespace platform;
  if (initialized) return;
  Group* g = group.get();
  if (!g) return;
  initialized = true;
  Group* row = display::newGroup(g);
  row->name = "txtGroup";
  row->anchorChildren = true;
  row->anchorX = anchorX;
  row->anchorY = anchorY;
  txtGroup = row;
  auto make = [&](const char* name, double size) {
    Text* t = display::newText(row, "", 0, 0, css.fontLight, size);
    t->name = name;
    t->setFillColor(css.kvk.actionText.color);
    return t;
  };
  preText = make("preText", kSmallSize);
  bigText = make("bigText", kBigSize);
  text = make("text", kSmallSize);

  // The strip on the far side of the line, over the whole visible width.
  double left = css.originX, w = css.maxVisibleX - css.originX;
  double top = isTop() ? css.originY : y;
  double bottom = isTop() ? y : css.maxVisibleY;
  Rect* h = display::newRect(g, left, top, w, bottom - top);
  h->name = "hider";
  h->setFillColor(css.mainBgColor);
  hider = h;
}

void ActionText::addText(const std::string& word, const std::string& amount, bool hold, const std::string& pre) {
  using namespace platform;
  if (isDisabled) return;
  init();
  Group* row = txtGroup.get();
  Text *p = preText.get(), *b = bigText.get(), *t = text.get();
  Rect* h = hider.get();
  if (!row || !p || !b || !t || !h) return;

  double bigH = b->height();
  hidePosition = isTop() ? h->y + h->height() - bigH : h->y + bigH;

  t->setText(upperAscii(word));
  p->setText(pre);
  b->setText(amount);
  // One baseline for the three; each starts 2 after the one before it.
  vantor::setPosition(*p, 0, 0, 0, 1);
  double bigX = pre.empty() ? 0 : p->x + p->width() + kGap;
  vantor::setPosition(*b, bigX, 0, 0, 1);
  double wordX = amount.empty() ? 0 : b->x + b->width() + kGap;
  vantor::setPosition(*t, wordX, 0, 0, 1);

  // The big text's glyphs, not its text box, keep the margin from the line.
  double targetY = y + margin + _f.getOffset(b->height(), kBigSize, anchorX, anchorY);

  if (!isVisible) row->y = hidePosition;
  if (hold || !isVisible) row->alpha = kAlpha;

  cancelMoves();

  std::weak_ptr<bool> alive = alive_;
  auto afterShown = [this, alive, hold](DisplayObject* obj) {
    if (hold || alive.expired()) return;
    TransitionParams out;
    out.alpha = 0;
    out.delay = kStayMs;
    out.time = kFadeOutMs;
    out.tag = id + "FadeOut";
    transition::to(obj, out);
    // Still out for a while, but the next caption slides in anew.
    isVisible = false;
  };
  if (!isVisible) {
    row->x = x;
    TransitionParams in;
    in.y = targetY;
    in.time = kSlideMs;
    in.easing = easing::outQuad;
    in.tag = id + "Show";
    in.onComplete = afterShown;
    transition::to(row, in);
  } else if (!hold) {
    row->x = x;
    TransitionParams in;
    in.alpha = kAlpha;
    in.time = kFadeInMs;
    in.tag = id + "Show";
    in.onComplete = afterShown;
    transition::to(row, in);
  }
  isVisible = true;
}

void ActionText::hide() {
  using namespace platform;
  isVisible = false;
  if (!initialized) return;
  Group* row = txtGroup.get();
  if (!row) return;
  cancelMoves();
  TransitionParams back;
  back.y = hidePosition;
  back.alpha = 0;
  back.time = kHideMs;
  back.easing = easing::outQuad;
  back.tag = id + "Hiding";
  transition::to(row, back);
}

void ActionTextWriter::write(const platform::Value& value) {
  std::string word = value.is_object() ? platform::getString(value, "text") : "";
  std::string amount = value.is_object() && value.contains("amount") ? amountText(value["amount"]) : "";
  std::optional<double> pitch;
  if (seq.fastForwarding()) pitch = _fastForwardSoundSpeed;
  Sound_.play("poker", "actionSlide", tableNo, pitch);
  if (word == "Check") {
    // Fast-forwarding, the opponent's knock comes with its caption; the
    // player's keeps its half second.
    int delay = seq.fastForwarding() && txt.position == "top" ? 0 : kKnockDelayMs;
    int table = tableNo;
    platform::timer::performWithDelay(delay, [table, pitch] { Sound_.play("poker", "check", table, pitch); });
  }
  txt.addText(word, amount);
}

}  // namespace vantor
