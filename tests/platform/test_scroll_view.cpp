// Scroll and table views: lazy rows, momentum, bounce, row touch reports,
// the take-over of a drag from a row's button, rows changing while scrolling.
#include <algorithm>
#include <cmath>

#include "platform/debug.h"
#include "platform/scroll_view.h"
#include "platform_fixture.h"

using namespace platform;
using Log = std::vector<std::string>;

namespace {
int countObjects(const DisplayObject* o) {
  int n = 1;
  if (auto* g = dynamic_cast<const Group*>(o))
    for (auto& c : g->children()) n += countObjects(c.get());
  return n;
}
}  // namespace

class TableTest : public PlatformTest {
 protected:
  static constexpr double kRow = 40, kW = 320, kH = 480;

  // A list filling the screen with `rows` rows: a title text and a button
  // (which takes the touch's focus when pressed) on each.
  TableView* makeList(int rows, bool bounce = false) {
    TableViewOptions o;
    o.width = kW;
    o.height = kH;
    o.bounce = bounce;
    o.onRowRender = [this](TableView&, TableRow& r) {
      ++renders;
      auto* t = display::newText(r.view(), "Row " + std::to_string(r.index), 10, 10, "font", 14);
      t->name = "title";
      auto* b = display::newRect(r.view(), 240, 5, 70, 30);
      b->name = "button";
      const int id = r.id;
      b->addEventListener("touch", [this, id](Event& e) {
        const TouchEvent& t = *e.touch;
        if (t.phase == TouchPhase::Began) {
          pressed = id;
          touch::setFocus(e.target, t.id);
        } else if (t.phase == TouchPhase::Cancelled) {
          pressed = 0;
          ++buttonCancels;
        } else if (t.phase == TouchPhase::Ended) {
          pressed = 0;
          ++buttonTaps;
          touch::setFocus(nullptr, t.id);
        }
        return true;
      });
    };
    o.onRowTouch = [this](TableView&, RowTouchEvent& e) {
      reports.push_back(std::string(phaseName(e.phase)) + " " + std::to_string(e.row->index));
    };
    list = newTableView(nullptr, o);
    for (int i = 0; i < rows; ++i) {
      RowOptions r;
      r.height = kRow;
      r.params = {{"n", i}};
      list->insertRow(r);
    }
    return list;
  }

  // Every row in view is drawn, nothing far from it is, and each drawn
  // row stands at its place.
  void expectOnlyVisibleRowsDrawn() {
    const double top = list->scrollY(), bottom = top + kH, keep = kH / 4;
    int drawn = 0;
    list->forEachRow([&](TableRow& r) {
      const bool inView = r.y < bottom && r.y + r.height > top;
      const bool near = r.y < bottom + keep && r.y + r.height > top - keep;
      if (inView) {
        EXPECT_NE(r.view(), nullptr) << "row " << r.index << " in view is not drawn";
      }
      if (!near) {
        EXPECT_EQ(r.view(), nullptr) << "row " << r.index << " out of view is drawn";
      }
      if (r.view()) {
        ++drawn;
        EXPECT_EQ(r.view()->y, r.y);
      }
    });
    // Row group, background, title and button per drawn row, plus the
    // view, its background and its content group.
    EXPECT_EQ(countObjects(list), 3 + 4 * drawn);
    EXPECT_LE(drawn, static_cast<int>((kH + 2 * keep) / kRow) + 2);
  }

  // A quick upward flick: `dist` units in 50 ms, then release.
  void flick(double x, double y0, double dist) {
    touch::inject(TouchPhase::Began, x, y0);
    for (int i = 1; i <= 5; ++i) {
      rt().advance(10);
      touch::inject(TouchPhase::Moved, x, y0 - dist * i / 5);
    }
    touch::inject(TouchPhase::Ended, x, y0 - dist);
  }

  TableView* list = nullptr;
  int renders = 0, pressed = 0, buttonCancels = 0, buttonTaps = 0;
  std::vector<std::string> reports;
};

