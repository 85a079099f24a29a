// The back swipe and the app's scene change, on the manual clock.
#include "backswipelib.h"
#include "frame_fixture.h"

namespace vantor::test {
namespace {

using platform::Group;
using platform::TouchPhase;
using platform::Value;
using Log = std::vector<std::string>;

constexpr double W = 320;
const char* kMain = "scenes.scene_main";
const char* kTable = "scenes.scene_gameView";
const char* kShop = "scenes.scene_shop";
const char* kPopup = "scenes.scene_popup";

class BackSwipeTest : public FrameTest {
 public:
  void SetUp() override {
    FrameTest::SetUp();
    for (const char* n : {kMain, kTable, kShop, kPopup}) add(n);
    backswipelib.load();
  }
  void add(const std::string& name) {
    rt().scenes().registerScene(name, [this, name] {
      auto s = std::make_unique<platform::FunctionScene>();
      s->onCreate = [this, name](platform::Scene& sc, platform::SceneEvent&) {
        auto* bg = platform::display::newRect(sc.view(), 0, 0, W, 480);
        bg->name = "bg";
        bg->addEventListener("tap", [this, name](platform::Event&) {
          taps.push_back(name);
          return true;
        });
      };
      s->events.addEventListener("swipe", [this](platform::Event& e) {
        swipes.push_back(platform::getString(e.data, "phase"));
        return false;
      });
      return s;
    });
  }
  Value forward(bool backSwipe = false) {
    Value o{{"effect", "iosSlideLeft"}, {"time", 220}};
    if (backSwipe) o["isBackSwipe"] = true;
    return o;
  }
  Value back() { return Value{{"effect", "iosSlideRight"}, {"time", 220}}; }
  // The lobby, then the table screen entered with the back swipe.
  void openTable() {
    backswipelib.changeScene(kMain);
    backswipelib.changeScene(kTable, forward(true));
    rt().advance(220);
    swipes.clear();
  }
  Group* view(const char* name) { return rt().scenes().getScene(name)->view(); }
  // A touch that starts at x0 and arms on its first move (to x0 + 10):
  // the table's view then follows by `by` from there.
  void grab(double x0 = 4) {
    platform::touch::inject(TouchPhase::Began, x0, 200);
    platform::touch::inject(TouchPhase::Moved, x0 + 10, 200);
    armedAt = x0 + 10;
  }
  void moveBy(double by) { platform::touch::inject(TouchPhase::Moved, armedAt + by, 200); }
  void releaseAt(double by) { platform::touch::inject(TouchPhase::Ended, armedAt + by, 200); }

