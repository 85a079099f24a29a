#include "modules/StatusOverlay.h"

#include <cmath>

#include "config.h"
#include "modules/FontOffset.h"
#include "modules/css.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/transition.h"

namespace vantor {

using namespace platform;

namespace {
// The overlay's moves all run under its tag, so one cancel stops them all.
void tween(DisplayObject* o, TransitionParams p, double time, Easing e) {
  p.time = time;
  p.easing = std::move(e);
  p.tag = StatusPopupModule::kTag;
  transition::to(o, std::move(p));
}
}  // namespace

bool StatusPopupModule::ownRuntime() const { return hasRuntime() && runtime().serial() == runtimeSerial_; }

void StatusPopupModule::release() {
  cancelDelayedHide();
  if (ownRuntime()) {
    transition::cancel(std::string(kTag));
    if (auto* g = group_.get()) g->removeSelf();
  }
  group_ = {};
  dimmer_ = {};
  bar_ = {};
  msg_ = {};
  spinner_ = {};
  isVisible_ = false;
}

void StatusPopupModule::render() {
  if (built()) return;
  // A new runtime (a fresh run in tests): nothing of the old one is ours.
  isVisible_ = false;
  hidePending_ = false;
  runtimeSerial_ = runtime().serial();
  Group* g = display::newGroup(nullptr);
  g->name = "statusPopup";
  // The dimmer and the bar reach over the borders of the content area.
  const double left = css.minVisibleX, width = css.maxVisibleX - css.minVisibleX;
  Rect* dim = display::newRect(g, left, css.originY, width, css.maxVisibleY - css.originY);
  dim->name = "statusPopupDimmer";
  dim->setFillColor(0, 0, 0);
  dim->alpha = kDimAlpha;
  // The dimmer takes every touch while it shows at all (alpha 0 is not hit).
  auto swallow = [](Event&) { return !_debug.isSet("allowTouchThroughPopup"); };
  dim->addEventListener("touch", swallow);
  dim->addEventListener("tap", swallow);

  Group* bar = display::newGroup(g);
  bar->name = "statusPopupBar";
  bar->y = css.centerY;  // folds towards the middle
  Rect* back = display::newRect(bar, left, -kBarHeight / 2, width, kBarHeight);
  back->name = "statusPopupBarBack";
  back->setFillColor(0, 0, 0, 1);
  back->alpha = kBarAlpha;
  TextOptions t;
  t.text = kFirstText;
  t.font = css.fontLight;
  t.fontSize = kFontSize;
  Text* msg = display::newText(bar, t);
  msg->name = "statusPopupText";
  msg->setFillColor(1, 1, 1);
  Spinner* spin = widget::newSpinner(bar, 0, 0, kSpinnerSize, kSpinnerSize);
  spin->name = "statusPopupSpinner";
  spin->anchorY = 0.5;

  group_ = Handle<Group>(g);
  dimmer_ = Handle<Rect>(dim);
  bar_ = Handle<Group>(bar);
  msg_ = Handle<Text>(msg);
  spinner_ = Handle<Spinner>(spin);
  place();
}

void StatusPopupModule::place() {
  Text* msg = msg_.get();
  Spinner* spin = spinner_.get();
  if (!msg || !spin) return;
  const double textWidth = msg->measuredWidth();
  const double unit = textWidth + kGap + kSpinnerSize;
  const double left = std::floor((css.W - unit) / 2);
  // Its glyphs centred on the bar's middle (the bar group stands at the
  // screen's middle).
  setPosition(*msg, left, 0, 0, 0.5);
  spin->x = left + textWidth + kGap;
  spin->y = 0;
}

void StatusPopupModule::update(const std::string& text, bool hideSoon) {
  render();
  Group* g = group_.get();
  Rect* dim = dimmer_.get();
  Group* bar = bar_.get();
  if (!g || !dim || !bar) return;
  g->toFront();
  if (!isVisible_) {
    isVisible_ = true;
    bar->isVisible = true;
    transition::cancel(std::string(kTag));
    TransitionParams fade;
    fade.alpha = kDimAlpha;
    tween(dim, fade, 200, easing::outExpo);
    TransitionParams unfold;
    unfold.yScale = 1;
    tween(bar, unfold, 800, easing::outElastic);
  }
  cancelDelayedHide();
  msg_->setText(upperAscii(text));
  place();
  const double shown = hideSoon ? 0 : 1;
  msg_->alpha = shown;
  spinner_->alpha = shown;
  if (!spinner_->isRunning()) spinner_->start();
  if (hideSoon) {
    // On the next frame: the new text is never seen.
    hidePending_ = true;
    hideListener_ = runtime().events().addEventListener("enterFrame", [this](Event&) {
      cancelDelayedHide();
      hide();
      return false;
    });
  }
}

void StatusPopupModule::cancelDelayedHide() {
  if (hidePending_ && ownRuntime()) runtime().events().removeEventListener(hideListener_);
  hidePending_ = false;
  hideListener_ = {};
}

void StatusPopupModule::hide() {
  cancelDelayedHide();
  isVisible_ = false;
  Rect* dim = dimmer_.get();
  Group* bar = bar_.get();
  if (!dim || !bar) return;
  transition::cancel(std::string(kTag));
  TransitionParams fade;
  fade.alpha = 0;
  tween(dim, fade, 200, easing::outExpo);
  TransitionParams fold;
  fold.yScale = 0;
  fold.onComplete = [this](DisplayObject* o) {
    o->isVisible = false;
    if (auto* s = spinner_.get()) s->stop();
    dispatchEvent(Value{{"name", "statusPopup"}, {"id", "hidden"}});
  };
  tween(bar, fold, 200, easing::outExpo);
}

bool statusOverlayShown() { return StatusPopup.isVisible(); }

}  // namespace vantor
