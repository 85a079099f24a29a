#pragma once
// The lobby tourney list's row gestures, on the platform's table view.
//
// A tap opens the row's tourney; a swipe to the left, or holding the row
// still for a second, slides the row aside to uncover its delete area, which
// closes again by itself 3 s after it was last shown. One row stands aside
// at a time: touching another row closes it, a drag to the right on it too.
//
// What the lobby draws into each row, found by name in the row's drawing:
//   "movable"  the group holding the row's content; the delete area lies in
//              it just beyond the right edge of the screen;
//   "deleteX"  the delete mark, in the delete area;
//   "txt"      the group of the title texts; each text's props carry
//              "defColor" and "overColor" as colour lists [r, g, b(, a)].
// The row's params carry "tourneyID"; a row without it (the bottom margin)
// never opens anything. The drawing's props keep "isSelected" and
// "showingDelete" (false in a fresh drawing).
//
// Rows are held weakly: a row the lobby deletes or draws anew while its
// timer or slide runs is left alone.
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/scroll_view.h"
#include "platform/timer.h"

namespace vantor {

// One drawing of one row of a list, held weakly.
class RowRef {
 public:
  RowRef() = default;
  RowRef(platform::TableView& list, platform::TableRow& row);
  // The row while this drawing of it lives, else null.
  platform::TableRow* get() const;
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const RowRef& o) const { return get() && get() == o.get(); }

 private:
  platform::Handle<platform::TableView> list_;
  int id_ = 0;
  platform::Handle<platform::Group> drawing_;
};

class TableRowModule {
 public:
  // Lobby gesture constants.
  static constexpr double kTapTolerance = 10;
  static constexpr double kLongPressMs = 1000;
  static constexpr double kTapTimeLimitMs = kLongPressMs - 10;
  static constexpr double kSwipeArmDistance = 10;
  static constexpr double kRightDragReset = 20;
  static constexpr double kAutoCloseMs = 3000;
  static constexpr double kLongPressSlideMs = 600;
  static constexpr double kResetSlideMs = 700;

  TableRowModule() = default;
  ~TableRowModule();
  TableRowModule(const TableRowModule&) = delete;
  TableRowModule& operator=(const TableRowModule&) = delete;

  // The delete control: the row standing aside and its auto-close timer.
  // (`delete` is a C++ keyword.)
  struct Delete {
    RowRef rowShowing;
    platform::TimerHandle timer;
  } delete_;
  // Makes the row the one standing aside and (re)starts its 3 s timer.
  void show(const RowRef& row);

  // The lobby list's row touch handler (platform::TableViewOptions::onRowTouch).
  void tableViewListener(platform::TableView& list, platform::RowTouchEvent& e);
  // Slides the row's content back to x 0 (when it is not there); it no
  // longer stands aside. A row no longer drawn is left alone.
  void resetRow(const RowRef& row);

  // How far a row slides aside: the delete area's width.
  static double deleteWidth();
  static bool isSelected(const platform::TableRow& row);
  static bool showingDelete(const platform::TableRow& row);

 private:
  void touchStart(const RowRef& ref, platform::TableRow& row, const platform::RowTouchEvent& e);
  void movement(const RowRef& ref, platform::TableRow& row, const platform::RowTouchEvent& e);
  void release(const RowRef& ref, platform::TableRow& row);
  void longPress();
  void cancelLongPress();

  // The touch in progress.
  struct Gesture {
    RowRef row;
    double startX = 0, startY = 0, startTime = 0;
    bool armed = false;
    bool bounced = false;
    bool closed = false;  // a drag to the right closed the row
    platform::TimerHandle longPress;
  } gesture_;
  uint64_t runtime_ = 0;  // the runtime the timers belong to
};

// In the current app context (modules/AppContext.h).
extern TableRowModule& TableRow;

}  // namespace vantor