  Log swipes, taps;
  double armedAt = 0;
};

// More than 5 units to the right arms; the control that had the touch
// below the zone is told it lost it.
TEST_F(BackSwipeTest, ArmsPastFiveUnitsAndTakesTheTouchFromTheControlBelow) {
  struct Case {
    double dx;
    Log swipes;
    Log button;
  };
  const std::vector<Case> cases = {
      {5, {}, {"began", "moved", "ended"}},
      {6, {"activated", "began"}, {"began", "cancelled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    SetUp();
    openTable();
    Log button;
    auto* b = platform::display::newRect(view(kTable), 0, 150, 100, 100);
    b->addEventListener("touch", [&](platform::Event& e) {
      button.push_back(platform::phaseName(e.touch->phase));
      if (e.touch->phase == TouchPhase::Began) platform::touch::setFocus(b, e.touch->id);
      return true;
    });
    platform::touch::inject(TouchPhase::Began, 3, 200);
    platform::touch::inject(TouchPhase::Moved, 3 + c.dx, 200);
    EXPECT_EQ(swipes, c.swipes);
    platform::touch::inject(TouchPhase::Ended, 3 + c.dx, 200);
    EXPECT_EQ(button, c.button);
    EXPECT_EQ(view(kTable)->x, 0);
  }
}

TEST_F(BackSwipeTest, ATapInTheZoneReachesTheSceneBelow) {
  openTable();
  ASSERT_TRUE(backswipelib.zone()->isVisible);
  EXPECT_TRUE(platform::touch::tap(10, 300));
  EXPECT_EQ(taps, Log{kTable});
  EXPECT_TRUE(swipes.empty());
}

TEST_F(BackSwipeTest, TheTableFollowsTheFingerNeverLeftOfZeroWithTheLobbyAtAThirdOfItsWay) {
  openTable();
  grab();
  EXPECT_EQ(swipes, (Log{"activated", "began"}));
  EXPECT_TRUE(view(kMain)->isVisible);
  moveBy(0.5 * W);
  EXPECT_EQ(view(kTable)->x, 160);
  EXPECT_NEAR(view(kMain)->x, -0.15 * W, 1e-9);
  moveBy(-40);  // left past the start
  EXPECT_EQ(view(kTable)->x, 0);
  EXPECT_NEAR(view(kMain)->x, -0.3 * W, 1e-9);
  moveBy(30);  // from where the finger is now
  EXPECT_EQ(view(kTable)->x, 70);
  EXPECT_EQ(swipes, (Log{"activated", "began", "moved", "moved", "moved"}));
  // The lobby is drawn directly under the table.
  EXPECT_EQ(rt().scenes().sceneViews(), (std::vector<Group*>{view(kMain), view(kTable)}));
}

TEST_F(BackSwipeTest, AReleaseShortOfFourTenthsBouncesBackThenCancelsElseEndsAtOnce) {
  struct Case {
    const char* name;
    double by;
    bool platformCancels;  // the window lost the mouse
    Log atRelease, after300;
    double tableAtEnd;
  };
  const std::vector<Case> cases = {
      {"0.39 W", 0.39 * W, false, {}, {"cancelled"}, 0},
      {"0.4 W", 0.4 * W, false, {"ended"}, {"ended"}, 0.4 * W},
      {"cut off by the platform", 0.2 * W, true, {}, {"cancelled"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    openTable();
    grab();
    moveBy(c.by);
    swipes.clear();
    if (c.platformCancels) platform::touch::cancel(0);
    else releaseAt(c.by);
    EXPECT_EQ(swipes, c.atRelease);
    rt().advance(299);
    EXPECT_EQ(swipes, c.atRelease);
    rt().advance(1);
    EXPECT_EQ(swipes, c.after300);
    EXPECT_NEAR(view(kTable)->x, c.tableAtEnd, 1e-9);
    // Disarmed: a later move of nothing new arms nothing.
    swipes.clear();
    platform::touch::inject(TouchPhase::Moved, 200, 200);
    EXPECT_TRUE(swipes.empty());
  }
}

TEST_F(BackSwipeTest, OnlyAChangeWithIsBackSwipeOntoAnotherSceneTurnsTheSwipeOn) {
  backswipelib.changeScene(kMain, forward(true));
  EXPECT_FALSE(backswipelib.backSwipeActive());  // the first scene of the run
  EXPECT_FALSE(backswipelib.zone()->isVisible);
  backswipelib.changeScene(kTable, forward(true));
  EXPECT_TRUE(backswipelib.backSwipeActive());
  EXPECT_TRUE(backswipelib.zone()->isVisible);
  rt().advance(220);
  backswipelib.changeScene(kShop, forward());
  EXPECT_FALSE(backswipelib.backSwipeActive());
  rt().advance(220);
  grab();
  moveBy(100);
  releaseAt(100);
  EXPECT_TRUE(swipes.empty());
  EXPECT_EQ(view(kShop)->x, 0);
  EXPECT_FALSE(backswipelib.changeScene("scenes.scene_none", forward(true)));
}

// Back to the lobby after a cancelled swipe goes on from where the lobby was
// left; that start serves the one back change, never a later change.
TEST_F(BackSwipeTest, TheBackChangeAfterACancelledSwipeStartsWhereTheLobbyWasLeftOnce) {
  openTable();
  rt().scenes().setPreviousName(kMain);
  grab();
  moveBy(100);
  releaseAt(100);
  rt().advance(300);
  const double left = -0.3 * W + 0.3 * 100;
  EXPECT_NEAR(view(kMain)->x, left, 1e-9);
  backswipelib.changeScene(kMain, back());
  EXPECT_NEAR(view(kMain)->x, left, 1e-9);
  EXPECT_EQ(view(kTable)->x, 0);
  rt().advance(110);
  EXPECT_GT(view(kMain)->x, left);
  rt().advance(110);
  EXPECT_EQ(view(kMain)->x, 0);
  // Forward again, then back without a swipe: the slides' own starts.
  backswipelib.changeScene(kTable, forward(true));
  EXPECT_EQ(view(kTable)->x, W);
  rt().advance(220);
  backswipelib.changeScene(kMain, back());
  EXPECT_NEAR(view(kMain)->x, -0.3 * W, 1e-9);
  rt().advance(220);

  // A cancelled swipe followed by a forward change: that change and the
  // back ones after it start from their own places.
  backswipelib.changeScene(kTable, forward(true));
  rt().advance(220);
  grab();
  moveBy(60);
  releaseAt(60);
  rt().advance(300);
  backswipelib.changeScene(kShop, forward());
  EXPECT_EQ(view(kShop)->x, W);
  EXPECT_EQ(view(kTable)->x, 0);
  rt().advance(220);
  backswipelib.changeScene(kTable, back());
  rt().advance(220);
  rt().scenes().setPreviousName(kMain);
  backswipelib.changeScene(kMain, back());
  EXPECT_NEAR(view(kMain)->x, -0.3 * W, 1e-9);
}

TEST_F(BackSwipeTest, AnEndedSwipeLeavesBothViewsAndTheBackChangeSlidesOnFromThere) {
  openTable();
  grab();
  moveBy(200);
  releaseAt(200);
  EXPECT_EQ(swipes.back(), "ended");
  rt().advance(500);
  EXPECT_EQ(view(kTable)->x, 200);
  const double lobby = -0.3 * W + 0.3 * 200;
  EXPECT_NEAR(view(kMain)->x, lobby, 1e-9);
  // What the table screen does on "ended".
  backswipelib.changeScene(kMain, back());
  EXPECT_NEAR(view(kMain)->x, lobby, 1e-9);
  EXPECT_EQ(view(kTable)->x, 200);
  rt().advance(220);
  EXPECT_EQ(rt().scenes().currentName(), kMain);
  EXPECT_EQ(view(kMain)->x, 0);
  EXPECT_FALSE(backswipelib.backSwipeActive());
}

// The table screen names the lobby as its previous scene whatever came
// before it: the swipe uncovers the lobby, and the getters follow.
TEST_F(BackSwipeTest, TheSwipeUncoversTheSceneNamedPrevious) {
  backswipelib.changeScene(kMain);
  backswipelib.changeScene(kShop, forward());
  rt().advance(220);
  backswipelib.changeScene(kTable, forward(true));
  rt().advance(220);
  EXPECT_EQ(backswipelib.getPreviousScene()->sceneName(), kShop);
  backswipelib.setPreviousScene(kMain);
  EXPECT_EQ(backswipelib.getPreviousScene()->sceneName(), kMain);
  EXPECT_EQ(backswipelib.getCurrentScene()->sceneName(), kTable);
  EXPECT_EQ(backswipelib.getOverlayScene(), nullptr);
  grab();
  moveBy(100);
  EXPECT_TRUE(view(kMain)->isVisible);
  EXPECT_NEAR(view(kMain)->x, -0.3 * W + 30, 1e-9);
  EXPECT_FALSE(view(kShop)->isVisible);
  EXPECT_EQ(view(kShop)->x, 0);
  releaseAt(100);
}

// A popup over the table screen: the drag still arms and moves the views,
// and the popup stays drawn above them.
TEST_F(BackSwipeTest, ADragUnderAVisiblePopupArmsAndThePopupStaysOnTop) {
  openTable();
  platform::SceneOptions modal;
  modal.isModal = true;
  rt().scenes().showOverlay(kPopup, modal);
  grab();
  moveBy(50);
  EXPECT_EQ(swipes, (Log{"activated", "began", "moved"}));
  EXPECT_EQ(view(kTable)->x, 50);
  EXPECT_EQ(rt().scenes().sceneViews(), (std::vector<Group*>{view(kMain), view(kTable), view(kPopup)}));
  releaseAt(50);
}

}  // namespace
}  // namespace vantor::test
