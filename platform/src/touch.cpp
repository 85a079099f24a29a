#include "platform/touch.h"

#include <cmath>
#include <set>

#include "internal.h"
#include "platform/debug.h"
#include "platform/native.h"
#include "platform/runtime.h"

namespace platform {

const char* phaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began: return "began";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  return "";
}

namespace touch {

namespace {
constexpr double kTapSlop = 10;        // units a tap may move
constexpr double kMultiTapMs = 350;    // between taps of a double tap
constexpr double kMultiTapSlop = 20;   // units between taps of a double tap

void collect(DisplayObject* o, const Transform& parentT, bool chainVisible, Point p, std::vector<DisplayObject*>& out) {
  Transform t = parentT * o->localTransform();
  bool visible = chainVisible && o->isVisible && o->alpha > 0;
  Transform inv = t.inverse();
  if (inv.a == 0 && inv.b == 0 && inv.c == 0 && inv.d == 0) return;  // scaled to nothing
  Point local = inv.apply(p);
  if (auto* g = dynamic_cast<Group*>(o)) {
    if (auto* c = dynamic_cast<Container*>(o))
      if (!c->clipBounds().contains(local.x, local.y)) return;
    size_t before = out.size();
    const auto& kids = g->children();
    for (size_t i = kids.size(); i-- > 0;) collect(kids[i].get(), t, visible, p, out);
    if (out.size() > before) out.push_back(o);
    return;
  }
  if ((visible || o->isHitTestable) && o->hitsLocal(local)) out.push_back(o);
}

// Sends e to each live object of the list that listens for it; stops at the
// first that handles it and gives that object (null: nobody did, or only
// the app-wide listeners).
DisplayObject* deliver(const std::vector<Handle<DisplayObject>>& objs, Event& e, bool& handled) {
  const std::string name = e.name();
  for (auto& h : objs) {
    DisplayObject* o = h.get();
    if (!o || !o->hasListener(name)) continue;
    e.target = o;
    if (o->dispatchEvent(e)) {
      handled = true;
      return o;
    }
  }
  e.target = nullptr;
  handled = runtime().events().dispatchEvent(e);
  return nullptr;
}

std::vector<Handle<DisplayObject>> handles(const std::vector<DisplayObject*>& v) {
  std::vector<Handle<DisplayObject>> out;
  out.reserve(v.size());
  for (auto* o : v) out.emplace_back(o);
  return out;
}

detail::TouchState& state() { return runtime().parts().touch; }

TouchEvent makeTouch(TouchPhase phase, double x, double y, int id) {
  auto& st = state();
  Point start = st.start.count(id) ? st.start[id] : Point{x, y};
  return TouchEvent{phase, x, y, start.x, start.y, runtime().now(), id};
}

bool sendTouch(DisplayObject* o, const TouchEvent& t, const char* name = "touch") {
  Event e(Value{{"name", name}}, o);
  e.touch = &t;
  return o->dispatchEvent(e);
}

// The last point of each live touch, for the cancel a take-over sends.
Point lastPoint(int id, Point fallback) {
  auto& st = state();
  auto it = st.last.find(id);
  return it == st.last.end() ? fallback : it->second;
}

// The app-wide watchers see every phase before any object does.
void watchAppWide(const TouchEvent& t) {
  Event e(Value{{"name", "interceptTouch"}});
  e.touch = &t;
  runtime().events().dispatchEvent(e);
}

void forget(int id) {
  auto& st = state();
  st.focus.erase(id);
  st.start.erase(id);
  st.owner.erase(id);
  st.watchers.erase(id);
  st.last.erase(id);
  st.handedOff.erase(id);
}
}  // namespace

bool cancel(int id);

std::vector<DisplayObject*> hitTest(double x, double y) {
  std::vector<DisplayObject*> out;
  Group& stage = runtime().stage();
  const auto& kids = stage.children();
  for (size_t i = kids.size(); i-- > 0;) collect(kids[i].get(), stage.localTransform(), stage.isVisible, {x, y}, out);
  return out;
}

bool inject(TouchPhase phase, double x, double y, int id) {
  Runtime& rt = runtime();
  auto& st = state();
  if (phase == TouchPhase::Began) {
    // A new touch under the id of one that never ended: that one is over.
    if (st.start.count(id)) cancel(id);
    forget(id);
    st.cancelled.erase(id);
  } else if (st.cancelled.count(id)) {
    // A cancelled touch is over for every control; its rest is dropped.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) st.cancelled.erase(id);
    return false;
  }
  rt.enterCallbacks();
  std::vector<Handle<DisplayObject>> hits;
  if (phase == TouchPhase::Began) {
    st.start[id] = {x, y};
    hits = handles(hitTest(x, y));
    auto& w = st.watchers[id];
    for (auto& h : hits)
      if (h && h->hasListener("interceptTouch")) w.push_back(h);
  }
  st.last[id] = {x, y};
  const TouchEvent t = makeTouch(phase, x, y, id);
  bool handled = false;
  watchAppWide(t);
  // Watchers see each phase first; one that takes the touch gets its focus
  // (the former owner is told "cancelled") and this phase as a touch.
  bool taken = false;
  if (auto wit = st.watchers.find(id); wit != st.watchers.end()) {
    auto watchers = wit->second;
    for (auto& h : watchers) {
      DisplayObject* w = h.get();
      if (!w || focus(id) == w) continue;
      if (sendTouch(w, t, "interceptTouch") && !st.cancelled.count(id)) {
        if (focus(id) != w) setFocus(w, id);
        taken = true;
        handled = sendTouch(w, t);
        break;
      }
    }
  }
  if (!taken && !st.cancelled.count(id)) {
    Value data = {{"name", "touch"}};
    Event e(data);
    e.touch = &t;
    auto fit = st.focus.find(id);
    if (fit != st.focus.end() && fit->second) {
      DisplayObject* f = fit->second.get();
      e.target = f;
      handled = f->dispatchEvent(e);
      st.owner[id] = Handle<DisplayObject>(f);
    } else {
      if (hits.empty()) hits = handles(hitTest(x, y));
      if (DisplayObject* by = deliver(hits, e, handled)) st.owner[id] = Handle<DisplayObject>(by);
    }
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    Point start = {t.xStart, t.yStart};
    // A touch another control took over (a list's scroll) is no tap.
    const bool handedOff = st.handedOff.count(id) > 0;
    forget(id);
    st.cancelled.erase(id);
    if (phase == TouchPhase::Ended && !handedOff && std::hypot(x - start.x, y - start.y) <= kTapSlop) {
      bool again = st.hasLastTap && rt.now() - st.lastTapTime <= kMultiTapMs &&
                   std::hypot(x - st.lastTap.x, y - st.lastTap.y) <= kMultiTapSlop;
      st.tapCount = again ? st.tapCount + 1 : 1;
      st.hasLastTap = true;
      st.lastTapTime = rt.now();
      st.lastTap = {x, y};
      Event tapEv(Value{{"name", "tap"}, {"numTaps", st.tapCount}, {"x", x}, {"y", y}, {"id", id}, {"time", rt.now()}});
      bool tapHandled = false;
      deliver(handles(hitTest(x, y)), tapEv, tapHandled);
      handled = tapHandled || handled;
    }
  }
  rt.leaveCallbacks();
  return handled;
}

bool cancel(int id) {
  auto& st = state();
  if (!st.start.count(id)) return false;
  Point p = lastPoint(id, st.start[id]);
  TouchEvent t = makeTouch(TouchPhase::Cancelled, p.x, p.y, id);
  Handle<DisplayObject> owner = st.focus.count(id) && st.focus[id] ? st.focus[id] : st.owner[id];
  auto watchers = st.watchers[id];
  forget(id);
  st.cancelled.insert(id);
  Runtime& rt = runtime();
  rt.enterCallbacks();
  watchAppWide(t);
  if (DisplayObject* o = owner.get()) sendTouch(o, t);
  // Watchers that never owned it still hear of its end.
  for (auto& h : watchers)
    if (DisplayObject* w = h.get(); w && w != owner.get()) sendTouch(w, t, "interceptTouch");
  Event e(Value{{"name", "touch"}});
  e.touch = &t;
  if (!owner.get()) rt.events().dispatchEvent(e);
  rt.leaveCallbacks();
  return true;
}

void cancelAll() {
  std::vector<int> ids;
  for (auto& [id, p] : state().start) ids.push_back(id);
  for (int id : ids) cancel(id);
}

bool isActive(int id) { return state().start.count(id) > 0; }

bool tap(double x, double y, int id) {
  inject(TouchPhase::Began, x, y, id);
  return inject(TouchPhase::Ended, x, y, id);
}

bool tapOn(const DisplayObject* obj, int id) {
  if (!obj || obj->isRemoved()) return false;
  Bounds b = obj->contentBounds();
  return tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, id);
}

