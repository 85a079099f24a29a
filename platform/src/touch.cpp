#include "platform/touch.h"

#include <cmath>

#include "internal.h"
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
// first that handles it.
bool deliver(const std::vector<Handle<DisplayObject>>& objs, Event& e) {
  const std::string name = e.name();
  for (auto& h : objs) {
    DisplayObject* o = h.get();
    if (!o || !o->hasListener(name)) continue;
    e.target = o;
    if (o->dispatchEvent(e)) return true;
  }
  e.target = nullptr;
  return runtime().events().dispatchEvent(e);
}

std::vector<Handle<DisplayObject>> handles(const std::vector<DisplayObject*>& v) {
  std::vector<Handle<DisplayObject>> out;
  out.reserve(v.size());
  for (auto* o : v) out.emplace_back(o);
  return out;
}

detail::TouchState& state() { return runtime().parts().touch; }
}  // namespace

std::vector<DisplayObject*> hitTest(double x, double y) {
  std::vector<DisplayObject*> out;
  Group& stage = runtime().stage();
  const auto& kids = stage.children();
  for (size_t i = kids.size(); i-- > 0;) collect(kids[i].get(), stage.localTransform(), stage.isVisible, {x, y}, out);
  return out;
}

bool inject(TouchPhase phase, double x, double y, int id) {
  Runtime& rt = runtime();
  rt.enterCallbacks();
  auto& st = state();
  if (phase == TouchPhase::Began) st.start[id] = {x, y};
  Point start = st.start.count(id) ? st.start[id] : Point{x, y};
  Value data = {{"name", "touch"}, {"phase", phaseName(phase)}, {"x", x}, {"y", y},
                {"xStart", start.x}, {"yStart", start.y}, {"id", id}, {"time", rt.now()}};
  Event e(data);
  bool handled = false;
  auto fit = st.focus.find(id);
  if (fit != st.focus.end() && fit->second) {
    DisplayObject* f = fit->second.get();
    e.target = f;
    handled = f->dispatchEvent(e);
  } else {
    handled = deliver(handles(hitTest(x, y)), e);
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    st.focus.erase(id);
    st.start.erase(id);
    if (phase == TouchPhase::Ended && std::hypot(x - start.x, y - start.y) <= kTapSlop) {
      bool again = st.hasLastTap && rt.now() - st.lastTapTime <= kMultiTapMs &&
                   std::hypot(x - st.lastTap.x, y - st.lastTap.y) <= kMultiTapSlop;
      st.tapCount = again ? st.tapCount + 1 : 1;
      st.hasLastTap = true;
      st.lastTapTime = rt.now();
      st.lastTap = {x, y};
      Event tapEv(Value{{"name", "tap"}, {"numTaps", st.tapCount}, {"x", x}, {"y", y}, {"id", id}, {"time", rt.now()}});
      handled = deliver(handles(hitTest(x, y)), tapEv) || handled;
    }
  }
  rt.leaveCallbacks();
  return handled;
}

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
  if (obj)
    st.focus[id] = Handle<DisplayObject>(obj);
  else
    st.focus.erase(id);
}

DisplayObject* focus(int id) {
  auto& st = state();
  auto it = st.focus.find(id);
  return it == st.focus.end() ? nullptr : it->second.get();
}

void clearFocus() { state().focus.clear(); }

void resetTaps() {
  auto& st = state();
  st.hasLastTap = false;
  st.tapCount = 0;
}

}  // namespace touch

namespace keys {
bool inject(const std::string& keyName, const std::string& phase) {
  runtime().enterCallbacks();
  bool handled = runtime().events().dispatchEvent(Value{{"name", "key"}, {"keyName", keyName}, {"phase", phase}});
  runtime().leaveCallbacks();
  return handled;
}
}  // namespace keys

}  // namespace platform
