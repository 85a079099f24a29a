// The status overlay and the wait indicator on the manual clock.
#include <cmath>
#include <functional>

#include "modules/LoadScreen.h"
#include "modules/StatusOverlay.h"
#include "platform/transition.h"
#include "frame_fixture.h"

namespace vantor::test {
namespace {

using platform::Value;
// One frame at 60 a second, about 16.67 ms; the hide-soon test works out its expected times from
// it.
constexpr double kFrame = 1000.0 / 60;

class StatusOverlayTest : public FrameTest {
 public:
  void SetUp() override {
    FrameTest::SetUp();
    // Records each "statusPopup" event with its id and time in events, which the tests below read.
    listen("statusPopup", "id");
  }
  // Advances until the overlay reads hidden; the time it did.
  double untilHidden(double limitMs) {
    // The limit counts from the current time, not from zero. When it runs out the loop simply
    // ends, so a caller has to check the returned time. Steps of 1 ms mean the result can be up to
    // 1 ms late.
    const double end = rt().now() + limitMs;
    while (StatusPopup.isVisible() && rt().now() < end) rt().advance(1);
    return rt().now();
  }
};

TEST_F(StatusOverlayTest, ShowsUpperCasedFoldsOnHideAndSaysSoOnceWhenFolded) {
  StatusPopup.update("Connecting");
  EXPECT_TRUE(StatusPopup.isVisible());
  EXPECT_TRUE(statusOverlayShown());
  EXPECT_EQ(StatusPopup.msg()->text(), "CONNECTING");
  EXPECT_EQ(StatusPopup.msg()->alpha, 1);
  EXPECT_EQ(StatusPopup.group()->parent(), &rt().stage());
  StatusPopup.hide();
  // The shown state drops at the call to hide, while the bar stays visible for the 200 ms of its
  // fold and the event waits for the end.
  EXPECT_FALSE(statusOverlayShown());
  // 199 ms and then 1 ms pin the end of the fold to exactly 200.
  rt().advance(199);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(StatusPopup.bar()->isVisible);
  rt().advance(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, "statusPopup hidden");
  EXPECT_EQ(events[0].t, 200);
  EXPECT_FALSE(StatusPopup.bar()->isVisible);
  EXPECT_EQ(StatusPopup.dimmer()->alpha, 0);
  // Shown again: the bar unfolds from the middle in 800 ms, the dimmer in 200.
  StatusPopup.update("Sync");
  EXPECT_TRUE(StatusPopup.bar()->isVisible);
  rt().advance(200);
  EXPECT_NEAR(StatusPopup.dimmer()->alpha, StatusPopupModule::kDimAlpha, 1e-9);
  // 200 of the 800 ms have passed: the dimmer is done, the bar is still unfolding.
  EXPECT_NE(StatusPopup.bar()->yScale, 1);
  rt().advance(600);
  EXPECT_EQ(StatusPopup.bar()->yScale, 1);
  // A second text while shown changes the text and unfolds nothing again.
  StatusPopup.update("50%");
  EXPECT_EQ(StatusPopup.msg()->text(), "50%");
  // Both earlier transitions have ended by now, so a count of zero right after the update proves
  // that it started no new one.
  EXPECT_EQ(platform::transition::countFor(StatusPopup.bar()), 0);
  EXPECT_EQ(platform::transition::countFor(StatusPopup.dimmer()), 0);
  rt().advance(1000);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(StatusOverlayTest, HideSoonShowsNothingHidesNextFrameAndTheEventFollows200MsLater) {
  rt().advance(5);  // between two frames
  // Starts as true so that the check below also fails if the listener is never called.
  bool shownAtEvent = true;
  platform::addEventListener("statusPopup", [&](platform::Event&) {
    shownAtEvent = statusOverlayShown();
    return false;
  });
  StatusPopup.update("sync_complete", true);
  // Counts as visible although text and spinner are fully transparent; the hide still has to run
  // for the event to be sent.
  EXPECT_TRUE(StatusPopup.isVisible());
  EXPECT_EQ(StatusPopup.msg()->alpha, 0);
  EXPECT_EQ(StatusPopup.spinner()->alpha, 0);
  const double hidden = untilHidden(100);
  // The clock stood at 5 and moves in whole milliseconds, so the frame at 16.67 is first noticed
  // at 17, inside the range 16.67 to 18.67.
  EXPECT_NEAR(hidden, kFrame + 1, 1.0);  // the frame at 16.7 ms
  rt().advance(250);
  ASSERT_EQ(events.size(), 1u);
  // Counted from the frame that hides, not from the update at 5 ms: 16.67 + 200 = 216.67.
  EXPECT_NEAR(events[0].t, kFrame + 200, 1e-6);
  EXPECT_FALSE(shownAtEvent);
  // A text shown later is seen again.
  StatusPopup.update("connecting");
  EXPECT_EQ(StatusPopup.msg()->alpha, 1);
}

TEST_F(StatusOverlayTest, UpdateDuringTheFoldKeepsItUpAndThatHideSendsNothing) {
  StatusPopup.update("connecting");
  StatusPopup.hide();
  // 120 of the fold's 200 ms, so the next update meets a hide in progress.
  rt().advance(120);
  StatusPopup.update("connection_problem");
  // Long enough for both the abandoned fold's end and a full 800 ms unfold, so a late event or
  // hide would show up here.
  rt().advance(2000);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(StatusPopup.isVisible());
  EXPECT_TRUE(StatusPopup.bar()->isVisible);
  EXPECT_EQ(StatusPopup.bar()->yScale, 1);
  EXPECT_NEAR(StatusPopup.dimmer()->alpha, StatusPopupModule::kDimAlpha, 1e-9);
  // A hide-soon text and a plain one in the same frame: the plain one stays.
  StatusPopup.update("connected", true);
  StatusPopup.update("connecting");
  // Well past the next frame and the 200 ms fold, when a pending hide-soon would have sent its
  // event.
  rt().advance(500);
  EXPECT_TRUE(StatusPopup.isVisible());
  EXPECT_TRUE(events.empty());
}

TEST_F(StatusOverlayTest, DimmerTakesEveryTouchWhileShownUnlessTheDebugSwitchSaysOtherwise) {
  int below = 0;
  platform::Rect* under = platform::display::newRect(nullptr, 0, 0, 320, 480);
  under->addEventListener("tap", [&](platform::Event&) {
    ++below;
    return true;
  });
  StatusPopup.update("connecting");
  // Tapped without waiting for the dimmer's 200 ms fade: it has to take touches from the moment
  // the overlay is shown.
  platform::touch::tap(160, 100);
  platform::touch::tap(160, 240);  // on the bar
  EXPECT_EQ(below, 0);
  _debug.set("allowTouchThroughPopup");
  platform::touch::tap(160, 100);
  EXPECT_EQ(below, 1);
  _debug.clear();
  StatusPopup.hide();
  rt().advance(100);  // still fading: still taken
  platform::touch::tap(160, 100);
  EXPECT_EQ(below, 1);
  // Completes the 200 ms of the fade, after which touches reach the rectangle again.
  rt().advance(100);
  platform::touch::tap(160, 100);
  EXPECT_EQ(below, 2);
}

// Text and spinner as one unit centred across the screen, 2 units apart, on
// the screen's vertical middle; the bar spans the width, 30 high.
TEST_F(StatusOverlayTest, TextAndSpinnerStandCentredAsOneUnit) {
  for (int h : {480, 568}) {
    SCOPED_TRACE(h);
    start(320, h);
    StatusPopup.update("Sending moves");
    // Lets the 800 ms unfold finish, so the bounds are measured at full scale.
    rt().advance(1000);
    platform::Text* msg = StatusPopup.msg();
    const double w = msg->measuredWidth();
    // The unit is the text, a gap of 2 and a spinner of 20, with its left edge rounded down to a
    // whole unit. A text 121 wide gives (320 - 143) / 2 = 88.5, so 88.
    const double left = std::floor((320 - (w + 2 + 20)) / 2);
    platform::Bounds tb = msg->contentBounds();
    platform::Bounds sb = StatusPopup.spinner()->contentBounds();
    platform::Bounds bar = platform::display::findByName(StatusPopup.bar(), "statusPopupBarBack")->contentBounds();
    EXPECT_NEAR(tb.xMin, left, 1e-9);
    EXPECT_NEAR(sb.xMin, left + w + 2, 1e-9);
    EXPECT_NEAR(sb.width(), 20, 1e-9);
    EXPECT_NEAR((sb.yMin + sb.yMax) / 2, h / 2.0, 1e-9);
    EXPECT_NEAR((tb.yMin + tb.yMax) / 2, h / 2.0, 0.5);
    EXPECT_EQ(bar.xMin, 0);
    EXPECT_EQ(bar.width(), 320);
    // At height 480 the bar runs from 225 to 255, at 568 from 269 to 299.
    EXPECT_EQ(bar.yMin, h / 2.0 - 15);
    EXPECT_EQ(bar.height(), 30);
  }
}

// ---------------------------------------------------------------- wait indicator

class WaitTest : public FrameTest {
 public:
  void SetUp() override {
    FrameTest::SetUp();
    begin();
  }
  void TearDown() override {
    platform::analytics().reset();
    FrameTest::TearDown();
  }
  // A fresh run with analytics hits on the console and one scene shown.
  void begin() {
    // Also called before each table case, whose step times are absolute and need a clock that
    // starts again at zero.
    start(320, 480);
    platform::console().setCapturing(true);
    platform::console().clearCaptured();
    platform::AnalyticsOptions o;
    o.debug = true;
    platform::analytics().reset();
    // Stamps hits with the loop's clock, so errors() can be compared with exact times such as
    // 25000.
    platform::analytics().setTimeSource([] { return platform::runtime().now(); });
    platform::analytics().start(o);
    queue->onShow = [this](const PopupOptions& p) { log.push_back(at("popup " + keyedPopup(p).title)); };
    rt().scenes().registerScene("scenes.scene_main", [] { return std::make_unique<platform::FunctionScene>(); });
    rt().scenes().gotoScene("scenes.scene_main");
    // Comes last, to drop anything logged while the scene was being set up.
    log.clear();
  }
  // The analytics errors, each with the loop time of its hit.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const auto& line : platform::console().captured()) {
      // The prefix is 11 characters long, which is why the JSON is read from position 11.
      if (line.rfind("analytics: ", 0) != 0) continue;
      Value v = Value::parse(line.substr(11));
      if (v["type"] == "error")
        out.push_back(v["description"].get<std::string>() + "@" + platform::numberText(v["time"].get<double>()));
    }
    return out;
  }
  std::function<void()> note(const char* what) {
    // A null name gives an empty function, which stands for "none passed" in showWait.
    if (!what) return {};
    // Keeps only the pointer, so the text must outlive the function; the table's string literals
    // do.
    return [this, what] { log.push_back(at(what)); };
  }
  std::vector<std::string> log;
};

TEST_F(WaitTest, TimeOutsFireOnceForTheLatestWaitAndNeverAfterHideWait) {
  struct Step {
    double t;
    bool show;  // else hideWait
    // Left empty, the wait has no time-out.
    std::optional<double> seconds = std::nullopt;
    const char* startFn = nullptr;
    const char* timeoutFn = nullptr;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;     // time-out functions, starts, popups
    std::vector<std::string> errors;  // analytics
    bool waitingAtEnd;
  };
  // The analytics error is expected with or without a time-out function; the generic popup only
  // without one. A restarted wait counts from its own start: 5000 + 20000 = 25000.
  const std::vector<Case> cases = {
      {"hidden in time", {{0, true, 20, nullptr, "timeoutFn"}, {19999, false}}, {}, {}, false},
      {"a second wait restarts the time-out",
       {{0, true, 20, nullptr, "first"}, {5000, true, 20, nullptr, "second"}},
       {"second@25000"},
       {"Time out on scenes.scene_main@25000"},
       false},
      {"a later wait without a time-out drops it", {{0, true, 20, nullptr, "first"}, {1000, true}}, {}, {}, true},
      {"a start function runs once after 100 ms", {{0, true, std::nullopt, "start"}}, {"start@100"}, {}, true},
      {"no time-out function: the generic error",
       {{0, true, 10}},
       {"popup generic_error_title@10000"},
       {"Time out on scenes.scene_main@10000"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    for (const Step& s : c.steps) {
      // Step times count from the start of the case, so only the remainder is advanced; steps must
      // be in ascending order.
      rt().advance(s.t - rt().now());
      if (s.show) loadScreen.showWait(s.seconds, note(s.startFn), note(s.timeoutFn));
      else loadScreen.hideWait();
      EXPECT_EQ(loadScreen.isWaiting(), s.show);
      EXPECT_EQ(platform::native().isActivityIndicatorShown(), s.show);
    }
    // Runs far beyond the longest time-out of 20 s, so a second firing or one after hideWait would
    // appear in the log.
    rt().advance(60000);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(loadScreen.isWaiting(), c.waitingAtEnd);
    EXPECT_EQ(platform::native().isActivityIndicatorShown(), c.waitingAtEnd);
  }
}

}  // namespace
}  // namespace vantor::test
