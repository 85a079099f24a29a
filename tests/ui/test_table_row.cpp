// The lobby list's row gestures: tap, hold, swipe to the left, the delete
// area closing again, and rows that go away while their timer or slide runs.
#include <cmath>

#include "modules/TableRow.h"
#include "platform/scroll_view.h"
#include "platform/transition.h"
#include "lists_fixture.h"

using namespace platform;
using vantor::RowRef;
using vantor::TableRowModule;
using vantor::uitest::near;

namespace {
constexpr double kRowH = 76, kTop = 80, kW = 320;
}

class LobbyRowsTest : public vantor::uitest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    TableViewOptions o;
    o.top = kTop;
    o.width = kW;
    o.height = 400;
    o.bounce = false;
    o.hideBackground = true;
    o.onRowRender = [](TableView&, TableRow& r) { drawRow(r); };
    o.onRowTouch = [](TableView& l, RowTouchEvent& e) { vantor::TableRow.tableViewListener(l, e); };
    list = newTableView(nullptr, o);
    // Four tourneys, then the bottom margin row (no tourney).
    for (int i = 1; i <= 5; ++i) {
      RowOptions r;
      r.height = kRowH;
      if (i < 5) {
        r.params = {{"tourneyID", "t" + std::to_string(i)}};
        knownTourney("t" + std::to_string(i));
      }
      list->insertRow(r);
    }
  }

  // As the lobby draws a row: its content in "movable", the title in "txt",
  // the delete area with its mark just beyond the right edge.
  static void drawRow(TableRow& r) {
    Group* movable = display::newGroup(r.view());
    movable->name = "movable";
    Group* txt = display::newGroup(movable);
    txt->name = "txt";
    Text* title = display::newText(txt, "ROW " + std::to_string(r.index), 80, 10, "font", 30);
    title->name = "title";
    title->setFillColor(1, 1, 1);
    title->props["defColor"] = {1, 1, 1};
    title->props["overColor"] = {1, 0, 0};
    // The picture handles its own taps (the statistics popup).
    Rect* pic = display::newRect(movable, 24, 14, 48, 48);
    pic->name = "pic";
    pic->addEventListener("touch", [] { return true; });
    Rect* area = display::newRect(movable, kW, 0, TableRowModule::deleteWidth(), kRowH - 2);
    area->name = "deleteArea";
    area->setFillColor(0, 0, 0);
    Rect* mark = display::newRect(movable, kW + 12, 25, 26, 26);
    mark->name = "deleteX";
  }

  TableRow* row(int index) { return list->row(index); }
  Group* movable(int index) {
    TableRow* r = row(index);
    return r ? dynamic_cast<Group*>(display::findByName(r->view(), "movable")) : nullptr;
  }
  double movableX(int index) { return movable(index) ? movable(index)->x : NAN; }
  Text* title(int index) { return dynamic_cast<Text*>(display::findByName(row(index)->view(), "title")); }
  DisplayObject* mark(int index) { return display::findByName(row(index)->view(), "deleteX"); }
  // A point on a row, left of its content's right edge.
  double rowY(int index) { return kTop + index * kRowH + kRowH / 2; }
  bool standsAside(int index) { return TableRowModule::showingDelete(*row(index)); }
  RowRef ref(int index) { return RowRef(*list, *row(index)); }

  // A finger that moves to the left by each of `lefts` in turn, 16 ms apart.
  void dragLeft(int index, std::initializer_list<double> lefts, bool lift = true) {
    const double y = rowY(index), x0 = 200;
    touch::inject(TouchPhase::Began, x0, y);
    for (double d : lefts) {
      rt().advance(16);
      touch::inject(TouchPhase::Moved, x0 - d, y);
    }
    rt().advance(16);
    if (lift) touch::inject(TouchPhase::Ended, x0 - *(lefts.end() - 1), y);
  }
  // Settles every slide, bounce and timer.
  void settle() { rt().advance(5000); }

  TableView* list = nullptr;
};

