#include "platform/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/touch.h"

namespace platform {

namespace {
// Speed below which a glide ends (units per ms).
constexpr double kRestSpeed = 0.01;
// A touch on content gliding faster than this catches it.
constexpr double kCatchSpeed = 0.05;
// The finger's speed is measured over its last stretch of this long.
constexpr double kVelocityWindowMs = 100;
// Past an end a glide loses speed fast, then springs back.
constexpr double kOverrunDeceleration = 0.97;
constexpr double kSpringFactor = 0.985;  // left of the overrun after 1 ms
constexpr double kSettleDistance = 0.5;
}  // namespace

bool platformBounces() { return systemInfo().isApple(); }

ScrollView::ScrollView(const ScrollViewOptions& o) : Container(o.width, o.height), options_(o) {
  x = o.left;
  y = o.top;
  Rect* bg = display::newRect(this, 0, 0, o.width, o.height);
  bg->name = "scrollBackground";
  bg->setFillColor(o.backgroundColor);
  bg->isVisible = !o.hideBackground;
  bg->isHitTestable = true;
  background_ = Handle<Rect>(bg);
  Group* c = display::newGroup(this);
  c->name = "scrollContent";
  c->y = o.topPadding;
  content_ = Handle<Group>(c);
  addEventListener("interceptTouch", [this](Event& e) { return e.touch && onTouch(*e.touch, false); });
  addEventListener("touch", [this](Event& e) { return e.touch && onTouch(*e.touch, true); });
}

ScrollView::~ScrollView() { stopStepping(); }

double ScrollView::contentHeight() const {
  if (options_.scrollHeight > 0) return options_.scrollHeight;
  Group* c = content_.get();
  if (!c || c->numChildren() == 0) return 0;
  return std::max(0.0, c->localBounds().yMax);
}

double ScrollView::maxScrollY() const {
  return std::max(0.0, options_.topPadding + contentHeight() + options_.bottomPadding - options_.height);
}

void ScrollView::setScroll(double y) {
  scrollY_ = y;
  if (Group* c = content_.get()) c->y = options_.topPadding - y;
  scrolled();
}

void ScrollView::shiftContent(double dy) {
  dragScroll_ += dy;
  animFrom_ += dy;
  animTo_ += dy;
  setScroll(scrollY_ + dy);
}

// Past an end the content follows the finger less and less (at most a third
// of the view's height away).
double ScrollView::rubberBand(double y) const {
  const double lo = 0, hi = maxScrollY();
  if (y >= lo && y <= hi) return y;
  if (!options_.bounce) return std::clamp(y, lo, hi);
  const double d = options_.height;
  auto pull = [d](double over) { return (1 - 1 / (over * 0.55 / d + 1)) * d; };
  return y < lo ? lo - pull(lo - y) : hi + pull(y - hi);
}

void ScrollView::emit(ScrollEvent::Phase phase) {
  if (!options_.listener) return;
  ScrollEvent e;
  e.phase = phase;
  e.scrollY = scrollY_;
  if (scrollY_ <= 0) e.limitReached = "top";
  else if (scrollY_ >= maxScrollY()) e.limitReached = "bottom";
  options_.listener(e);
}

// Both the watcher's look at a touch that started in the view (owning
// false) and the touches the view owns come here.
bool ScrollView::onTouch(const TouchEvent& t, bool owning) {
  if (tracking_ && t.id != touchId_) return false;  // one finger scrolls
  switch (t.phase) {
    case TouchPhase::Began: {
      if (tracking_) {
        // The same touch, reaching the view itself after its watcher saw it:
        // nothing above handled it, so it is a touch on the view (a row's).
        // A control that holds its focus but let it pass keeps the focus.
        if (!owning) return false;
        if (!caught_) touchBegan(t);
        if (!touch::focus(t.id)) touch::setFocus(this, t.id);
        return true;
      }
      tracking_ = true;
      dragging_ = false;
      touchId_ = t.id;
      samples_.clear();
      samples_.push_back({t.time, t.y});
      caught_ = (mode_ == Mode::Glide && std::abs(velocity_) > kCatchSpeed) || mode_ == Mode::Spring ||
                mode_ == Mode::Animate;
      if (caught_) {
        // A touch on moving content stops it; it is no touch on a row.
        stopMotion();
        if (!options_.locked) {
          dragging_ = true;
          dragY_ = t.y;
          dragScroll_ = scrollY_;
        }
        if (!owning) return true;
        touch::setFocus(this, t.id);
        return true;
      }
      // Rows hear of the touch once it reaches the view itself (above).
      if (!owning) return false;
      touchBegan(t);
      touch::setFocus(this, t.id);
      return true;
    }
    case TouchPhase::Moved: {
      if (!tracking_) return false;
      samples_.push_back({t.time, t.y});
      if (samples_.size() > 32) samples_.erase(samples_.begin(), samples_.begin() + 16);
      if (!dragging_) {
        if (!options_.locked && std::abs(t.y - t.yStart) > kDragSlop) {
          dragging_ = true;
          dragY_ = t.y;
          dragScroll_ = scrollY_;
          touchScrolled(t);
          emit(ScrollEvent::Phase::Began);
          if (!owning) return true;  // take the touch; it comes back owned
          touch::setFocus(this, t.id);
          return true;
        }
        if (!caught_) touchMoved(t);
        return owning;
      }
      if (!owning) return true;
      setScroll(rubberBand(dragScroll_ + (dragY_ - t.y)));
      emit(ScrollEvent::Phase::Moved);
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (!tracking_) return false;
      tracking_ = false;
      if (owning) touch::setFocus(nullptr, t.id);
      if (dragging_) {
        dragging_ = false;
        double v = 0;
        if (t.phase == TouchPhase::Ended) {
          // The finger's speed over its last stretch; a finger that stood
          // still before lifting gives none.
          const Sample last{t.time, t.y};
          const Sample* from = nullptr;
          for (auto& s : samples_)
            if (last.time - s.time <= kVelocityWindowMs) {
              from = &s;
              break;
            }
          if (from && last.time > from->time) v = -(last.y - from->y) / (last.time - from->time);
        }
        release(v);
        return true;
      }
      if (!caught_) {
        if (t.phase == TouchPhase::Ended) touchEnded(t);
        else touchCancelled(t);
      }
      return owning;
    }
  }
  return false;
}

void ScrollView::release(double v) {
  velocity_ = v;
  mode_ = Mode::Glide;
  startStepping();
  step();
}

void ScrollView::scrollToY(double target, double timeMs) {
  target = std::clamp(target, 0.0, maxScrollY());
  if (timeMs <= 0) {
    stopMotion();
    setScroll(target);
    emit(ScrollEvent::Phase::Ended);
    return;
  }
  mode_ = Mode::Animate;
  animFrom_ = scrollY_;
  animTo_ = target;
  animStart_ = runtime().now();
  animTime_ = timeMs;
  velocity_ = 0;
  startStepping();
}

void ScrollView::stopMotion() {
  mode_ = Mode::Rest;
  velocity_ = 0;
  stopStepping();
}

void ScrollView::startStepping() {
  lastStep_ = runtime().now();
  if (frame_) return;
  Handle<ScrollView> self(this);
  // The loop's frames (app-wide), not an event of this object.
  frame_ = platform::addEventListener("enterFrame", [self] {
    if (auto* v = self.get()) v->step();
  });
}

void ScrollView::stopStepping() {
  if (frame_ && hasRuntime()) platform::removeEventListener(frame_);
  frame_ = {};
}

// One step of the motion after a release, up to the loop's time now.
void ScrollView::step() {
  const double now = runtime().now();
  const double dt = std::max(0.0, now - lastStep_);
  lastStep_ = now;
  const double lo = 0, hi = maxScrollY();
  double y = scrollY_;
  auto finish = [&](double at) {
    mode_ = Mode::Rest;
    velocity_ = 0;
    stopStepping();
    setScroll(at);
    emit(ScrollEvent::Phase::Ended);
  };
  switch (mode_) {
    case Mode::Rest: stopStepping(); return;
    case Mode::Animate: {
      double f = animTime_ > 0 ? std::min(1.0, (now - animStart_) / animTime_) : 1;
      double e = 1 - (1 - f) * (1 - f);  // quadratic ease-out
      if (f >= 1) return finish(animTo_);
      setScroll(animFrom_ + (animTo_ - animFrom_) * e);
      emit(ScrollEvent::Phase::Moved);
      return;
    }
    case Mode::Glide: {
      const bool outside = y < lo || y > hi;
      if (outside && !options_.bounce) return finish(std::clamp(y, lo, hi));
      if (outside) {
        velocity_ *= std::pow(kOverrunDeceleration, dt);
        // Pulled back towards the end at the same time, so the glide turns.
        const double end = y < lo ? lo : hi;
        if (std::abs(velocity_) < kRestSpeed * 5 || (y - end) * velocity_ < 0) {
          mode_ = Mode::Spring;
          velocity_ = 0;
          break;
        }
      } else {
        velocity_ *= std::pow(kDeceleration, dt);
      }
      y += velocity_ * dt;
      if (!options_.bounce && (y < lo || y > hi)) return finish(std::clamp(y, lo, hi));
      // A glide never runs further past an end than a drag could pull it.
      if (y < lo - options_.height / 3) y = lo - options_.height / 3;
      if (y > hi + options_.height / 3) y = hi + options_.height / 3;
      if (std::abs(velocity_) < kRestSpeed && y >= lo && y <= hi) return finish(y);
      setScroll(y);
      emit(ScrollEvent::Phase::Moved);
      return;
    }
    case Mode::Spring: break;
  }
  if (mode_ == Mode::Spring) {
    const double end = std::clamp(y, lo, hi);
    y = end + (y - end) * std::pow(kSpringFactor, dt);
    if (std::abs(y - end) < kSettleDistance) return finish(end);
    setScroll(y);
    emit(ScrollEvent::Phase::Moved);
  }
}

ScrollView* newScrollView(Group* parent, const ScrollViewOptions& options) {
  Group* into = parent ? parent : display::stage();
  auto* v = into->adopt(std::make_unique<ScrollView>(options));
  v->name = "scrollView";
  return v;
}

// --- table view ---

TableView::TableView(const TableViewOptions& o) : ScrollView(o), tableOptions_(o) {}

double TableView::contentHeight() const {
  if (rows_.empty()) return 0;
  const TableRow& last = *rows_.back();
  return last.y + last.height;
}

int TableView::insertRow(const RowOptions& ro, int index) {
  if (updating_) {
    VANTOR_MISUSE("TableView::insertRow while drawing a row");
    return 0;
  }
  if (index > numRows()) VANTOR_MISUSE("TableView::insertRow: index " + std::to_string(index) + " past the end");
  if (index < 0 || index > numRows()) index = numRows();
  auto r = std::make_unique<TableRow>();
  r->id = nextId_++;
  r->height = std::max(0.0, ro.height);
  r->options = ro;
  if (!r->options.params.is_object() && r->options.params.is_null()) r->options.params = Value::object();
  const int id = r->id;
  // Rows below an insertion above the view move down with the content, so
  // what the player looks at stays where it is.
  const bool above = index < numRows() && rows_[index]->y + options().topPadding < scrollY();
  rows_.insert(rows_.begin() + index, std::move(r));
  layout(index);
  if (above) shiftContent(rows_[index]->height);
  else updateDrawn();
  return id;
}

bool TableView::deleteRow(int index) {
  if (updating_) {
    VANTOR_MISUSE("TableView::deleteRow while drawing a row");
    return false;
  }
  if (index < 0 || index >= numRows()) {
    VANTOR_MISUSE("TableView::deleteRow: no row at index " + std::to_string(index));
    return false;
  }
  TableRow& r = *rows_[index];
  if (r.id == touchedRow_) touchedRow_ = 0;
  const double h = r.height;
  const bool above = r.y + r.height + options().topPadding <= scrollY();
  undrawRow(r);
  rows_.erase(rows_.begin() + index);
  layout(index);
  if (above) shiftContent(-h);
  // The content may have become shorter than the view allows.
  if (!isMoving() && !isDragging()) setScroll(std::clamp(scrollY(), 0.0, maxScrollY()));
  else updateDrawn();
  return true;
}

bool TableView::deleteRowById(int id) { return deleteRow(indexOfId(id)); }

void TableView::deleteAllRows() {
  if (updating_) {
    VANTOR_MISUSE("TableView::deleteAllRows while drawing a row");
    return;
  }
  for (auto& r : rows_) undrawRow(*r);
  rows_.clear();
  touchedRow_ = 0;
  stopMotion();
  setScroll(0);
}

TableRow* TableView::row(int index) { return index >= 0 && index < numRows() ? rows_[index].get() : nullptr; }

TableRow* TableView::rowById(int id) { return row(indexOfId(id)); }

int TableView::indexOfId(int id) const {
  for (int i = 0; i < numRows(); ++i)
    if (rows_[i]->id == id) return i;
  return -1;
}

std::vector<TableRow*> TableView::drawnRows() {
  std::vector<TableRow*> out;
  for (auto& r : rows_)
    if (r->view()) out.push_back(r.get());
  return out;
}

void TableView::reloadData() {
  for (auto& r : rows_)
    if (r->view()) {
      undrawRow(*r);
      drawRow(*r);
    }
}

void TableView::scrollToIndex(int index, double timeMs) {
  if (TableRow* r = row(index))
    scrollToY(r->y, timeMs);
  else
    VANTOR_MISUSE("TableView::scrollToIndex: no row at index " + std::to_string(index));
}

void TableView::layout(int fromIndex) {
  double y = fromIndex > 0 ? rows_[fromIndex - 1]->y + rows_[fromIndex - 1]->height : 0;
  for (int i = fromIndex; i < numRows(); ++i) {
    TableRow& r = *rows_[i];
    r.index = i;
    r.y = y;
    if (Group* v = r.view()) v->y = y;
    y += r.height;
  }
}

void TableView::scrolled() { updateDrawn(); }

int TableView::rowAt(double contentY) const {
  // The last row whose top is at or above the point.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), contentY,
                             [](double v, const std::unique_ptr<TableRow>& r) { return v < r->y; });
  if (it == rows_.begin()) return -1;
  const TableRow& r = **(it - 1);
  return contentY < r.y + r.height ? r.index : -1;
}

