#include "platform/scene.h"

#include "internal.h"
#include "platform/runtime.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform {

namespace {
const char* kEffectTag = "platform.sceneEffect";

void resetView(Group* v) {
  if (!v) return;
  v->x = 0;
  v->y = 0;
  v->alpha = 1;
  v->xScale = v->yScale = 1;
}

SceneEffect move(EffectMove in, EffectMove out, bool concurrent = true) {
  SceneEffect e;
  e.sceneIn = in;
  e.sceneOut = out;
  e.concurrent = concurrent;
  return e;
}
}  // namespace

struct SceneManager::Change {
  enum Kind { Goto, ShowOverlay, HideOverlay } kind = Goto;
  std::string inName, outName;
  SceneOptions options;
  bool willDone = false;
  uint64_t serial = 0;
  uint64_t endEvent = 0;  // the scheduled end of the effect
};

SceneManager::SceneManager() {
  EffectMove none;
  auto xs = [](double from, double to) { EffectMove m; m.xFrom = from; m.xTo = to; return m; };
  auto ys = [](double from, double to) { EffectMove m; m.yFrom = from; m.yTo = to; return m; };
  auto fade = [](double from, double to) { EffectMove m; m.alphaFrom = from; m.alphaTo = to; return m; };
  auto zoom = [](double from, double to) { EffectMove m; m.scaleFrom = from; m.scaleTo = to; return m; };
  effects_["fade"] = move(fade(0, 1), fade(1, 0), false);
  effects_["crossFade"] = move(fade(0, 1), fade(1, 0), true);
  effects_["slideLeft"] = move(xs(1, 0), xs(0, -1));
  effects_["slideRight"] = move(xs(-1, 0), xs(0, 1));
  effects_["slideUp"] = move(ys(1, 0), ys(0, -1));
  effects_["slideDown"] = move(ys(-1, 0), ys(0, 1));
  effects_["fromRight"] = move(xs(1, 0), none);
  effects_["fromLeft"] = move(xs(-1, 0), none);
  effects_["fromTop"] = move(ys(-1, 0), none);
  effects_["fromBottom"] = move(ys(1, 0), none);
  effects_["zoomOutIn"] = move(zoom(0, 1), zoom(1, 0), false);
}

SceneManager::~SceneManager() = default;

void SceneManager::deliver(Scene* s, SceneEvent& e) {
  if (e.name == "create") s->create(e);
  else if (e.name == "show") s->show(e);
  else if (e.name == "hide") s->hide(e);
  else if (e.name == "destroy") s->destroy(e);
  // Then those who watch the scene from outside.
  Value data = {{"name", e.name}, {"phase", e.phaseName()}, {"sceneName", s->sceneName()}};
  if (!e.params.is_null()) data["params"] = e.params;
  s->events.dispatchEvent(std::move(data));
}

void SceneManager::registerScene(const std::string& name, Factory factory) { factories_[name] = std::move(factory); }
bool SceneManager::isRegistered(const std::string& name) const { return factories_.count(name) > 0; }

Group* SceneManager::layer() const {
  if (auto* g = layer_.get()) return g;
  auto* self = const_cast<SceneManager*>(this);
  Group* g = display::newGroup(&runtime().stage());
  g->name = "scenes";
  g->toBack();
  self->layer_ = Handle<Group>(g);
  return g;
}

Scene* SceneManager::current() const { return getScene(current_); }
Scene* SceneManager::overlay() const { return getScene(overlay_); }
std::string SceneManager::currentName() const { return current_; }
std::string SceneManager::previousName() const { return previous_; }
std::string SceneManager::overlayName() const { return overlay_; }
bool SceneManager::isChanging() const { return change_ != nullptr; }

std::vector<Group*> SceneManager::sceneViews() const {
  std::vector<Group*> out;
  Group* l = layer_.get();
  if (!l) return out;
  for (const auto& c : l->children())
    for (const auto& [name, s] : loaded_)
      if (s->view() == c.get()) {
        out.push_back(s->view());
        break;
      }
  return out;
}