TEST_F(LobbyRowsTest, AQuickStillTouchOpensTheTourneyAndNothingElseDoes) {
  struct Case {
    const char* what;
    int row;
    double x, holdMs, dx, dy;
    bool opens;
  } cases[] = {
      {"500 ms, 9 away", 1, 150, 500, 9, -9, true},
      {"at once", 0, 150, 0, 0, 0, true},
      {"10 away sideways", 1, 150, 100, -10, 0, false},
      {"10 away down", 1, 150, 100, 0, 10, false},
      {"held 995 ms", 2, 150, 995, 0, 0, false},
      {"the bottom margin row", 4, 150, 100, 0, 0, false},
      {"on the row's picture", 3, 40, 100, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    const double y = rowY(c.row);
    touch::inject(TouchPhase::Began, c.x, y);
    // Pressed colour while the row is touched; the picture's touch is no row's.
    const vantor::uitest::Rgb pressed{255, 0, 0}, normal{255, 255, 255};
    EXPECT_TRUE(near(title(c.row)->fill.color, c.x == 150 ? pressed : normal));
    rt().advance(c.holdMs);
    if (c.dx || c.dy) touch::inject(TouchPhase::Moved, c.x + c.dx, y + c.dy);
    touch::inject(TouchPhase::Ended, c.x + c.dx, y + c.dy);
    EXPECT_TRUE(near(title(c.row)->fill.color, {255, 255, 255})) << "default colour after release";
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{"t" + std::to_string(c.row + 1)} : std::vector<std::string>{});
    EXPECT_FALSE(TableRowModule::isSelected(*row(c.row)));
    settle();
    EXPECT_EQ(movableX(c.row), 0) << "no row slid aside";
  }
}

TEST_F(LobbyRowsTest, HoldingARowStillForOneSecondSlidesItAsideUntilThreeSecondsAfterTheRelease) {
  touch::inject(TouchPhase::Began, 150, rowY(1));
  rt().advance(999);
  EXPECT_EQ(movableX(1), 0);
  rt().advance(1);
  EXPECT_TRUE(standsAside(1));
  EXPECT_EQ(vantor::TableRow.delete_.rowShowing, ref(1));
  rt().advance(300);
  EXPECT_LT(movableX(1), -40);  // out-expo: most of the way at half time
  rt().advance(300);
  EXPECT_EQ(movableX(1), -50);
  rt().advance(36);
  EXPECT_GT(mark(1)->xScale, 1.0) << "the mark bounces at the end of the slide";
  rt().advance(1000);
  touch::inject(TouchPhase::Ended, 150, rowY(1));
  EXPECT_TRUE(opened.empty()) << "a hold is no tap";
  // The 3 s count again from the release.
  rt().advance(2990);
  EXPECT_EQ(movableX(1), -50);
  rt().advance(10);
  EXPECT_FALSE(standsAside(1));
  EXPECT_FALSE(vantor::TableRow.delete_.rowShowing);
  rt().advance(700);
  EXPECT_EQ(movableX(1), 0);
  // A scroll of the list cancels the hold.
  touch::drag(150, rowY(2), 150, rowY(2) - 60, 4, 16);
  rt().advance(1500);
  EXPECT_EQ(movableX(2), 0);
}

TEST_F(LobbyRowsTest, ASwipeToTheLeftFollowsTheFingerUpToTheDeleteAreaAndASwipeBackClosesIt) {
  struct Step {
    double left, x;
  };
  // Nothing moves until 10; then the row follows up to 50 and stops there.
  dragLeft(1, {5, 10}, false);
  EXPECT_EQ(movableX(1), 0);
  const Step steps[] = {{11, -11}, {30, -30}, {49, -49}, {60, -50}, {120, -50}};
  const double y = rowY(1);
  for (const auto& s : steps) {
    touch::inject(TouchPhase::Moved, 200 - s.left, y);
    EXPECT_EQ(movableX(1), s.x) << "at " << s.left << " to the left";
    rt().advance(16);
  }
  EXPECT_GT(mark(1)->xScale, 1.0) << "one bounce at the stop";
  rt().advance(2000);
  EXPECT_EQ(mark(1)->xScale, 1.0);
  touch::inject(TouchPhase::Moved, 200 - 120, y);  // still beyond 50: no second bounce
  rt().advance(16);
  EXPECT_EQ(mark(1)->xScale, 1.0);
  touch::inject(TouchPhase::Ended, 200 - 120, y);
  EXPECT_TRUE(standsAside(1));
  EXPECT_TRUE(opened.empty());

  // A drag to the right of more than 20 on it closes it; 20 does not.
  dragLeft(1, {-20});
  EXPECT_TRUE(standsAside(1));
  dragLeft(1, {-21});
  EXPECT_FALSE(standsAside(1));
  rt().advance(700);
  EXPECT_EQ(movableX(1), 0);

  // Released at 30: springs back.
  dragLeft(2, {15, 30});
  EXPECT_FALSE(standsAside(2));
  rt().advance(700);
  EXPECT_EQ(movableX(2), 0);
  // Swiped out, then cut short by a scroll of the list: springs back too.
  touch::inject(TouchPhase::Began, 200, rowY(2));
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 170, rowY(2));
  rt().advance(16);
  touch::inject(TouchPhase::Moved, 170, rowY(2) - 40);
  rt().advance(16);
  touch::inject(TouchPhase::Ended, 170, rowY(2) - 40);
  rt().advance(2000);
  EXPECT_EQ(movableX(2), 0);
}

