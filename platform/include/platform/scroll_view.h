#pragma once
// Scrolling: a scroll view (a clipped area whose content group the player
// drags up and down) and a table view (a list of rows the app draws itself,
// made only while they are in view).
//
// A touch that starts in the view is watched ("interceptTouch"): once it
// has moved more than kDragSlop up or down, the view takes it over (a row's
// button gets "cancelled" and goes back to rest) and the content follows
// the finger. On release the content glides on with the finger's speed and
// slows down (momentum), and, where the view bounces, runs past an end and
// springs back; elsewhere it stops at the ends. A touch on a gliding view
// stops it and is no row touch. Everything steps on the loop's frames, so
// the manual clock drives it in tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/value.h"

namespace platform {

class TableView;

// Whether scrolled content runs past its ends and springs back by default:
// on Apple devices it does.
bool platformBounces();

struct ScrollEvent {
  enum class Phase { Began, Moved, Ended };
  Phase phase = Phase::Moved;
  double scrollY = 0;       // how far the content is scrolled up, 0 at the top
  std::string limitReached;  // "top" or "bottom" when the content reached that end
};

struct ScrollViewOptions {
  double left = 0, top = 0, width = 320, height = 480;
  // The content's height; 0: the extent of what is in the content group.
  double scrollHeight = 0;
  double topPadding = 0, bottomPadding = 0;
  // Whether the content runs past its ends and springs back. Defaults to
  // the platform's habit (Apple devices bounce).
  bool bounce = platformBounces();
  bool locked = false;          // never scrolls
  bool hideBackground = false;  // no background colour (it still takes touches)
  Color backgroundColor{1, 1, 1, 1};
  std::function<void(const ScrollEvent&)> listener;
};

class ScrollView : public Container {
 public:
  // Movement (units) that turns a touch into a scroll.
  static constexpr double kDragSlop = 10;
  // Per-millisecond factor of the gliding speed (the phones' normal rate).
  static constexpr double kDeceleration = 0.998;

  explicit ScrollView(const ScrollViewOptions& options);
  ~ScrollView() override;

  // The group callers put the scrolled objects into (y 0 is the content's top).
  Group* content() const { return content_.get(); }
  const ScrollViewOptions& options() const { return options_; }

  double scrollY() const { return scrollY_; }
  double maxScrollY() const;
  // Scrolls to a position (clamped to the content) over timeMs (0: at once).
  void scrollToY(double y, double timeMs = 0);
  void scrollToTop(double timeMs = 400) { scrollToY(0, timeMs); }
  void scrollToBottom(double timeMs = 400) { scrollToY(maxScrollY(), timeMs); }
  void setLocked(bool locked) { options_.locked = locked; }
  // Stops any glide or spring at once where the content stands.
  void stopMotion();
  bool isMoving() const { return mode_ != Mode::Rest; }
  bool isDragging() const { return dragging_; }
  // The gliding speed, units per ms (positive: content moving up).
  double velocity() const { return velocity_; }

  virtual double contentHeight() const;

 protected:
  // Hooks for a view over rows; the touch is one that has not scrolled.
  virtual void touchBegan(const TouchEvent&) {}
  virtual void touchMoved(const TouchEvent&) {}
  virtual void touchScrolled(const TouchEvent&) {}
  virtual void touchEnded(const TouchEvent&) {}
  virtual void touchCancelled(const TouchEvent&) {}
  // After every change of the scroll position.
  virtual void scrolled() {}
  void setScroll(double y);
  // Content above the view grew or shrank by dy: the scroll position, a
  // drag's anchor and a running scroll follow, so nothing in view moves.
  void shiftContent(double dy);

 private:
  enum class Mode { Rest, Glide, Spring, Animate };
  bool onTouch(const TouchEvent& t, bool owning);
  void release(double velocity);
  void step();
  void startStepping();
  void stopStepping();
  void emit(ScrollEvent::Phase phase);
  double rubberBand(double y) const;

