/*
 * Moves a group of full-width slides by changing the group's x: page n, counted from 0, rests at
 * -n * css.W. Calls and released touches both set `page_` first and then run `moveTo`, which reads
 * it to find the target slide, announces it and animates; the end of the animation puts x exactly
 * in place and reports a newly focused slide. `hide` works in stages (animation, removal, closing
 * the gap, a delayed `gotoSlide`), while `reset` cancels those stages and puts the slides back.
 * Delayed callbacks hold a weak pointer to `alive_` and test it before they touch the object.
 */
#include "modules/table/SlideView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "config.h"
#include "modules/css.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr double kFlickTime = 300;      // ms
constexpr double kMsPerWidth = 250;     // move time per screen width
constexpr double kFocusDistance = 5;    // units before the pager takes the touch
constexpr double kEdgeFactor = 0.3;

}  // namespace

using platform::Group;

SlideView::SlideView() {
  using namespace platform;
  Group* g = display::newGroup(nullptr);
  g->name = "slideView";
  group = g;
  Group* h = display::newGroup(nullptr);
  h->name = "hiddenSlides";
  h->isVisible = false;
  hiddenSlides = h;
  std::weak_ptr<bool> alive = alive_;
  g->addEventListener("touch", [this, alive](Event& e) { return !alive.expired() && e.touch && onTouch(*e.touch); });
}

SlideView::~SlideView() {
  // Comes first, so that a callback still pending finds the weak pointer expired and returns.
  alive_.reset();
  for (auto& t : hideTimers_) platform::timer::cancel(t);
  if (Group* g = group.get()) g->removeSelf();
  if (Group* h = hiddenSlides.get()) h->removeSelf();
}

// The result points into `slides_`, so it holds only until the next `add` grows the vector. A null
// object matches no slide.
SlideView::Slide* SlideView::slideOf(const platform::DisplayObject* obj) {
  for (auto& s : slides_)
    if (obj && s.obj.get() == obj) return &s;
  return nullptr;
}

SlideView::Slide* SlideView::slideAt(int page) {
  Group* g = group.get();
  return g ? slideOf(g->child(page)) : nullptr;
}

int SlideView::placeOf(int id) {
  Group* g = group.get();
  if (!g) return 0;
  for (int i = 0; i < g->numChildren(); ++i)
    if (Slide* s = slideOf(g->child(i)); s && s->id == id) return i + 1;
  return 0;
}

void SlideView::add(platform::DisplayObject* slide, int id) {
  Group* g = group.get();
  if (!g || !slide) return;
  g->insert(slide);
  int place = g->numChildren();
  slide->x = (place - 1) * css.W;
  // The place is stored for good: `reset` works out x from it, even after other slides were
  // hidden.
  slides_.push_back({slide, id, place, false});
  lastPage_ = place - 1;
}

void SlideView::dispatch(const char* name, int id) {
  if (Group* g = group.get()) g->dispatchEvent(platform::Value{{"name", name}, {"slide", id}});
}

void SlideView::moveTo(double x) {
  using namespace platform;
  Group* g = group.get();
  if (!g) return;
  double time = std::abs(g->x - x) / css.W * kMsPerWidth;
  transition::cancel(move_);
  // Needs `page_` already set by the caller; a page without a slide sends no event, but the pager
  // still moves.
  Slide* target = slideAt(page_);
  if (target) {
    nextSlide = target->id;
    dispatch("willEnterSlide", target->id);
  }
  TransitionParams p;
  p.x = x;
  p.time = time;
  p.easing = easing::outQuad;
  std::weak_ptr<bool> alive = alive_;
  p.onComplete = [this, alive](DisplayObject*) {
    if (alive.expired()) return;
    lock_ = false;
    move_ = {};
    if (Group* g = group.get()) g->x = -page_ * css.W;
    Slide* s = slideAt(page_);
    // Springing back to the slide already in focus sends no second enterSlide.
    if (s && inFocus != s->id) {
      inFocus = s->id;
      dispatch("enterSlide", s->id);
    }
  };
  move_ = transition::to(g, p);
}

void SlideView::gotoSlide(int index, const std::string& mode, bool lock) {
  Group* g = group.get();
  if (!g) return;
  platform::transition::cancel(move_);
  move_ = {};
  page_ = index - 1;
  // A snap sends no events and leaves `inFocus` as it was; it also lifts a lock, since no
  // completion will follow to do so.
  if (mode == "snap") {
    g->x = -page_ * css.W;
    lock_ = false;
    return;
  }
  lock_ = lock;
  moveTo(-page_ * css.W);
}

void SlideView::gotoSlideID(int id, const std::string& mode) {
  int place = placeOf(id);
  if (place == 0) {
    platform::print("SlideView: no slide ", id, " in the pager, going to the first");
    place = 1;
  }
  gotoSlide(place, mode);
}

std::pair<int, double> SlideView::currentSlideNumber() const {
  Group* g = group.get();
  return {page_, g ? g->x : 0.0};
}

