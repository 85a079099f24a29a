// Server clock, unique ids and the stopwatch, all on manual clocks.
#include <gtest/gtest.h>

#include <set>

#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/stopwatch.h"
#include "platform/digest.h"

using namespace vantor;

namespace {

TEST(ServerClock, FalseBeforeConnectedThenStrictlyIncreasing) {
  double device = 5000;
  TimeModule t([&] { return device; });
  EXPECT_FALSE(t.getServerTime());
  EXPECT_FALSE(t.currentServerTime());
  EXPECT_FALSE(t.getRealServerTime());
  EXPECT_FALSE(t.getSecondsSince(0));

  t.setServerTime(1000);
  // A step of the device clock and the value expected from the next call.
  struct Step {
    double device;
    long long expected;
  } steps[] = {{5000, 1000}, {5000, 1001}, {5000, 1002}, {5010, 1010}, {5010.9, 1011}, {5012.2, 1012}};
  for (const Step& s : steps) {
    device = s.device;
    EXPECT_EQ(t.getServerTime(), s.expected) << "device " << s.device;
  }
}

TEST(ServerClock, NewBaseBehindTheLastValueKeepsIncreasing) {
  double device = 100;
  TimeModule t([&] { return device; });
  t.setServerTime(2000);
  EXPECT_EQ(t.getServerTime(), 2000);
  // A later "connected" whose time is 30 seconds behind what was handed out.
  t.setServerTime(1970);
  for (long long expected = 2001; expected <= 2005; ++expected) EXPECT_EQ(t.getServerTime(), expected);
  device = 140;  // real value 2010 overtakes
  EXPECT_EQ(t.getServerTime(), 2010);
}

TEST(ServerClock, RealTimeHasFractionsAndLeavesTheLastValueAlone) {
  double device = 50.25;
  TimeModule t([&] { return device; });
  t.setServerTime(1000.5);
  device = 52.75;
  EXPECT_DOUBLE_EQ(*t.getRealServerTime(), 1000.5 + 52.75 - 50);
  EXPECT_EQ(t.getServerTime(), 1002);  // floor(1000.5 + 2)
  EXPECT_EQ(t.getServerTime(), 1003);
  EXPECT_DOUBLE_EQ(*t.getRealServerTime(), 1003.25);
}

TEST(ServerClock, ReadingNeverRunsTheClockAhead) {
  double device = 10;
  TimeModule t([&] { return device; });
  EXPECT_FALSE(t.currentServerTime());
  t.setServerTime(500);
  // Many readers within one device second: ages, time-outs, expiries.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(t.currentServerTime(), 500) << i;
    ASSERT_EQ(t.getSecondsSince(400), 100) << i;
  }
  // Stamps stay unique and increasing, and reads in between stay put.
  long long last = 0;
  for (int i = 0; i < 5; ++i) {
    const long long stamp = *t.getServerTime();
    EXPECT_GT(stamp, last);
    last = stamp;
    EXPECT_EQ(t.currentServerTime(), 500);
  }
  EXPECT_EQ(last, 504);
  device = 12.7;  // reads follow the device clock; stamps only ever rise
  EXPECT_EQ(t.currentServerTime(), 502);
  EXPECT_EQ(t.getServerTime(), 505);
  EXPECT_EQ(t.getSecondsSince(), 502);
  EXPECT_EQ(t.getSecondsSince(0.5), 501);  // 502 - 0.5 rounded down
  // The next launch's clock knows no server time until told.
  TimeModule next([&] { return device; });
  EXPECT_FALSE(next.getServerTime());
  EXPECT_FALSE(next.getSecondsSince(0));
}

TEST(ServerClock, AgeBands) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{-5, "moments ago"},       {0, "moments ago"},        {69, "moments ago"},
               {70, "minutes ago"},       {1799, "minutes ago"},     {1800, "an hour ago"},
               {3600, "over an hour ago"}, {4800, "few hours ago"},   {10800, "hours ago"},
               {43200, "yesterday"},      {86399, "yesterday"},      {86400, "few days ago"},
               {518400, "a week ago"},    {777600, "over a week ago"}, {1036800, "few weeks ago"},
               {1382400, "weeks ago"},    {2419200, "a month ago"},  {3628800, "months ago"},
               {4838399, "months ago"},   {4838400, "a long time ago"}};
  for (const Case& c : cases) EXPECT_EQ(TimeModule::getHumanReadable(c.seconds), c.text) << c.seconds;
}

TEST(UniqueIds, InputFormAndDigest) {
  double device = 1700000000.7;
  double ms = 1234.5;
  std::string name;
  UniqueIDModule ids({[&] { return device; }, [&] { return ms; }, [&] { return name; },
                      [] { return std::string(32, 'a'); }});
  struct Case {
    const char* user;
    const char* input;
  } cases[] = {
      {"", "1700000000-1234.5-1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // before any user: milliseconds
      {"", "1700000000-1234.5-2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"Ann", "1700000000-Ann-3aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    name = c.user;
    const std::string id = ids.get();
    EXPECT_EQ(ids.lastInput(), c.input);
    EXPECT_EQ(id, platform::md5Hex(c.input));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 3u);
  // The next run counts from 1 again.
  UniqueIDModule next({[&] { return device; }, [&] { return ms; }, [&] { return name; },
                       [] { return std::string(32, 'a'); }});
  next.get();
  EXPECT_EQ(next.counter(), 1);
}

TEST(UniqueIds, SameUserSameSecondOnTwoDevicesDiffer) {
  // Two fresh runs (two devices): same second, same name, same counter.
  UniqueIDModule a({[] { return 42.0; }, nullptr, [] { return std::string("bob"); }, nullptr});
  UniqueIDModule b({[] { return 42.0; }, nullptr, [] { return std::string("bob"); }, nullptr});
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a.lastInput().substr(0, 8), "42-bob-1");
}

TEST(StopwatchTest, MeasuresNamedSpansOnce) {
  double ms = 100;
  Stopwatch sw([&] { return ms; });
  EXPECT_FALSE(sw.stop("x"));
  sw.start("login");
  sw.start("sync");
  ms = 350.9;
  EXPECT_EQ(sw.stop("login"), 250);
  EXPECT_FALSE(sw.stop("login")) << "a second stop gives none";
  sw.start("sync");  // a new start replaces the earlier one
  ms = 400;
  EXPECT_EQ(sw.stop("sync"), 49);
}

}  // namespace
