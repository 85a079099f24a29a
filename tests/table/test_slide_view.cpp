// The table pager through touches on the manual clock: where a release
// settles, the edges, the events and taking slides out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/css.h"
#include "modules/table/SlideView.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

using platform::TouchPhase;
using platform::touch::inject;

struct SlideViewTest : TableTest {
  std::unique_ptr<SlideView> pager;
  std::vector<std::string> events;  // "will 2", "enter 2"
  void SetUp() override { build(4); }
  void build(int tables) {
    pager = std::make_unique<SlideView>();
    for (int id = 0; id <= tables; ++id) {
      platform::Group* s = platform::display::newGroup(nullptr);
      s->name = "slide" + std::to_string(id);
      platform::display::newRect(s, 0, 0, css.W, css.H);
      pager->add(s, id);
    }
    pager->setMaxPaging(tables);
    for (const char* name : {"willEnterSlide", "enterSlide"})
      pager->getGroup()->addEventListener(name, [this, name](platform::Event& e) {
        events.push_back(std::string(name[0] == 'w' ? "will " : "enter ") + std::to_string(e["slide"].get<int>()));
      });
  }
  int page() const { return pager->currentSlideNumber().first; }
  double x() const { return pager->getGroup()->x; }
  // A drag over `ms` in four steps, then the release.
  void drag(double x0, double x1, double ms) { platform::touch::drag(x0, 200, x1, 200, 4, ms / 5); }
};

TEST_F(SlideViewTest, ReleaseSettlesOnAFlickOrADragPastTheMiddle) {
  struct Case {
    int fromPage;
    double x0, x1, ms;
    int page;
  } cases[] = {
      {1, 200, 167, 200, 2},   // quick flick of a tenth of the width: next
      {1, 200, 170, 200, 1},   // quick but short: stays
      {1, 100, 200, 200, 0},   // quick flick right: the page before
      {1, 250, 100, 800, 1},   // slow, less than half: back
      {1, 250, 80, 800, 2},    // slow, past the middle: next
      {0, 100, 300, 100, 0},   // right on the summary: never turns
      {4, 300, 40, 100, 4},    // left on the last table: never turns
      {1, 10, 200, 100, 1},    // began in the back-swipe zone: not armed
  };
  for (const auto& c : cases) {
    pager->gotoSlide(c.fromPage + 1, "snap");
    drag(c.x0, c.x1, c.ms);
    run(1000);
    EXPECT_EQ(page(), c.page) << c.x0 << "->" << c.x1 << " in " << c.ms;
    EXPECT_DOUBLE_EQ(x(), -c.page * css.W) << c.x0 << "->" << c.x1;
  }
}

TEST_F(SlideViewTest, DragAtAnEdgeMovesAtAThirdOfTheFinger) {
  inject(TouchPhase::Began, 100, 200);
  inject(TouchPhase::Moved, 200, 200);
  EXPECT_DOUBLE_EQ(x(), 30);
  // Pulled back left past where it began, released right of the start.
  inject(TouchPhase::Moved, 90, 200);
  inject(TouchPhase::Moved, 130, 200);
  inject(TouchPhase::Ended, 130, 200);
  run(1000);
  EXPECT_EQ(page(), 0);
  EXPECT_DOUBLE_EQ(x(), 0);
}

TEST_F(SlideViewTest, MovesTakeAQuarterSecondPerWidthAndReportArrivalOnce) {
  pager->gotoSlide(4);
  EXPECT_EQ(events, (std::vector<std::string>{"will 3"}));
  run(749);
  EXPECT_GT(x(), -3 * css.W);
  EXPECT_EQ(events.size(), 1u);
  run(1);
  EXPECT_DOUBLE_EQ(x(), -3 * css.W);
  EXPECT_EQ(events.back(), "enter 3");
  // Back to the same slide: willEnterSlide again, no second arrival.
  pager->gotoSlide(4);
  run(10);
  EXPECT_EQ(events, (std::vector<std::string>{"will 3", "enter 3", "will 3"}));
  // A snap sends nothing and leaves the focus, so the next arrival reports.
  pager->gotoSlide(1, "snap");
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(pager->inFocus, 3);
  pager->gotoSlideID(77);  // not in the pager: the summary
  run(1000);
  EXPECT_EQ(events.back(), "enter 0");
}

TEST_F(SlideViewTest, LockIgnoresTouchesUntilTheMoveEnds) {
  pager->gotoSlide(2, "", true);
  EXPECT_FALSE(inject(TouchPhase::Began, 200, 200));
  run(300);
  EXPECT_FALSE(pager->locked());
  EXPECT_TRUE(inject(TouchPhase::Began, 200, 200));
  inject(TouchPhase::Ended, 200, 200);
}

TEST_F(SlideViewTest, HidingTheLastTableGoesToTheOneBefore) {
  pager->gotoSlide(5, "snap");
  pager->hide(4);
  pager->hide(4);   // being hidden: nothing more
  pager->hide(99);  // unknown: nothing
  run(1000);
  EXPECT_EQ(pager->hiddenSlides->numChildren(), 1);
  EXPECT_EQ(pager->lastPage(), 3);
  run(300);
  EXPECT_EQ(page(), 3);
  EXPECT_DOUBLE_EQ(x(), -3 * css.W);
  EXPECT_EQ(events.back(), "enter 3");
  pager->hide(4);  // already out
  run(3000);
  EXPECT_EQ(pager->hiddenSlides->numChildren(), 1);
  EXPECT_EQ(page(), 3);
}

TEST_F(SlideViewTest, HidingAMiddleTableSlidesTheNextOnesInThenEntersIt) {
  pager->gotoSlide(3, "snap");
  pager->hide(2);
  run(1000);
  EXPECT_EQ(events, (std::vector<std::string>{"will 3"}));
  platform::DisplayObject* next = pager->getGroup()->child(2);
  EXPECT_EQ(next->name, "slide3");
  run(1000);
  EXPECT_DOUBLE_EQ(next->x, 2 * css.W);
  run(300);
  EXPECT_EQ(events.back(), "enter 3");
  EXPECT_EQ(page(), 2);
  // Reset brings every slide back where it was added.
  pager->reset();
  ASSERT_EQ(pager->getGroup()->numChildren(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pager->getGroup()->child(i)->name, "slide" + std::to_string(i));
    EXPECT_DOUBLE_EQ(pager->getGroup()->child(i)->x, i * css.W);
    EXPECT_DOUBLE_EQ(pager->getGroup()->child(i)->y, 0);
  }
  EXPECT_EQ(pager->lastPage(), 4);
}

TEST_F(SlideViewTest, HidingTheLastReachableTableImmediatelyNeverLeavesAnEmptyPage) {
  pager->gotoSlide(5, "snap");
  pager->hide(4, true);
  EXPECT_EQ(page(), 3);
  EXPECT_DOUBLE_EQ(x(), -3 * css.W);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace vantor::tabletest