void SlideView::hide(int id, bool immediate) {
  using namespace platform;
  int place = placeOf(id);
  Slide* s = place ? slideAt(place - 1) : nullptr;
  // Unknown, already out or on its way out: nothing to do.
  if (!s || s->hidden) return;
  DisplayObject* obj = s->obj.get();
  if (!obj) return;
  // Set before the animation starts, so a second call for the same id returns above.
  s->hidden = true;
  std::weak_ptr<bool> alive = alive_;
  Handle<DisplayObject> handle = obj;

  auto takeOut = [this, alive, handle, immediate] {
    if (alive.expired()) return;
    Group* g = group.get();
    DisplayObject* o = handle.get();
    if (!g || !o) return;
    int at = g->indexOf(o) + 1;
    if (at == 0) return;  // put back by a reset meanwhile
    // The place before when it was the last reachable one.
    bool wasLast = at == g->numChildren() || at - 1 >= lastPage_;
    if (Group* h = hiddenSlides.get()) h->insert(o);
    lastPage_ = std::max(0, lastPage_ - 1);
    // After the removal the next slide has the freed place, so the target stays `at`: hiding place
    // 2 of 4 leads to place 2, hiding place 4 of 4 to place 3.
    int target = wasLast ? at - 1 : at;
    target = std::max(1, std::min(target, g->numChildren()));
    double delay = wasLast ? 0 : 1000;
    if (!wasLast) {
      for (int i = 0; i < g->numChildren(); ++i) {
        DisplayObject* c = g->child(i);
        // With a width of 320, slides left at 0, 640 and 960 go to 0, 320 and 640; the first is
        // already right and is skipped.
        double rest = i * css.W;
        if (c->x == rest) continue;
        if (immediate) {
          c->x = rest;
        } else {
          TransitionParams p;
          p.x = rest;
          p.time = 1000;
          p.easing = easing::outExpo;
          hideMoves_.push_back(transition::to(c, p));
        }
      }
    }
    if (immediate) {
      // No events and no move, but never a page past the slides left.
      if (page_ > g->numChildren() - 1) {
        page_ = std::max(0, g->numChildren() - 1);
        transition::cancel(move_);
        g->x = -page_ * css.W;
      }
      return;
    }
    if (Slide* t = slideAt(target - 1)) {
      nextSlide = t->id;
      dispatch("willEnterSlide", t->id);
    }
    hideTimers_.push_back(timer::performWithDelay(delay, [this, alive, target] {
      if (!alive.expired()) gotoSlide(target);
    }));
  };

  if (immediate) {
    obj->y += obj->height();
    takeOut();
    return;
  }
  TransitionParams fade;
  fade.alpha = 0.4;
  fade.time = 600;
  fade.easing = easing::outExpo;
  hideMoves_.push_back(transition::to(obj, fade));
  TransitionParams drop;
  drop.y = obj->y + obj->height();
  drop.delay = 300;
  drop.time = 700;
  drop.easing = easing::inExpo;
  drop.onComplete = [takeOut](DisplayObject*) { takeOut(); };
  hideMoves_.push_back(transition::to(obj, drop));
}

void SlideView::reset() {
  using namespace platform;
  Group* g = group.get();
  if (!g) return;
  for (auto& t : hideTimers_) timer::cancel(t);
  hideTimers_.clear();
  for (auto& t : hideMoves_) transition::cancel(t);
  hideMoves_.clear();
  // Taken in the order of adding, hidden or not, so that the child order follows the stored places
  // again. `page_` and the pager's x stay as they are.
  for (auto& s : slides_) {
    DisplayObject* o = s.obj.get();
    if (!o) continue;
    g->insert(o);
    o->x = (s.slideIndex - 1) * css.W;
    o->y = 0;
    o->alpha = 1;
    s.hidden = false;
  }
  lastPage_ = g->numChildren() - 1;
}

void SlideView::backSlideActivated() {
  Group* g = group.get();
  for (int i = 0; g && i < page_ && i < g->numChildren(); ++i) g->child(i)->alpha = 0;
}

void SlideView::backSlideCancelled() {
  Group* g = group.get();
  for (int i = 0; g && i < page_ && i < g->numChildren(); ++i) g->child(i)->alpha = 1;
}

bool SlideView::onTouch(const platform::TouchEvent& t) {
  using namespace platform;
  Group* g = group.get();
  if (lock_ || !g) return false;
  double now = runtime().now();
  switch (t.phase) {
    case TouchPhase::Began:
      if (t.x <= _sideSwipeZoneWidth) return true;  // the back swipe's
      armed_ = true;
      transition::cancel(move_);
      move_ = {};
      startX_ = lastX_ = t.x;
      startTime_ = now;
      factor_ = 1;
      return true;
    case TouchPhase::Moved: {
      if (!armed_) return true;
      if (std::abs(t.x - startX_) > kFocusDistance && touch::focus(t.id) != g) touch::setFocus(g, t.id);
      double dx = t.x - lastX_;
      // Pulling past the first or last page moves the group by less than a third of the finger's
      // way: 10 units give 3. The factor of the latest move also decides below whether the page
      // may change.
      factor_ = (dx > 0 && page_ == 0) || (dx < 0 && page_ == lastPage_) ? kEdgeFactor : 1;
      g->x += dx * factor_;
      lastX_ = t.x;
      return true;
    }
    default: {
      if (touch::focus(t.id) == g) touch::setFocus(nullptr, t.id);
      bool wasArmed = armed_;
      armed_ = false;
      int page = page_;
      if (wasArmed && factor_ == 1) {
        double elapsed = now - startTime_, d = t.x - startX_;
        double offset = std::abs(g->x + page_ * css.W);
        // A quick swipe counts by the finger's way, a tenth of the width; a slow one by how far
        // the pager is from its rest, half a width. At 320 that is 32 units within 300 ms, or 160.
        bool change = elapsed <= kFlickTime ? std::abs(d) >= css.W / 10 : offset >= css.W * 0.5;
        if (change && d != 0) page += d < 0 ? 1 : -1;
        if (page < 0 || page > lastPage_) page = page_;
      }
      page_ = page;
      // Runs even without a page change: the pager then slides back to its rest.
      moveTo(-page_ * css.W);
      return true;
    }
  }
}

}  // namespace vantor