TEST_F(TableTest, AThousandRowsGlideWithMomentumDrawingOnlyTheRowsInView) {
  makeList(1000);
  expectOnlyVisibleRowsDrawn();
  EXPECT_EQ(renders, 12);
  flick(100, 400, 300);  // 6 units per ms
  const double atRelease = list->scrollY();
  EXPECT_GE(atRelease, 240);  // the content follows from where the slop was passed
  EXPECT_TRUE(list->isMoving());
  // It glides on, slower every frame, and stops by itself.
  double last = atRelease, lastStep = 1e9;
  int frames = 0;
  while (list->isMoving() && frames < 60 * 20) {
    rt().advanceFrames(1);
    ++frames;
    const double step = list->scrollY() - last;
    EXPECT_GE(step, 0);
    EXPECT_LE(step, lastStep + 1e-9);
    lastStep = step;
    last = list->scrollY();
    if (frames % 10 == 0) expectOnlyVisibleRowsDrawn();
  }
  EXPECT_FALSE(list->isMoving());
  EXPECT_GT(list->scrollY(), atRelease + 1000);  // far beyond where the finger left it
  EXPECT_LE(list->scrollY(), list->maxScrollY());
  expectOnlyVisibleRowsDrawn();
  // Rows were drawn as they came and went; far fewer than all of them at once.
  EXPECT_GT(renders, 30);
  // To the top again.
  list->scrollToTop(300);
  rt().advance(320);
  EXPECT_EQ(list->scrollY(), 0);
  expectOnlyVisibleRowsDrawn();
}

TEST_F(TableTest, AFingerStillBeforeLiftingLeavesNoMomentum) {
  makeList(100);
  touch::inject(TouchPhase::Began, 100, 400);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 100, 300);
  rt().advance(300);
  touch::inject(TouchPhase::Ended, 100, 300);
  const double y = list->scrollY();
  rt().advance(500);
  EXPECT_EQ(list->scrollY(), y);
  EXPECT_FALSE(list->isMoving());
}

TEST_F(TableTest, EndsBounceOnlyWhereThePlatformBounces) {
  for (bool bounce : {false, true}) {
    SCOPED_TRACE(bounce ? "bouncing" : "not bouncing");
    resetRuntime();
    makeList(50, bounce);
    double lowest = 0;
    ScrollViewOptions unused;
    // Pull down at the top: a bouncing list follows less than the finger.
    touch::inject(TouchPhase::Began, 100, 100);
    for (int i = 1; i <= 10; ++i) {
      rt().advance(16);
      touch::inject(TouchPhase::Moved, 100, 100 + 20 * i);
      lowest = std::min(lowest, list->scrollY());
    }
    if (bounce) {
      EXPECT_LT(lowest, -20);
      EXPECT_GT(lowest, -190);  // less than the finger's 190 past the slop
    } else {
      EXPECT_EQ(lowest, 0);
    }
    touch::inject(TouchPhase::Ended, 100, 300);
    rt().advance(1500);
    EXPECT_EQ(list->scrollY(), 0);
    EXPECT_FALSE(list->isMoving());
    // A hard flick at the bottom end: past it and back when bouncing.
    list->scrollToBottom(0);
    const double bottom = list->maxScrollY();
    double highest = bottom;
    flick(100, 400, 300);
    for (int f = 0; list->isMoving() && f < 60 * 10; ++f) {
      rt().advanceFrames(1);
      highest = std::max(highest, list->scrollY());
    }
    EXPECT_EQ(list->scrollY(), bottom);
    if (bounce)
      EXPECT_GT(highest, bottom + 5);
    else
      EXPECT_EQ(highest, bottom);
  }
}