// Rows come into view drawn and leave it undrawn; a quarter of the view's
// height on each side keeps a row that peeks in and out from being made
// again at every frame.
void TableView::updateDrawn() {
  if (updating_) return;
  updating_ = true;
  const double top = scrollY() - options().topPadding;
  const double bottom = top + options().height;
  const double keep = options().height / 4;
  for (auto& r : rows_) {
    const bool inView = r->y < bottom && r->y + r->height > top;
    const bool near = r->y < bottom + keep && r->y + r->height > top - keep;
    if (inView && !r->view()) drawRow(*r);
    else if (!near && r->view()) undrawRow(*r);
  }
  updating_ = false;
}

void TableView::drawRow(TableRow& r) {
  Group* c = content();
  if (!c) return;
  Group* v = display::newGroup(c);
  v->name = "row";
  v->y = r.y;
  r.view_ = Handle<Group>(v);
  const double w = options().width;
  if (r.options.hasColor) {
    Rect* bg = display::newRect(v, 0, 0, w, r.height);
    bg->name = "rowBackground";
    bg->setFillColor(r.id == touchedRow_ ? r.options.overColor : r.options.rowColor);
    r.background_ = Handle<Rect>(bg);
  }
  if (tableOptions_.showLines) {
    Rect* line = display::newRect(v, 0, r.height - 1, w, 1);
    line->name = "rowLine";
    line->setFillColor(r.options.lineColor);
  }
  if (tableOptions_.onRowRender) tableOptions_.onRowRender(*this, r);
}

