// Clock, loop, timers and app-wide events on the manual clock.
#include "platform_fixture.h"

using namespace platform;
using Log = std::vector<std::string>;

TEST_F(PlatformTest, TimersFireAtExactTimesAndTiesInCreationOrder) {
  timer::performWithDelay(30, [&] { note("c30"); });
  timer::performWithDelay(10, [&] { note("a10"); });
  timer::performWithDelay(30, [&] { note("d30"); });
  timer::performWithDelay(7.5, [&] { note("b7.5"); });
  // A repeating timer made first ties with later one-shots at 20 and 30.
  timer::performWithDelay(10, [&](const TimerEvent& e) { note("r" + std::to_string(e.count)); }, 3);
  timer::performWithDelay(20, [&] { note("e20"); });
  rt().advance(25);
  EXPECT_EQ(log, (Log{"b7.5@7.5", "a10@10", "r1@10", "r2@20", "e20@20"}));
  EXPECT_EQ(rt().now(), 25);
  rt().advance(100);
  EXPECT_EQ(log, (Log{"b7.5@7.5", "a10@10", "r1@10", "r2@20", "e20@20", "c30@30", "d30@30", "r3@30"}));
}

TEST_F(PlatformTest, ZeroDelayRunsAtTheSameMomentAfterTheCallback) {
  timer::performWithDelay(100, [&] {
    note("a");
    timer::performWithDelay(0, [&] {
      note("zero-timer");
      timer::performWithDelay(0, [&] { note("zero-again"); });
    });
    auto* r = display::newRect(nullptr, 0, 0, 1, 1);
    TransitionParams p;
    p.time = 0;
    p.x = 5;
    p.onComplete = [&](DisplayObject* o) { note("zero-transition x=" + numberText(o->x)); };
    transition::to(r, p);
    note("a-returns");
  });
  timer::performWithDelay(100, [&] { note("b"); });
  rt().advance(100);
  EXPECT_EQ(log, (Log{"a@100", "a-returns@100", "b@100", "zero-timer@100", "zero-transition x=5@100", "zero-again@100"}));
}

TEST_F(PlatformTest, FramePhasesRunInOrderAtSixtyPerSecond) {
  auto* r = display::newRect(nullptr, 0, 0, 10, 10);
  TransitionParams p;
  p.x = 100;
  p.time = 100;
  transition::to(r, p);
  std::vector<double> frameTimes;
  // Timer due exactly on frame 3 (50 ms) runs before that frame's enterFrame.
  timer::performWithDelay(50, [&] { note("timer"); });
  addEventListener("enterFrame", [&](Event& e) {
    frameTimes.push_back(e["time"].get<double>());
    if (rt().frameCount() == 3) note("enterFrame x=" + numberText(r->x));
  });
  rt().advance(50);
  ASSERT_EQ(frameTimes.size(), 3u);
  EXPECT_NEAR(frameTimes[0], 1000.0 / 60, 1e-9);
  EXPECT_EQ(frameTimes[2], 50);
  // The transition was updated for the frame before enterFrame saw it.
  EXPECT_EQ(log, (Log{"timer@50", "enterFrame x=50@50"}));
  rt().advance(950);
  EXPECT_EQ(rt().frameCount(), 60u);
}

TEST_F(PlatformTest, RepeatingTimersCancelPauseAndResume) {
  int forever = 0;
  TimerHandle h = timer::performWithDelay(100, [&] { ++forever; }, 0);
  rt().advance(1000);
  EXPECT_EQ(forever, 10);
  EXPECT_TRUE(timer::pause(h));
  EXPECT_FALSE(timer::pause(h));
  rt().advance(30);
  EXPECT_TRUE(timer::resume(h));
  rt().advance(99);
  EXPECT_EQ(forever, 10);
  rt().advance(1);  // the full 100 ms of the interval counted from the pause
  EXPECT_EQ(forever, 11);
  EXPECT_TRUE(timer::cancel(h));
  rt().advance(1000);
  EXPECT_EQ(forever, 11);
  // Cancelling a dead, spent or unknown timer is harmless.
  EXPECT_FALSE(timer::cancel(h));
  TimerHandle once = timer::performWithDelay(10, [] {});
  rt().advance(10);
  EXPECT_FALSE(timer::isActive(once));
  EXPECT_FALSE(timer::cancel(once));
  EXPECT_FALSE(timer::cancel(TimerHandle()));
  EXPECT_FALSE(timer::resume(once));
}

TEST_F(PlatformTest, TimerCancelsItselfAndOthersFromItsCallback) {
  TimerHandle other = timer::performWithDelay(50, [&] { note("other"); });
  TimerHandle self;
  self = timer::performWithDelay(
      10, [&](const TimerEvent& e) {
        note("self" + std::to_string(e.count));
        if (e.count == 2) {
          timer::cancel(self);
          timer::cancel(other);
        }
      },
      0);
  rt().advance(200);
  EXPECT_EQ(log, (Log{"self1@10", "self2@20"}));
}

TEST_F(PlatformTest, UnixTimeFollowsTheManualClock) {
  resetRuntime(RuntimeOptions{.unixAtStart = 1712345678});
  EXPECT_EQ(unixTime(), 1712345678);
  rt().advance(1500);
  EXPECT_EQ(getTimer(), 1500);
  EXPECT_DOUBLE_EQ(unixTime(), 1712345679.5);
}