void drag(double x0, double y0, double x1, double y1, int steps, double stepMs, int id) {
  Runtime& rt = runtime();
  inject(TouchPhase::Began, x0, y0, id);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    if (stepMs > 0) rt.advance(stepMs);
    double f = static_cast<double>(i) / steps;
    inject(TouchPhase::Moved, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, id);
  }
  if (stepMs > 0) rt.advance(stepMs);
  inject(TouchPhase::Ended, x1, y1, id);
}

void setFocus(DisplayObject* obj, int id) {
  auto& st = state();
  if (!obj) {
    st.focus.erase(id);
    return;
  }
  if (obj->isRemoved()) {
    VANTOR_MISUSE("touch::setFocus on a removed object");
    return;
  }
  // Taking a live touch from another control: that one is told it lost it,
  // so a pressed button goes back to rest.
  DisplayObject* before = nullptr;
  if (auto f = st.focus.find(id); f != st.focus.end()) before = f->second.get();
  if (!before)
    if (auto o = st.owner.find(id); o != st.owner.end()) before = o->second.get();
  st.focus[id] = Handle<DisplayObject>(obj);
  st.owner[id] = Handle<DisplayObject>(obj);
  if (before && before != obj && st.start.count(id)) {
    st.handedOff.insert(id);
    Point p = lastPoint(id, st.start[id]);
    TouchEvent t = makeTouch(TouchPhase::Cancelled, p.x, p.y, id);
    runtime().enterCallbacks();
    sendTouch(before, t);
    runtime().leaveCallbacks();
  }
}

