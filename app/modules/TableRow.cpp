#include "modules/TableRow.h"

#include <cmath>

#include "modules/Bouncer.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "modules/game/GameManager.h"
#include "platform/easing.h"
#include "platform/runtime.h"
#include "platform/transition.h"

namespace vantor {

namespace {
constexpr double kBounceSize = 1.2;
constexpr double kBounceExtraMs = 900;

platform::Group* partGroup(const platform::TableRow& row, const char* name) {
  return dynamic_cast<platform::Group*>(platform::display::findByName(row.view(), name));
}

platform::Group* movableOf(const platform::TableRow& row) { return partGroup(row, "movable"); }

bool flag(const platform::TableRow& row, const char* name) {
  const platform::Group* v = row.view();
  return v && v->props.contains(name) && v->props[name] == true;
}

void setFlag(platform::TableRow& row, const char* name, bool on) {
  if (platform::Group* v = row.view()) v->props[name] = on;
}

// The title texts take their pressed or their default colour.
void colourTexts(const platform::TableRow& row, const char* which) {
  platform::Group* txt = partGroup(row, "txt");
  if (!txt) return;
  for (const auto& child : txt->children()) {
    const platform::Value& c = child->props.contains(which) ? child->props[which] : platform::Value();
    if (!c.is_array() || c.size() < 3) continue;
    child->setFillColor(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() > 3 ? c[3].get<float>() : 1.0f);
  }
}

void bounceDeleteMark(const platform::TableRow& row) {
  if (platform::DisplayObject* x = platform::display::findByName(row.view(), "deleteX"))
    Bouncer::bounce(x, 0, kBounceSize, kBounceExtraMs);
}

std::string resetTag(const platform::TableRow& row) { return "resetRow" + std::to_string(row.index); }
}  // namespace

RowRef::RowRef(platform::TableView& list, platform::TableRow& row)
    : list_(&list), id_(row.id), drawing_(row.view()) {}

platform::TableRow* RowRef::get() const {
  platform::TableView* list = list_.get();
  platform::Group* drawing = drawing_.get();
  if (!list || !drawing) return nullptr;
  platform::TableRow* row = list->rowById(id_);
  return row && row->view() == drawing ? row : nullptr;
}

TableRowModule::~TableRowModule() {
  // Timers of an earlier runtime are gone with it.
  if (!platform::hasRuntime() || platform::runtime().serial() != runtime_) return;
  platform::timer::cancel(gesture_.longPress);
  platform::timer::cancel(delete_.timer);
}

double TableRowModule::deleteWidth() { return css.body.tourneyList.slideDistance(); }

bool TableRowModule::isSelected(const platform::TableRow& row) { return flag(row, "isSelected"); }
bool TableRowModule::showingDelete(const platform::TableRow& row) { return flag(row, "showingDelete"); }

void TableRowModule::show(const RowRef& ref) {
  delete_.rowShowing = ref;
  if (platform::TableRow* row = ref.get()) setFlag(*row, "showingDelete", true);
  platform::timer::cancel(delete_.timer);
  runtime_ = platform::runtime().serial();
  delete_.timer = platform::timer::performWithDelay(kAutoCloseMs, [this] {
    delete_.timer = {};
    RowRef showing = delete_.rowShowing;
    delete_.rowShowing = {};
    resetRow(showing);
  });
}

void TableRowModule::resetRow(const RowRef& ref) {
  platform::TableRow* row = ref.get();
  if (!row) return;
  setFlag(*row, "showingDelete", false);
  platform::Group* movable = movableOf(*row);
  if (!movable || movable->x == 0) return;
  platform::TransitionParams p;
  p.x = 0;
  p.time = kResetSlideMs;
  p.easing = platform::easing::outElastic;
  p.tag = resetTag(*row);
  platform::transition::to(movable, p);
}

void TableRowModule::cancelLongPress() {
  platform::timer::cancel(gesture_.longPress);
  gesture_.longPress = {};
}

void TableRowModule::tableViewListener(platform::TableView& list, platform::RowTouchEvent& e) {
  if (!e.row || !e.row->view()) return;
  platform::TableRow& row = *e.row;
  const RowRef ref(list, row);
  const bool ours = gesture_.row == ref;
  switch (e.phase) {
    case platform::TouchPhase::Began:
      if (!isSelected(row) || !ours) touchStart(ref, row, e);
      movement(ref, row, e);
      break;
    case platform::TouchPhase::Ended: {
      bool tapped = false;
      if (isSelected(row) && ours) {
        setFlag(row, "isSelected", false);
        const bool still = std::abs(e.x - gesture_.startX) < kTapTolerance &&
                           std::abs(e.y - gesture_.startY) < kTapTolerance;
        const bool quick = e.time - gesture_.startTime < kTapTimeLimitMs;
        const platform::Value& tid = row.params().contains("tourneyID") ? row.params()["tourneyID"] : platform::Value();
        if (still && quick && tid.is_string()) {
          tapped = true;
          Sound_.play("menu", "click");
          resetRow(ref);
          cancelLongPress();
          colourTexts(row, "defColor");
          // May change the scene at once: nothing of the row is used after it.
          _gm.openTourney(tid.get<std::string>());
          return;
        }
        colourTexts(row, "defColor");
      }
      if (!tapped) release(ref, row);
      break;
    }
    case platform::TouchPhase::Moved:
      // The list scrolls: no tap, no hold, and a swipe it cut short springs back.
      if (isSelected(row) && ours) {
        setFlag(row, "isSelected", false);
        colourTexts(row, "defColor");
      }
      if (std::abs(e.y - gesture_.startY) > kTapTolerance) cancelLongPress();
      if (platform::Group* m = movableOf(row); ours && gesture_.armed && m && m->x < 0 && !showingDelete(row))
        resetRow(ref);
      break;
    case platform::TouchPhase::Cancelled:
      // Taken away before it ended: a release that is no tap.
      if (isSelected(row) && ours) {
        setFlag(row, "isSelected", false);
        colourTexts(row, "defColor");
      }
      release(ref, row);
      break;
  }
}

void TableRowModule::touchStart(const RowRef& ref, platform::TableRow& row, const platform::RowTouchEvent& e) {
  setFlag(row, "isSelected", true);
  gesture_.row = ref;
  gesture_.startX = e.x;
  gesture_.startY = e.y;
  gesture_.startTime = e.time;
  gesture_.armed = false;
  gesture_.bounced = false;
  gesture_.closed = false;
  cancelLongPress();
  runtime_ = platform::runtime().serial();
  gesture_.longPress = platform::timer::performWithDelay(kLongPressMs, [this] { longPress(); });
  // Another row standing aside closes; one no longer drawn is let go.
  if (delete_.rowShowing.get() != &row && (delete_.rowShowing || delete_.timer)) {
    platform::timer::cancel(delete_.timer);
    delete_.timer = {};
    RowRef other = delete_.rowShowing;
    delete_.rowShowing = {};
    resetRow(other);
  }
  colourTexts(row, "overColor");
}

// Small movements before the list scrolls: the swipe to the left, or a drag
// to the right that closes a row standing aside.
void TableRowModule::movement(const RowRef& ref, platform::TableRow& row, const platform::RowTouchEvent& e) {
  if (!(gesture_.row == ref)) return;
  const double d = gesture_.startX - e.x;  // to the left
  platform::Group* movable = movableOf(row);
  if (showingDelete(row)) {
    if (d < -kRightDragReset) {
      resetRow(ref);
      gesture_.closed = true;
    }
    return;
  }
  if (gesture_.closed) return;
  if (!gesture_.armed && d > kSwipeArmDistance) {
    platform::transition::cancel(resetTag(row));
    gesture_.armed = true;
    cancelLongPress();
  }
  if (!gesture_.armed || !movable) return;
  const double width = deleteWidth();
  if (d > width) {
    movable->x = -width;
    if (!gesture_.bounced) bounceDeleteMark(row);
    gesture_.bounced = true;
  } else if (d < 0) {
    movable->x = 0;
  } else {
    movable->x = -d;
    gesture_.bounced = false;
  }
}

void TableRowModule::release(const RowRef& ref, platform::TableRow& row) {
  // A hold never completes after the finger has lifted.
  cancelLongPress();
  if (!(gesture_.row == ref)) return;
  platform::Group* movable = movableOf(row);
  if (!movable) return;
  if (gesture_.closed) return;  // closed by this touch: it stays closed
  if (movable->x == -deleteWidth())
    show(ref);
  else if (movable->x < 0 && !showingDelete(row))
    resetRow(ref);  // an incomplete swipe springs back
}

void TableRowModule::longPress() {
  gesture_.longPress = {};
  const RowRef ref = gesture_.row;
  platform::TableRow* row = ref.get();
  if (!row) return;  // deleted or drawn anew meanwhile
  if (platform::Group* movable = movableOf(*row)) {
    platform::transition::cancel(resetTag(*row));
    platform::TransitionParams p;
    p.x = -deleteWidth();
    p.time = kLongPressSlideMs;
    p.easing = platform::easing::outExpo;
    p.onComplete = [ref](platform::DisplayObject*) {
      if (platform::TableRow* r = ref.get()) bounceDeleteMark(*r);
    };
    platform::transition::to(movable, p);
  }
  show(ref);
}

}  // namespace vantor
