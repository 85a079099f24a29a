// Transitions and easing curves on the manual clock.
#include "platform_fixture.h"

using namespace platform;
using Log = std::vector<std::string>;

TEST(Easing, KnownValues) {
  struct Case { const char* name; double p, v; };
  const Case cases[] = {
      {"linear", 0.25, 0.25},       {"inQuad", 0.5, 0.25},        {"outQuad", 0.5, 0.75},
      {"inOutQuad", 0.25, 0.125},   {"inOutQuad", 0.75, 0.875},   {"inCubic", 0.5, 0.125},
      {"outCubic", 0.5, 0.875},     {"inQuart", 0.5, 0.0625},     {"outQuart", 0.5, 0.9375},
      {"inQuint", 0.5, 0.03125},    {"outQuint", 0.5, 0.96875},   {"inOutCubic", 0.5, 0.5},
      {"inSine", 0.5, 1 - std::sqrt(0.5)}, {"outSine", 0.5, std::sqrt(0.5)}, {"inOutSine", 0.25, (1 - std::sqrt(0.5)) / 2},
      {"inExpo", 0.5, 1.0 / 32},    {"outExpo", 0.5, 1 - 1.0 / 32}, {"inOutExpo", 0.25, 1.0 / 64},
      {"inBack", 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)}, {"outBounce", 0.5, 0.765625},
      {"inBounce", 0.5, 0.234375},  {"outBounce", 1 / 2.75, 1.0}, {"inOutBounce", 0.5, 0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(easing::byName(c.name)(c.p), c.v, 1e-9) << c.name << " at " << c.p;
  // Every curve starts at 0 and ends at 1; Back and Elastic overshoot.
  for (const char* n : {"linear", "inQuad", "outQuad", "inOutQuad", "inCubic", "outCubic", "inOutCubic", "inQuart", "outQuart",
                        "inOutQuart", "inQuint", "outQuint", "inOutQuint", "inSine", "outSine", "inOutSine", "inExpo", "outExpo",
                        "inOutExpo", "inBack", "outBack", "inOutBack", "inElastic", "outElastic", "inOutElastic", "inBounce",
                        "outBounce", "inOutBounce"}) {
    ASSERT_TRUE(easing::isKnown(n)) << n;
    EXPECT_NEAR(easing::byName(n)(0), 0, 1e-9) << n;
    EXPECT_NEAR(easing::byName(n)(1), 1, 1e-9) << n;
  }
  EXPECT_LT(easing::inBack(0.3), 0);
  EXPECT_GT(easing::outBack(0.7), 1);
  EXPECT_GT(easing::outElastic(0.1), 1);
  EXPECT_LT(easing::inElastic(0.9), 0);
  EXPECT_FALSE(easing::isKnown("outWobble"));
}

TEST_F(PlatformTest, TransitionEndsAtItsExactTimeBeforeLaterTiesAndMovesOnFrames) {
  Rect* r = display::newRect(nullptr, 0, 0, 10, 10);
  TransitionParams p;
  p.x = 100;
  p.alpha = 0;
  p.time = 110;  // not on a frame boundary
  p.delay = 10;
  p.easing = easing::inQuad;
  p.onStart = [&](DisplayObject*) { note("start"); };
  p.onComplete = [&](DisplayObject* o) { note("done x=" + numberText(o->x) + " alpha=" + numberText(o->alpha)); };
  transition::to(r, p);
  timer::performWithDelay(120, [&] { note("timer made later"); });
  std::vector<double> xs;
  addEventListener("enterFrame", [&] { xs.push_back(r->x); });
  rt().advance(200);
  EXPECT_EQ(log, (Log{"start@10", "done x=100 alpha=0@120", "timer made later@120"}));
  // Frames 1..7 (up to 116.7 ms) see the eased value, frame 8 the end.
  ASSERT_GE(xs.size(), 8u);
  for (int k = 1; k <= 7; ++k) {
    double prog = (k * 1000.0 / 60 - 10) / 110;
    EXPECT_NEAR(xs[k - 1], 100 * prog * prog, 1e-9) << "frame " << k;
  }
  EXPECT_EQ(xs[7], 100);
}

TEST_F(PlatformTest, CancelNeverCompletesAndStopsWhereItIs) {
  Rect* a = display::newRect(nullptr, 0, 0, 10, 10);
  Rect* b = display::newRect(nullptr, 0, 0, 10, 10);
  int completes = 0;
  TransitionParams p;
  p.x = 120;
  p.time = 120;
  p.tag = "slide";
  p.onComplete = [&](DisplayObject*) { ++completes; };
  TransitionHandle ha = transition::to(a, p);
  transition::to(b, p);
  TransitionParams q = p;
  q.tag = "other";
  q.y = 60;
  transition::to(b, q);
  rt().advance(50);
  EXPECT_EQ(transition::cancel(ha), 1);
  EXPECT_EQ(transition::cancel(ha), 0);
  EXPECT_NEAR(a->x, 50, 1e-9);
  EXPECT_EQ(transition::cancel("slide"), 1);
  EXPECT_EQ(transition::cancel(b), 1);
  rt().advance(200);
  EXPECT_EQ(completes, 0);
  EXPECT_NEAR(a->x, 50, 1e-9);
  EXPECT_NEAR(b->y, 25, 1e-9);
}

TEST_F(PlatformTest, PauseAndResumeByHandleObjectAndTag) {
  Rect* r = display::newRect(nullptr, 0, 0, 10, 10);
  TransitionParams p;
  p.x = 100;
  p.time = 100;
  p.tag = "t";
  p.onComplete = [&](DisplayObject*) { note("done"); };
  TransitionHandle h = transition::to(r, p);
  Rect* s = display::newRect(nullptr, 0, 0, 10, 10);
  TransitionParams d = p;
  d.delay = 50;
  d.tag = "";
  d.onComplete = [&](DisplayObject*) { note("delayed done"); };
  transition::to(s, d);
  rt().advance(40);
  EXPECT_EQ(transition::pause("t"), 1);
  EXPECT_EQ(transition::pause(s), 1);  // still in its delay
  EXPECT_EQ(transition::pause(h), 0);  // already paused
  double x = r->x;
  rt().advance(500);
  EXPECT_EQ(r->x, x);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(transition::resume(h), 1);
  EXPECT_EQ(transition::resumeAll(), 1);
  rt().advance(200);
  // 60 ms were left of the first, 10 ms of delay plus 100 of the second.
  EXPECT_EQ(log, (Log{"done@600", "delayed done@650"}));
}

TEST_F(PlatformTest, FromJumpsAndReturnsAndDeltaAddsToTheStart) {
  Rect* r = display::newRect(nullptr, 40, 0, 10, 10);
  TransitionParams p;
  p.x = 0;
  p.xScale = 0;
  p.time = 100;
  p.delay = 100;
  transition::from(r, p);
  EXPECT_EQ(r->x, 0);
  EXPECT_EQ(r->xScale, 0);
  rt().advance(200);
  EXPECT_EQ(r->x, 40);
  EXPECT_EQ(r->xScale, 1);
  TransitionParams d;
  d.delta = true;
  d.y = 15;
  d.width = 10;
  d.time = 0;
  transition::to(r, d);
  transition::to(r, d);
  rt().advance(1);
  EXPECT_EQ(r->y, 30);
  EXPECT_EQ(r->width(), 30);
}