TEST_F(PlatformTest, AppEventsSurviveListenersThatRemoveOrDispatch) {
  ListenerHandle second;
  ListenerHandle first = addEventListener("ping", [&](Event& e) {
    note("first " + getString(e.data, "n"));
    removeEventListener(first);  // removes itself while running
    removeEventListener(second);  // and the next one, which must not run
    dispatchEvent({{"name", "pong"}});
  });
  second = addEventListener("ping", [&] { note("second"); });
  addEventListener("ping", [&](Event&) {
    note("third");
    addEventListener("ping", [&] { note("added-late"); });
  });
  addEventListener("pong", [&] { note("pong"); });
  dispatchEvent({{"name", "ping"}, {"n", "1"}});
  EXPECT_EQ(log, (Log{"first 1@0", "pong@0", "third@0"}));
  log.clear();
  dispatchEvent({{"name", "ping"}, {"n", "2"}});
  EXPECT_EQ(log, (Log{"third@0", "added-late@0"}));
  EXPECT_FALSE(removeEventListener(first));
}

TEST_F(PlatformTest, HandledEventStopsDispatchAndReportsIt) {
  addEventListener("key", [&](Event& e) {
    note("back handler " + getString(e.data, "keyName"));
    return getString(e.data, "keyName") == "back";
  });
  addEventListener("key", [&] { note("later"); });
  EXPECT_TRUE(keys::inject("back"));
  EXPECT_FALSE(keys::inject("a"));
  EXPECT_EQ(log, (Log{"back handler back@0", "back handler a@0", "later@0"}));
  std::vector<std::string> types;
  addEventListener("system", [&](Event& e) { types.push_back(getString(e.data, "type")); });
  for (auto s : {SystemEvent::Start, SystemEvent::Suspend, SystemEvent::Resume, SystemEvent::Exit}) dispatchSystemEvent(s);
  EXPECT_EQ(types, (Log{"applicationStart", "applicationSuspend", "applicationResume", "applicationExit"}));
}

TEST(ScreenMetrics, ContentAreaByAspectRatio) {
  struct Case { int w, h; double cw, ch, scale; const char* suffix; };
  const Case cases[] = {
      {320, 480, 320, 480, 1, ""},          // ratio 1.5 exactly
      {640, 960, 320, 480, 2, "@2x"},
      {640, 1136, 320, 568, 2, "@2x"},      // tall: 320 x ratio
      {768, 1024, 360, 480, 2.1333333333333333, "@2x"},  // wide: 480 / ratio
      {1080, 1920, 320, 569, 1920.0 / 569, "@4x"},
      {480, 800, 320, 534, 1.4981273408239701, ""},
  };
  for (const auto& c : cases) {
    auto m = computeScreenMetrics(c.w, c.h);
    EXPECT_EQ(m.contentWidth, c.cw) << c.w << "x" << c.h;
    EXPECT_EQ(m.contentHeight, c.ch) << c.w << "x" << c.h;
    EXPECT_NEAR(m.scale, c.scale, 1e-9) << c.w << "x" << c.h;
    EXPECT_EQ(m.imageSuffix, c.suffix) << c.w << "x" << c.h;
    // Scaled to fit: the content fills one side, borders share the other.
    EXPECT_NEAR(m.offsetX * 2 + m.contentWidth * m.scale, c.w, 1e-6);
    EXPECT_NEAR(m.offsetY * 2 + m.contentHeight * m.scale, c.h, 1e-6);
    // The visible screen is centred on the content area and covers it.
    EXPECT_NEAR(m.originX * 2 + m.visibleWidth, m.contentWidth, 1e-6);
    EXPECT_NEAR(m.originY * 2 + m.visibleHeight, m.contentHeight, 1e-6);
    EXPECT_LE(m.originX, 0);
    EXPECT_LE(m.originY, 0);
  }
}

namespace {
// A wall clock the test moves by hand.
class ScriptedClock : public Clock {
 public:
  double elapsedMs() const override { return ms; }
  double unixTime(double) const override { return 1700000000 + ms / 1000; }
  bool isManual() const override { return false; }
  double ms = 0;
};
}  // namespace

TEST_F(PlatformTest, RealTimeLoopSkipsLateFramesButNotTimers) {
  auto clock = std::make_shared<ScriptedClock>();
  RuntimeOptions o;
  o.manualClock = false;
  o.clock = clock;
  resetRuntime(o);
  std::vector<double> frames;
  addEventListener("enterFrame", [&](Event& e) { frames.push_back(e["time"].get<double>()); });
  for (double t : {5.0, 35.0, 70.0}) timer::performWithDelay(t, [this] { note("timer"); });
  clock->ms = 20;
  double wait = rt().pump();
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_NEAR(wait, 1000.0 / 60 * 2 - 20, 1e-9);  // until frame 2
  // The loop was stalled for 100 ms: frames 2..7 are late, only frame 7 runs,
  // while the timers in between still run at their own times, in order.
  clock->ms = 120;
  rt().pump();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NEAR(frames[1], 7 * 1000.0 / 60, 1e-9);
  EXPECT_EQ(log, (Log{"timer@5", "timer@35", "timer@70"}));
  EXPECT_EQ(rt().now(), 120);
  EXPECT_EQ(unixTime(), 1700000000.12);
}