TEST_F(TableTest, RowTouchesReportBeganMovedEndedAsTheListSeesThem) {
  makeList(30);
  struct Case {
    const char* what;
    double dx, dy;
    std::vector<std::string> expected;
  } cases[] = {
      {"sideways drag", -30, 0, {"began 2", "began 2", "began 2", "began 2", "ended 2"}},
      {"small drag down", 0, 9, {"began 2", "began 2", "began 2", "began 2", "ended 2"}},
      {"scroll", 0, -60, {"began 2", "moved 2"}},
      {"slow scroll down", 0, 30, {"began 2", "began 2", "moved 2"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    list->scrollToTop(0);
    reports.clear();
    // Row 2, left of its button.
    touch::drag(100, 2 * kRow + 20, 100 + c.dx, 2 * kRow + 20 + c.dy, 3, 16);
    EXPECT_EQ(reports, c.expected);
    rt().advance(2000);
  }
  reports.clear();
  touch::tap(100, 5 * kRow + 1);
  EXPECT_EQ(reports, (std::vector<std::string>{"began 5", "ended 5"}));
}

TEST_F(TableTest, ATouchAControlInTheRowHandledIsNoRowTouchOneItLetPassIsBoth) {
  makeList(30);
  // On row 1, beside the title: a control that presses on touch-down and
  // lets the touch go on (as the app's buttons do).
  Log passLog;
  Rect* pass = display::newRect(list->row(1)->view(), 150, 5, 60, 30);
  pass->addEventListener("touch", [&](Event& e) {
    passLog.push_back(phaseName(e.touch->phase));
    if (e.touch->phase == TouchPhase::Began) touch::setFocus(e.target, e.touch->id);
    if (e.touch->phase == TouchPhase::Ended) touch::setFocus(nullptr, e.touch->id);
    return false;
  });
  struct Case {
    const char* what;
    double x, y;
    std::vector<std::string> rowReports;
    int buttonTaps;
    Log passLog;
  } cases[] = {
      {"on the row's button, which takes the touch", 270, 2 * kRow + 20, {}, 1, {}},
      {"beside it", 100, 2 * kRow + 20, {"began 2", "began 2", "ended 2"}, 0, {}},
      {"on the control that lets it pass", 180, kRow + 20, {"began 1", "began 1", "ended 1"}, 0,
       {"began", "moved", "ended"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    passLog.clear();
    buttonTaps = 0;
    touch::drag(c.x, c.y, c.x + 3, c.y + 2, 1, 16);
    EXPECT_EQ(reports, c.rowReports);
    EXPECT_EQ(buttonTaps, c.buttonTaps);
    EXPECT_EQ(passLog, c.passLog);
  }
  // A drag from the button still scrolls the list.
  reports.clear();
  touch::drag(270, 5 * kRow + 20, 270, 3 * kRow, 4, 16);
  rt().advance(2000);
  EXPECT_GT(list->scrollY(), 50);
  EXPECT_EQ(buttonCancels, 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(TableTest, ADragStartedOnARowsButtonTakesTheTouchAndCancelsThePress) {
  makeList(30);
  // A short press on the button is the button's.
  touch::drag(270, 3 * kRow + 20, 272, 3 * kRow + 24, 2, 16);
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(buttonCancels, 0);
  EXPECT_EQ(list->scrollY(), 0);
  // A drag: after a small movement the list takes it; the button is told.
  touch::inject(TouchPhase::Began, 270, 3 * kRow + 20);
  EXPECT_NE(pressed, 0);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 270, 3 * kRow + 14);
  EXPECT_NE(pressed, 0);  // still within the slop
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 270, 3 * kRow);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(buttonCancels, 1);
  EXPECT_EQ(touch::focus(0), list);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 270, 3 * kRow - 50);
  EXPECT_NEAR(list->scrollY(), 50, 1e-9);
  rt().advance(300);
  touch::inject(TouchPhase::Ended, 270, 3 * kRow - 50);
  EXPECT_EQ(buttonTaps, 1);  // the release was not the button's
  EXPECT_EQ(buttonCancels, 1);
}

TEST_F(TableTest, RowsComeAndGoWhileTheListGlides) {
  makeList(1000);
  flick(100, 400, 300);
  rt().advanceFrames(10);
  ASSERT_TRUE(list->isMoving());
  // Delete a row in view, rows above the view and insert some above and in view.
  std::vector<TableRow*> inView;
  for (TableRow* r : list->drawnRows())
    if (r->y + r->height > list->scrollY() && r->y < list->scrollY() + kH) inView.push_back(r);
  ASSERT_GT(inView.size(), 3u);
  const int goneId = inView[2]->id;
  const int topId = inView[0]->id;
  const double topScreenY = list->rowById(topId)->y - list->scrollY();
  ASSERT_TRUE(list->deleteRow(inView[2]->index));
  EXPECT_EQ(list->rowById(goneId), nullptr);
  ASSERT_TRUE(list->deleteRow(0));
  list->insertRow(RowOptions{}, 0);
  list->insertRow(RowOptions{}, 3);
  // What the player looks at stays put although rows above it changed.
  EXPECT_NEAR(list->rowById(topId)->y - list->scrollY(), topScreenY, 1e-9);
  EXPECT_EQ(list->numRows(), 1000);
  for (int i = 0; i < list->numRows(); ++i) EXPECT_EQ(list->row(i)->index, i);
  expectOnlyVisibleRowsDrawn();
  const int inViewIndex = list->rowById(topId)->index + 2;
  RowOptions fresh;
  fresh.params = {{"fresh", true}};
  const int freshId = list->insertRow(fresh, inViewIndex);
  ASSERT_NE(list->rowById(freshId)->view(), nullptr);  // drawn at once, in view
  EXPECT_EQ(list->rowById(freshId)->params()["fresh"], true);
  expectOnlyVisibleRowsDrawn();
  for (int f = 0; list->isMoving() && f < 60 * 10; f += 5) {
    rt().advanceFrames(5);
    expectOnlyVisibleRowsDrawn();
  }
  EXPECT_FALSE(list->isMoving());
  // Everything goes; the list is empty and at the top, and fills again.
  list->deleteAllRows();
  EXPECT_EQ(list->numRows(), 0);
  EXPECT_EQ(list->scrollY(), 0);
  EXPECT_EQ(countObjects(list), 3);
  for (int i = 0; i < 5; ++i) list->insertRow(RowOptions{});
  EXPECT_EQ(list->drawnRows().size(), 5u);
  EXPECT_GT(list->row(0)->id, 1000);  // ids are never given twice
  // A row that does not exist is a caller's mistake, and so is changing the
  // rows while one is being drawn.
  std::vector<std::string> misuses;
  debug::setMisuseHandler([&](const std::string& w) { misuses.push_back(w); });
  EXPECT_FALSE(list->deleteRow(5));
  list->scrollToIndex(-1);
  EXPECT_EQ(misuses.size(), 2u);
  TableViewOptions o;
  o.onRowRender = [](TableView& v, TableRow&) { v.deleteRow(0); };
  TableView* bad = newTableView(nullptr, o);
  bad->insertRow(RowOptions{});
  debug::setMisuseHandler(nullptr);
  EXPECT_EQ(misuses.size(), 3u);
  EXPECT_EQ(bad->numRows(), 1);
}

TEST_F(TableTest, ATouchOnAGlidingListStopsItAndTouchesNoRow) {
  makeList(500);
  flick(100, 400, 300);
  rt().advanceFrames(5);
  ASSERT_TRUE(list->isMoving());
  reports.clear();
  touch::tap(100, 200);
  const double y = list->scrollY();
  rt().advance(500);
  EXPECT_EQ(list->scrollY(), y);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(buttonTaps, 0);
}

TEST_F(PlatformTest, ScrollViewScrollsWhatIsPutIntoIt) {
  ScrollViewOptions o;
  o.width = 300;
  o.height = 200;
  o.top = 50;
  o.bounce = false;
  std::vector<ScrollEvent::Phase> phases;
  o.listener = [&](const ScrollEvent& e) { phases.push_back(e.phase); };
  ScrollView* v = newScrollView(nullptr, o);
  for (int i = 0; i < 10; ++i) display::newRect(v->content(), 0, i * 60, 300, 50);
  EXPECT_EQ(v->contentHeight(), 590);
  EXPECT_EQ(v->maxScrollY(), 390);
  touch::drag(150, 220, 150, 80, 7, 16);
  EXPECT_NEAR(v->scrollY(), 140 - ScrollView::kDragSlop - 10, 10);
  EXPECT_EQ(phases.front(), ScrollEvent::Phase::Began);
  rt().advance(3000);
  EXPECT_EQ(phases.back(), ScrollEvent::Phase::Ended);
  // What is clipped away takes no touch.
  EXPECT_TRUE(touch::hitTest(150, 30).empty());
  v->scrollToY(1e6);
  EXPECT_EQ(v->scrollY(), 390);
  EXPECT_EQ(v->content()->y, -390);
}

// Rows changing above the view while a finger drags: the content under the
// finger stays under it.
TEST_F(TableTest, RowsChangingAboveTheViewDoNotJumpADrag) {
  makeList(200);
  list->scrollToY(2000);
  touch::inject(TouchPhase::Began, 100, 300);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 100, 280);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 100, 260);
  ASSERT_TRUE(list->isDragging());
  const int id = list->drawnRows()[4]->id;
  const double screenY = list->rowById(id)->y - list->scrollY();
  list->deleteRow(0);
  list->insertRow(RowOptions{}, 0);
  list->insertRow(RowOptions{}, 0);
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 100, 250);
  EXPECT_NEAR(list->rowById(id)->y - list->scrollY(), screenY - 10, 1e-9);
  touch::inject(TouchPhase::Ended, 100, 250);
}