TEST_F(LobbyRowsTest, TouchingAnotherRowClosesTheOneAsideAndATapOnItClosesItAndOpens) {
  dragLeft(0, {20, 60});
  ASSERT_TRUE(standsAside(0));
  touch::inject(TouchPhase::Began, 150, rowY(2));
  EXPECT_FALSE(standsAside(0));
  EXPECT_FALSE(vantor::TableRow.delete_.rowShowing);
  touch::inject(TouchPhase::Ended, 150, rowY(2));
  EXPECT_EQ(opened, std::vector<std::string>{"t3"});
  rt().advance(700);
  EXPECT_EQ(movableX(0), 0);

  dragLeft(1, {20, 60});
  ASSERT_TRUE(standsAside(1));
  opened.clear();
  touch::tap(100, rowY(1));
  EXPECT_EQ(opened, std::vector<std::string>{"t2"});
  EXPECT_FALSE(standsAside(1));
  rt().advance(700);
  EXPECT_EQ(movableX(1), 0);
}

TEST_F(LobbyRowsTest, ARowDeletedOrDrawnAnewWhileItsTimerOrSlideRunsIsLeftAlone) {
  // Held, then deleted before the hold fires: the row that takes its place
  // does not slide.
  touch::inject(TouchPhase::Began, 150, rowY(1));
  rt().advance(500);
  list->deleteRow(1);
  rt().advance(600);
  EXPECT_EQ(movableX(1), 0);
  EXPECT_FALSE(standsAside(1));
  touch::inject(TouchPhase::Ended, 150, rowY(1));
  EXPECT_TRUE(opened.empty());
  settle();
  // Held, then drawn anew before the hold fires: the new drawing stays.
  touch::inject(TouchPhase::Began, 150, rowY(1));
  rt().advance(500);
  list->reloadData();
  rt().advance(600);
  EXPECT_EQ(movableX(1), 0);
  EXPECT_FALSE(standsAside(1));
  touch::inject(TouchPhase::Ended, 150, rowY(1));
  EXPECT_TRUE(opened.empty());
  settle();

  // Standing aside, then deleted: its auto-close finds nothing to close.
  dragLeft(1, {20, 60});
  ASSERT_TRUE(standsAside(1));
  list->deleteRow(1);
  rt().advance(3000);
  EXPECT_FALSE(vantor::TableRow.delete_.rowShowing);
  EXPECT_EQ(movableX(1), 0);
  EXPECT_FALSE(standsAside(1));

  // Closing by itself, then drawn anew in the middle of its slide back: the
  // new drawing stands at rest and stays there.
  dragLeft(0, {20, 60});
  rt().advance(3000 + 300);
  ASSERT_NE(movableX(0), 0);
  Group* old = movable(0);
  list->reloadData();
  ASSERT_NE(movable(0), old);
  EXPECT_EQ(movableX(0), 0);
  rt().advance(1000);
  EXPECT_EQ(movableX(0), 0);
  EXPECT_FALSE(standsAside(0));
  // And resetting a row no longer drawn does no harm.
  RowRef gone = ref(2);
  list->deleteRow(2);
  vantor::TableRow.resetRow(gone);
  EXPECT_FALSE(gone);
}