bool SceneManager::raiseScene(const std::string& name) {
  Scene* s = getScene(name);
  if (!s || !s->view()) return false;
  Group* l = layer();
  Group* v = s->view();
  // The lowest of what belongs to the overlay stays above the view.
  int top = -1;
  if (name != overlay_) {
    if (Scene* ov = overlay(); ov && ov->view()) top = l->indexOf(ov->view());
    if (DisplayObject* b = blocker_.get(); b && b->parent() == l) {
      int bi = l->indexOf(b);
      if (top < 0 || bi < top) top = bi;
    }
  }
  if (top < 0) {
    v->toFront();
    return true;
  }
  if (l->indexOf(v) < top) --top;
  l->insert(top, v);
  return true;
}

Scene* SceneManager::getScene(const std::string& name) const {
  auto it = loaded_.find(name);
  return it == loaded_.end() ? nullptr : it->second.get();
}

Scene* SceneManager::load(const std::string& name, bool& created) {
  created = false;
  if (Scene* s = getScene(name)) return s;
  auto it = factories_.find(name);
  if (it == factories_.end() || !it->second) return nullptr;
  std::unique_ptr<Scene> s = it->second();
  if (!s) return nullptr;
  Group* v = display::newGroup(layer());
  v->name = name;
  v->isVisible = false;
  s->name_ = name;
  s->view_ = Handle<Group>(v);
  created = true;
  Scene* raw = s.get();
  loaded_[name] = std::move(s);
  return raw;
}

void SceneManager::runEffect(Group* inView, Group* outView, const SceneOptions& o, uint64_t serial) {
  auto it = effects_.find(o.effect);
  auto done = [this, serial](DisplayObject*) {
    if (change_ && change_->serial == serial) finishChange();
  };
  if (o.effect.empty() || it == effects_.end() || o.time <= 0) {
    finishChange();
    return;
  }
  const SceneEffect& fx = it->second;
  const auto& m = runtime().metrics();
  double half = fx.concurrent ? o.time : o.time / 2;
  struct Job {
    Group* view;
    const EffectMove* mv;
    double delay;
    std::optional<double> xStart;  // this change's own start x
  };
  std::vector<Job> jobs;
  if (outView) jobs.push_back({outView, &fx.sceneOut, 0, o.outXFrom});
  if (inView) jobs.push_back({inView, &fx.sceneIn, fx.concurrent ? 0 : half, o.inXFrom});
  // Start values first, so that nothing shows at its end place for a frame.
  for (auto& j : jobs) {
    if (j.xStart && j.mv->xTo) j.view->x = *j.xStart;
    else if (j.mv->xFrom) j.view->x = *j.mv->xFrom * m.contentWidth;
    if (j.mv->yFrom) j.view->y = *j.mv->yFrom * m.contentHeight;
    if (j.mv->alphaFrom) j.view->alpha = *j.mv->alphaFrom;
    if (j.mv->scaleFrom) j.view->xScale = j.view->yScale = *j.mv->scaleFrom;
  }
  // The change ends when the effect's full time has passed.
  bool anyTween = false;
  for (auto& j : jobs) {
    TransitionParams p;
    if (j.mv->xTo) p.x = *j.mv->xTo * m.contentWidth;
    if (j.mv->yTo) p.y = *j.mv->yTo * m.contentHeight;
    if (j.mv->alphaTo) p.alpha = *j.mv->alphaTo;
    if (j.mv->scaleTo) p.xScale = p.yScale = *j.mv->scaleTo;
    p.time = half;
    p.delay = j.delay;
    p.easing = fx.easing;
    p.tag = kEffectTag;
    if (p.x || p.y || p.alpha || p.xScale) {
      transition::to(j.view, p);
      anyTween = true;
    }
  }
  // The end is the loop's own event, not a tween or a timer of the app's:
  // cancelling, pausing or clearing transitions or timers during the change
  // cannot leave the manager changing for ever.
  (void)anyTween;
  Runtime& rt = runtime();
  change_->endEvent = rt.parts().scheduler.add(rt.now() + o.time, rt.nextOrder(), [done] { done(nullptr); });
}