DisplayObject* focus(int id) {
  auto& st = state();
  auto it = st.focus.find(id);
  return it == st.focus.end() ? nullptr : it->second.get();
}

void clearFocus() {
  state().focus.clear();
  state().owner.clear();
}

void resetTaps() {
  auto& st = state();
  st.hasLastTap = false;
  st.tapCount = 0;
}

}  // namespace touch

namespace keys {
namespace {
Modifiers currentMods;
std::set<std::string> fieldKeysDown;
}
void setModifiers(Modifiers m) { currentMods = m; }
Modifiers modifiers() { return currentMods; }

bool inject(const std::string& keyName, const std::string& phase) {
  // While a text field has the keyboard every key is the field's: the
  // back key and the app's key handlers stay quiet.
  if (native().isKeyboardShown()) {
    if (phase == "down") fieldKeysDown.insert(keyName);
    return native().fieldKey(keyName, phase, currentMods.shift, currentMods.ctrl);
  }
  // The release of a key pressed while the field had it (the back key that
  // closed the keyboard) is the field's as well.
  if (phase == "up" && fieldKeysDown.erase(keyName)) return true;
  runtime().enterCallbacks();
  bool handled = runtime().events().dispatchEvent(Value{{"name", "key"}, {"keyName", keyName}, {"phase", phase}});
  runtime().leaveCallbacks();
  return handled;
}
}  // namespace keys

}  // namespace platform