  ScrollViewOptions options_;
  Handle<Group> content_;
  Handle<Rect> background_;
  double scrollY_ = 0;
  // The touch in progress.
  bool tracking_ = false;
  bool dragging_ = false;
  bool caught_ = false;  // stopped a glide: no row touch
  int touchId_ = 0;
  double dragY_ = 0, dragScroll_ = 0;
  struct Sample {
    double time, y;
  };
  std::vector<Sample> samples_;
  // Motion after release.
  Mode mode_ = Mode::Rest;
  double velocity_ = 0;
  double lastStep_ = 0;
  double animFrom_ = 0, animTo_ = 0, animStart_ = 0, animTime_ = 0;
  ListenerHandle frame_;
};

// --- rows ---

struct RowOptions {
  double height = 40;
  // The row's background: the default colour, and the colour while touched.
  bool hasColor = true;
  Color rowColor{1, 1, 1, 1};
  Color overColor{0.85f, 0.85f, 0.85f, 1};
  Color lineColor{0.8f, 0.8f, 0.8f, 1};
  Value params = Value::object();  // the caller's fields, handed back with the row
};

struct TableRow {
  int id = 0;        // unique within its list, from 1, in insertion order
  int index = 0;     // position in the list, from 0
  double height = 0;
  double y = 0;      // top within the content
  RowOptions options;
  Value& params() { return options.params; }
  // The row's drawn group while it is in view, else null.
  Group* view() const { return view_.get(); }

 private:
  friend class TableView;
  Handle<Group> view_;
  Handle<Rect> background_;
};

// What a list reports of touches on its rows: "began" when a touch on a row
// starts and again, with the current point, for each movement while it has
// not turned into a scroll; "moved" once the list scrolls (nothing more of
// that touch follows); "ended" when it ends without a scroll; "cancelled"
// when it is cancelled without a scroll. A touch that an object in a row
// handled (a picture or a button whose listener returned true) is that
// object's: the list reports nothing of it, though a drag still scrolls.
// A control that takes a touch's focus but lets the touch pass (returns
// false) keeps the focus, and the row hears of the touch as well.
struct RowTouchEvent {
  TouchPhase phase = TouchPhase::Began;
  TableRow* row = nullptr;  // valid during the call
  double x = 0, y = 0, xStart = 0, yStart = 0, time = 0;
  int touchId = 0;
};

struct TableViewOptions : ScrollViewOptions {
  bool showLines = false;  // a separator line under each row
  // Draws a row into its view (a group as wide as the list, the row's
  // height). It must not insert or delete rows (a misuse).
  std::function<void(TableView&, TableRow&)> onRowRender;
  std::function<void(TableView&, RowTouchEvent&)> onRowTouch;
};

class TableView : public ScrollView {
 public:
  explicit TableView(const TableViewOptions& options);

  // Adds a row at the end (or before index; past the end is a misuse); gives its id.
  int insertRow(const RowOptions& row, int index = -1);
  // Deletes one row by position; out of range is a misuse (false).
  bool deleteRow(int index);
  bool deleteRowById(int id);
  void deleteAllRows();
  int numRows() const { return static_cast<int>(rows_.size()); }
  // A row by position or id; null when there is none.
  TableRow* row(int index);
  TableRow* rowById(int id);
  int indexOfId(int id) const;
  // Every row in order; the drawn ones have a view.
  template <class F>
  void forEachRow(F fn) {
    for (auto& r : rows_) fn(*r);
  }
  // The rows drawn now, top to bottom.
  std::vector<TableRow*> drawnRows();
  // Draws the drawn rows anew (after their parameters changed).
  void reloadData();
  void scrollToIndex(int index, double timeMs = 400);
  const TableViewOptions& tableOptions() const { return tableOptions_; }

  double contentHeight() const override;

 protected:
  void touchBegan(const TouchEvent& t) override;
  void touchMoved(const TouchEvent& t) override;
  void touchScrolled(const TouchEvent& t) override;
  void touchEnded(const TouchEvent& t) override;
  void touchCancelled(const TouchEvent& t) override;
  void scrolled() override;

 private:
  void layout(int fromIndex);
  void updateDrawn();
  void drawRow(TableRow& r);
  void undrawRow(TableRow& r);
  int rowAt(double contentY) const;
  void report(TouchPhase phase, const TouchEvent& t);
  void highlight(bool on);

  TableViewOptions tableOptions_;
  std::vector<std::unique_ptr<TableRow>> rows_;
  int nextId_ = 1;
  int touchedRow_ = 0;  // id of the row under the touch in progress
  bool updating_ = false;
};

// Factories: the view goes on top of parent (the stage when null).
ScrollView* newScrollView(Group* parent, const ScrollViewOptions& options);
TableView* newTableView(Group* parent, const TableViewOptions& options);

}  // namespace platform