void SceneManager::finishChange() {
  if (!change_) return;
  std::unique_ptr<Change> ch = std::move(change_);
  if (ch->endEvent) runtime().parts().scheduler.remove(ch->endEvent);
  transition::cancel(std::string(kEffectTag));
  Scene* in = getScene(ch->inName);
  Scene* out = getScene(ch->outName);
  Value params = ch->options.params;
  switch (ch->kind) {
    case Change::Goto: {
      if (!ch->willDone) {
        if (out && out != in) {
          SceneEvent e{"hide", ScenePhase::Will, params};
          deliver(out, e);
        }
        if (in) {
          in->view()->isVisible = true;
          SceneEvent e{"show", ScenePhase::Will, params};
          deliver(in, e);
        }
      }
      if (in) resetView(in->view());
      if (out && out != in) {
        resetView(out->view());
        out->view()->isVisible = false;
        SceneEvent e{"hide", ScenePhase::Did, params};
        deliver(out, e);
      }
      if (in && getScene(ch->inName) == in) {
        SceneEvent e{"show", ScenePhase::Did, params};
        deliver(in, e);
      }
      break;
    }
    case Change::ShowOverlay: {
      if (in) {
        resetView(in->view());
        SceneEvent e{"show", ScenePhase::Did, params, current()};
        deliver(in, e);
      }
      break;
    }
    case Change::HideOverlay: {
      if (out) {
        SceneEvent e{"hide", ScenePhase::Did, params, current()};
        deliver(out, e);
      }
      if (overlay_ == ch->outName) overlay_.clear();
      removeBlocker();
      destroyScene(ch->outName);
      break;
    }
  }
}

bool SceneManager::gotoScene(const std::string& name, const SceneOptions& o) {
  if (!isRegistered(name)) return false;
  if (change_) finishChange();
  if (!overlay_.empty()) hideOverlay();
  if (name == current_) return true;
  bool created = false;
  std::string old = current_;
  // The new scene's object exists before anything about it runs.
  Scene* in = load(name, created);
  if (!in) return false;
  previous_ = old;
  current_ = name;
  auto ch = std::make_unique<Change>();
  ch->kind = Change::Goto;
  ch->inName = name;
  ch->outName = old;
  ch->options = o;
  ch->serial = ++serial_;
  uint64_t serial = ch->serial;
  change_ = std::move(ch);
  auto stillOurs = [&] { return change_ && change_->serial == serial; };
  if (created) {
    SceneEvent e{"create", ScenePhase::Did, o.params};
    deliver(in, e);
    if (!stillOurs()) return true;
  }
  Scene* out = getScene(old);
  if (out && out != in) {
    SceneEvent e{"hide", ScenePhase::Will, o.params};
    deliver(out, e);
    if (!stillOurs()) return true;
  }
  in->view()->isVisible = true;
  in->view()->toFront();
  auto fx = effects_.find(o.effect);
  if (out && out != in && fx != effects_.end() && fx->second.inBelow && o.time > 0) {
    Group* l = layer();
    l->insert(l->indexOf(out->view()), in->view());
  }
  SceneEvent e{"show", ScenePhase::Will, o.params};
  deliver(in, e);
  if (!stillOurs()) return true;
  change_->willDone = true;
  runEffect(in->view(), out ? out->view() : nullptr, o, serial);
  return true;
}

