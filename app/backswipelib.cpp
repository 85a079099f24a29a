#include "backswipelib.h"

#include <algorithm>

#include "config.h"
#include "modules/css.h"
#include "platform/runtime.h"
#include "platform/touch.h"

namespace vantor {

using namespace platform;

namespace {
SceneManager& manager() { return runtime().scenes(); }

bool truthy(const Value& options, const char* key) {
  if (!options.is_object() || !options.contains(key)) return false;
  const Value& v = options[key];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

SceneOptions platformOptions(const Value& options) {
  SceneOptions o;
  if (!options.is_object()) return o;
  if (options.contains("effect") && options["effect"].is_string()) o.effect = options["effect"].get<std::string>();
  if (options.contains("time") && options["time"].is_number()) o.time = options["time"].get<double>();
  if (options.contains("params")) o.params = options["params"];
  o.isModal = truthy(options, "isModal");
  return o;
}

Group* viewOf(Scene* s) { return s ? s->view() : nullptr; }
}  // namespace

bool BackSwipeLib::ownRuntime() const { return hasRuntime() && runtime().serial() == runtimeSerial_; }

bool BackSwipeLib::isLoaded() const { return ownRuntime() && group_.get() != nullptr; }

double BackSwipeLib::visibleWidth() { return css.maxVisibleX - css.minVisibleX; }

void BackSwipeLib::load() {
  if (isLoaded()) return;
  runtimeSerial_ = runtime().serial();
  active_ = true;
  armed_ = beganPending_ = hasStart_ = hasLast_ = false;
  swipedBelow_.clear();
  swipedTop_.clear();
  bounce_ = {};

  // Both slides move the two views at once, horizontally, easing out.
  SceneEffect left;
  left.sceneIn.xFrom = 1;
  left.sceneIn.xTo = 0;
  left.sceneOut.xFrom = 0;
  left.sceneOut.xTo = -kEffectShare;
  left.easing = easing::outQuad;
  SceneEffect right;
  right.sceneIn.xFrom = -kEffectShare;
  right.sceneIn.xTo = 0;
  right.sceneOut.xFrom = 0;
  right.sceneOut.xTo = 1;
  right.inBelow = true;
  right.easing = easing::outQuad;
  manager().effects()["iosSlideLeft"] = left;
  manager().effects()["iosSlideRight"] = right;

  Group* g = display::newGroup(nullptr);
  g->name = "sceneStage";
  g->toBack();
  g->insert(manager().layer());
  Rect* z = display::newRect(g, 0, 0, _sideSwipeZoneWidth, runtime().metrics().contentHeight);
  z->name = "backSwipeZone";
  z->addEventListener("interceptTouch", [this](Event& e) { return e.touch && onIntercept(*e.touch); });
  z->addEventListener("touch", [this](Event& e) { return e.touch && onTouch(*e.touch); });
  group_ = Handle<Group>(g);
  zone_ = Handle<Rect>(z);
  setDebugDrawing(debugDrawing_);
  setActive(true);
}

void BackSwipeLib::release() {
  if (isLoaded()) {
    transition::cancel(bounce_);
    Group* g = group_.get();
    Group* layer = manager().layer();
    if (layer->parent() == g) {
      runtime().stage().insert(layer);
      layer->toBack();
    }
    g->removeSelf();
    manager().effects().erase("iosSlideLeft");
    manager().effects().erase("iosSlideRight");
  }
  group_ = {};
  zone_ = {};
  active_ = false;
  armed_ = beganPending_ = hasStart_ = hasLast_ = false;
  swipedBelow_.clear();
  swipedTop_.clear();
}

void BackSwipeLib::setDebugDrawing(bool on) {
  debugDrawing_ = on;
  if (Rect* z = zone_.get()) z->fill.color = on ? Color{1, 1, 1, 0.4f} : Color{1, 1, 1, 0};
}

void BackSwipeLib::setActive(bool on) {
  active_ = on;
  if (Rect* z = zone_.get()) z->isVisible = on;
}

Scene* BackSwipeLib::getCurrentScene() const { return manager().getScene(manager().currentName()); }
Scene* BackSwipeLib::getPreviousScene() const { return manager().getScene(manager().previousName()); }
Scene* BackSwipeLib::getOverlayScene() const { return manager().getScene(manager().overlayName()); }
void BackSwipeLib::setPreviousScene(const std::string& sceneName) { manager().setPreviousName(sceneName); }

bool BackSwipeLib::changeScene(const std::string& name, const Value& options) {
  if (!manager().isRegistered(name)) return false;
  SceneOptions o = platformOptions(options);
  // The swipe of the scene being left is over.
  if (bounce_) transition::cancel(bounce_);
  bounce_ = {};
  if (armed_) disarm();
  // A scene's own swipe needs a scene under it: not so on the first one.
  const bool hadView = !manager().sceneViews().empty();
  setActive((truthy(options, "isBackSwipe") || truthy(options, "backSwipe")) && hadView);
  // Back to where a swipe uncovered: this one change goes on from there.
  if (!o.effect.empty() && name == manager().previousName() && name == swipedBelow_) {
    if (Group* below = viewOf(manager().getScene(name))) o.inXFrom = below->x;
    if (manager().currentName() == swipedTop_)
      if (Group* top = viewOf(getCurrentScene())) o.outXFrom = top->x;
  }
  swipedBelow_.clear();
  swipedTop_.clear();
  return manager().gotoScene(name, o);
}

void BackSwipeLib::sendPhase(const char* phase) {
  if (Scene* s = getCurrentScene()) s->dispatchEvent(Value{{"name", "swipe"}, {"phase", phase}});
}

// Sees every phase of a touch that began on the zone before the controls
// below do (also while one of them holds it): arms the swipe.
bool BackSwipeLib::onIntercept(const TouchEvent& t) {
  if (!active_ || armed_) return false;
  switch (t.phase) {
    case TouchPhase::Began:
      hasStart_ = true;
      startX_ = t.x;
      touchId_ = t.id;
      return false;
    case TouchPhase::Moved:
      if (hasStart_ && t.id == touchId_ && t.x > startX_ + kArmDistance) {
        sendPhase("activated");
        armed_ = true;
        beganPending_ = true;
        return true;  // the zone takes the touch; this move comes as its "began"
      }
      return false;
    default:
      if (t.id == touchId_) hasStart_ = false;
      return false;
  }
}

void BackSwipeLib::beginArmed(const TouchEvent& t) {
  beganPending_ = false;
  touch::setFocus(zone_.get(), t.id);
  hasLast_ = true;
  lastX_ = t.x;
  // Both views opaque, the previous one directly under the current one.
  Scene* prev = getPreviousScene();
  Scene* cur = getCurrentScene();
  for (Scene* s : {prev, cur}) {
    if (Group* v = viewOf(s)) {
      v->isVisible = true;
      v->alpha = 1;
      manager().raiseScene(s->sceneName());
    }
  }
  sendPhase("began");
}

bool BackSwipeLib::onTouch(const TouchEvent& t) {
  if (!active_ || !armed_) return false;
  // Another finger passes by.
  if (t.id != touchId_) return false;
  if (beganPending_) {
    beginArmed(t);
    return true;
  }
  const bool focused = touch::focus(t.id) == zone_.get();
  switch (t.phase) {
    case TouchPhase::Moved: {
      if (!focused || !hasLast_) break;
      Scene* cur = getCurrentScene();
      Group* top = viewOf(cur);
      if (!top) break;
      top->x = std::max(0.0, top->x + (t.x - lastX_));
      Scene* prev = getPreviousScene();
      if (Group* below = viewOf(prev); below && below != top) {
        below->x = -kBelowShare * visibleWidth() + kBelowShare * top->x;
        swipedBelow_ = prev->sceneName();
        swipedTop_ = cur->sceneName();
      }
      lastX_ = t.x;
      sendPhase("moved");
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      // A touch the platform ends early (the window lost the mouse) comes
      // without the focus: it settles the drag all the same.
      if (focused) touch::setFocus(nullptr, t.id);
      settle();
      return true;
    default: break;
  }
  disarm();
  return false;
}

void BackSwipeLib::settle() {
  hasLast_ = false;
  disarm();
  Group* top = viewOf(getCurrentScene());
  if (!top) return;
  if (top->x < kEndShare * visibleWidth()) {
    Handle<Group> below(viewOf(getPreviousScene()));
    TransitionParams p;
    p.x = 0;
    p.time = kBounceMs;
    p.easing = easing::outBounce;
    p.onComplete = [this, below, top](DisplayObject*) {
      bounce_ = {};
      // Covered again: kept where it was dragged, but not drawn.
      if (Group* b = below.get(); b && b != top && viewOf(getCurrentScene()) == top)
        b->isVisible = false;
      sendPhase("cancelled");
    };
    bounce_ = transition::to(top, p);
  } else {
    sendPhase("ended");
  }
}

void BackSwipeLib::disarm() {
  armed_ = false;
  beganPending_ = false;
  hasStart_ = false;
}

}  // namespace vantor