void TableView::undrawRow(TableRow& r) {
  if (Group* v = r.view()) v->removeSelf();
  r.view_ = {};
  r.background_ = {};
}

void TableView::highlight(bool on) {
  TableRow* r = rowById(touchedRow_);
  if (!r) return;
  if (Rect* bg = r->background_.get()) bg->setFillColor(on ? r->options.overColor : r->options.rowColor);
}

void TableView::report(TouchPhase phase, const TouchEvent& t) {
  TableRow* r = rowById(touchedRow_);
  if (!r || !tableOptions_.onRowTouch) return;
  RowTouchEvent e;
  e.phase = phase;
  e.row = r;
  e.x = t.x;
  e.y = t.y;
  e.xStart = t.xStart;
  e.yStart = t.yStart;
  e.time = t.time;
  e.touchId = t.id;
  tableOptions_.onRowTouch(*this, e);
}

void TableView::touchBegan(const TouchEvent& t) {
  Point local = content() ? content()->contentToLocal(t.x, t.y) : Point{};
  int index = rowAt(local.y);
  touchedRow_ = index >= 0 ? rows_[index]->id : 0;
  highlight(true);
  report(TouchPhase::Began, t);
}

void TableView::touchMoved(const TouchEvent& t) { report(TouchPhase::Began, t); }

void TableView::touchScrolled(const TouchEvent& t) {
  highlight(false);
  report(TouchPhase::Moved, t);
  touchedRow_ = 0;
}

void TableView::touchEnded(const TouchEvent& t) {
  highlight(false);
  report(TouchPhase::Ended, t);
  touchedRow_ = 0;
}

void TableView::touchCancelled(const TouchEvent& t) {
  highlight(false);
  report(TouchPhase::Cancelled, t);
  touchedRow_ = 0;
}

TableView* newTableView(Group* parent, const TableViewOptions& options) {
  Group* into = parent ? parent : display::stage();
  auto* v = into->adopt(std::make_unique<TableView>(options));
  v->name = "tableView";
  return v;
}

}  // namespace platform