bool SceneManager::showOverlay(const std::string& name, const SceneOptions& o) {
  if (!isRegistered(name) || name == current_) return false;
  if (change_) finishChange();
  if (!overlay_.empty()) hideOverlay();
  bool created = false;
  Scene* ov = load(name, created);
  if (!ov) return false;
  Scene* parent = current();
  overlay_ = name;
  if (o.isModal) {
    const auto& m = runtime().metrics();
    Rect* b = display::newRect(layer(), 0, 0, m.contentWidth, m.contentHeight);
    b->name = "overlayBlocker";
    b->isVisible = false;
    b->isHitTestable = true;
    b->addEventListener("touch", [](Event&) { return true; });
    b->addEventListener("tap", [](Event&) { return true; });
    blocker_ = Handle<DisplayObject>(b);
  }
  ov->view()->toFront();
  auto ch = std::make_unique<Change>();
  ch->kind = Change::ShowOverlay;
  ch->inName = name;
  ch->options = o;
  ch->serial = ++serial_;
  uint64_t serial = ch->serial;
  change_ = std::move(ch);
  auto stillOurs = [&] { return change_ && change_->serial == serial; };
  if (created) {
    SceneEvent e{"create", ScenePhase::Did, o.params, parent};
    deliver(ov, e);
    if (!stillOurs()) return true;
  }
  ov->view()->isVisible = true;
  SceneEvent e{"show", ScenePhase::Will, o.params, parent};
  deliver(ov, e);
  if (!stillOurs()) return true;
  runEffect(ov->view(), nullptr, o, serial);
  return true;
}

void SceneManager::hideOverlay(const std::string& effect, double time) {
  if (change_) finishChange();
  if (overlay_.empty()) return;
  Scene* ov = overlay();
  if (!ov) {
    overlay_.clear();
    removeBlocker();
    return;
  }
  auto ch = std::make_unique<Change>();
  ch->kind = Change::HideOverlay;
  ch->outName = overlay_;
  ch->options.effect = effect;
  ch->options.time = time;
  ch->serial = ++serial_;
  uint64_t serial = ch->serial;
  change_ = std::move(ch);
  SceneEvent e{"hide", ScenePhase::Will, Value(), current()};
  deliver(ov, e);
  if (!(change_ && change_->serial == serial)) return;
  runEffect(nullptr, ov->view(), change_->options, serial);
}

void SceneManager::removeBlocker() {
  if (auto* b = blocker_.get()) b->removeSelf();
  blocker_ = {};
}

void SceneManager::destroyScene(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end()) return;
  std::unique_ptr<Scene> s = std::move(it->second);
  loaded_.erase(it);
  SceneEvent e{"destroy", ScenePhase::Did, Value()};
  deliver(s.get(), e);
  if (auto* v = s->view()) v->removeSelf();
  // The object may be running one of its own callbacks: free it once the
  // current callback has returned.
  retired_.push_back(std::move(s));
  if (!cleanupArmed_) {
    cleanupArmed_ = true;
    timer::performWithDelay(0, [this] {
      cleanupArmed_ = false;
      retired_.clear();
    });
  }
}

bool SceneManager::removeScene(const std::string& name) {
  if (name == current_ || name == overlay_ || !getScene(name)) return false;
  if (change_ && (change_->inName == name || change_->outName == name)) finishChange();
  destroyScene(name);
  return true;
}

void SceneManager::removeHidden() {
  std::vector<std::string> names;
  for (auto& [n, s] : loaded_)
    if (n != current_ && n != overlay_) names.push_back(n);
  for (auto& n : names) removeScene(n);
}

void SceneManager::purgeAll() {
  if (change_ && change_->endEvent && hasRuntime()) runtime().parts().scheduler.remove(change_->endEvent);
  change_.reset();
  std::vector<std::string> names;
  for (auto& [n, s] : loaded_) names.push_back(n);
  for (auto& n : names) destroyScene(n);
  current_.clear();
  overlay_.clear();
  retired_.clear();
}

namespace composer {
SceneManager& manager() { return runtime().scenes(); }
}  // namespace composer

}  // namespace platform
