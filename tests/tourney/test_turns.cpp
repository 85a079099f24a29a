// The turn tracker and the time-out check.
#include "modules/Com.h"
#include "modules/Time.h"
#include "modules/game/Actions.h"
#include "platform/runtime.h"
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

using Turns = TourneyFixture;

TEST_F(Turns, ANewestActionIsReplacedOnlyByOneOfEqualOrGreaterOrder) {
  struct Case {
    int hand, counter;
    bool replaces;
  };
  const std::vector<Case> cases = {{3, 2, true}, {2, 999, false}, {3, 1, false}, {4, 1, true}};
  for (const auto& c : cases) {
    startRun();
    MyTurn.addNewestAction("t", "g", "first", Value(0), 1, 3, 2, 10);
    MyTurn.addNewestAction("t", "g", "second", Value(1), 2, c.hand, c.counter, 20);
    EXPECT_EQ(MyTurn.get("g")->id, c.replaces ? "second" : "first") << c.hand << "." << c.counter;
  }
  MyTurn.setNotNew("g", "other");
  EXPECT_TRUE(MyTurn.get("g")->isNew) << "only the named action is marked seen";
  MyTurn.setNotNew("g", "second");
  EXPECT_FALSE(MyTurn.get("g")->isNew);
}

TEST_F(Turns, WaitingIsJudgedByRunningOrUnseenTablesAndIdlenessByTheNewestOfAll) {
  storeTourneyWithTables("t1", 2);
  // ann is second in the players: seat 2 in odd hands. Next turn 1 is bob's.
  auto set = [](const std::string& gid, bool unseen, int nextTurn, long long stime) {
    MyTurn.addNewestAction("t1", gid, gid + std::to_string(stime), Value(unseen ? 1 : 0), nextTurn, 1,
                           static_cast<int>(stime % 1000), stime);
  };
  EXPECT_EQ(MyTurn.myTurnInTourney("t1"), std::make_pair(false, 0LL)) << "no newest actions yet";
  set("t1-g1", false, 1, 4999100);
  EXPECT_EQ(MyTurn.myTurnInTourney("t1"), std::make_pair(false, 0LL)) << "a table without an action";
  set("t1-g2", false, 1, 4999200);
  EXPECT_EQ(MyTurn.myTurnInTourney("t1"), std::make_pair(false, 800LL));
  set("t1-g2", false, 2, 4999300);
  EXPECT_EQ(MyTurn.myTurnInTourney("t1"), std::make_pair(true, 700LL)) << "ann to act";
  _gm.game("t1-g2")->ended = true;
  EXPECT_FALSE(MyTurn.myTurnInTourney("t1").first) << "a finished, seen table does not count";
  set("t1-g2", true, 1, 4999400);
  EXPECT_TRUE(MyTurn.myTurnInTourney("t1").first) << "an unseen action waits for ann even on a finished table";
  serverNow.reset();
  EXPECT_EQ(MyTurn.myTurnInTourney("t1").second, 0);
}

// One move of the opponent makes several rows, which arrive one by one; a
// row in the middle of it may name the player as next without the turn
// being hers yet. Hand 2 of a table: ann holds seat 1, bob seat 2.
struct MoveRow {
  int counter;
  const char* kind;
  int position, round;
  std::optional<long long> amount, p1chips, p2chips;
  int nextTurn;
  bool annsTurn;  // once this row is the newest
};
const std::vector<MoveRow> kHandTwo = {
    {1, "deal", 2, 1, std::nullopt, 1000, 1000, 2, false},
    {2, "sb", 2, 1, 10, 1000, 990, 1, false},     // bob's blinds: one move
    {3, "bb", 1, 1, 20, 980, 990, 2, false},
    {4, "call", 2, 1, 10, 980, 980, 1, true},     // bob completes: ann may check
    {5, "bet", 1, 1, 40, 940, 980, 2, false},     // ann raises
    {6, "call", 2, 1, 40, 940, 940, 1, false},    // bob calls, which closes the round...
    {7, "deal", 0, 2, std::nullopt, std::nullopt, std::nullopt, 1, true},  // ...and deals the flop
};
actionRecord moveRow(const std::string& tid, const std::string& gid, const MoveRow& m) {
  actionRecord r;
  r.id = ActionsModule::createActionID(gid, 2, m.counter);
  r.hand = 2;
  r.gameid = gid;
  r.tid = tid;
  r.actioncounter = m.counter;
  r.position = m.position;
  r.action = m.kind;
  r.amount = m.amount;
  r.round = m.round;
  r.p1chips = m.p1chips;
  r.p2chips = m.p2chips;
  r.pot = "[[0,0],[0,0],[0,0],[0,0]]";
  r.nextturn = m.nextTurn;
  r.status = 2;
  r.isnew = 0;  // replayed at once on the open table screen
  r.stime = 4999000 + m.counter;
  return r;
}

TEST_F(Turns, ATableIsThePlayersTurnOnlyOnceTheOpponentsWholeMoveIsIn) {
  storeTourneyWithTables("t1", 1);
  for (const auto& m : kHandTwo) {
    const actionRecord r = moveRow("t1", "t1-g1", m);
    Actions.insertAction(false, false, std::nullopt, r);
    MyTurn.addNewestAction(r);
    EXPECT_EQ(MyTurn.myTurnInTourney("t1").first, m.annsTurn) << "after row " << m.counter << " " << m.kind;
  }

  // The same judged from the store after a sync, each time in a new run.
  for (const auto& m : kHandTwo) {
    ASSERT_TRUE(Db.insertActions({moveRow("t1", "t1-g1", m).toValue()}));
    startRun();
    _gm.addGames();
    _gm.refreshTournamentsFromDb();
    MyTurn.syncComplete();
    EXPECT_EQ(MyTurn.myTurnInTourney("t1").first, m.annsTurn) << "stored up to row " << m.counter << " " << m.kind;
  }
}

using Timeouts = TourneyFixture;

struct TimeoutFixture : TourneyFixture {
  // An accepted tourney whose every table waits for bob since `idle` seconds.
  void idleTourney(const std::string& tid, long long idle, Value fields = Value::object()) {
    storeTourneyWithTables(tid, 3, fields);
    for (int i = 1; i <= 3; ++i) {
      const std::string gid = tid + "-g" + std::to_string(i);
      MyTurn.addNewestAction(tid, gid, gid + "-a", Value(0), 1, 1, 4, *serverNow - idle);
    }
  }
  void sync(Value error = false) {
    platform::runtime().events().dispatchEvent(Value{{"name", "syncComplete"}, {"error", error}});
    runTimers();
  }
  // The app's own reading of the server clock for the manager, on the real
  // `Time` with a device clock that moves only when the test moves it;
  // everything else stays fake.
  void useAppServerClock() {
    struct AppClock : AppManagerAccount {
      std::shared_ptr<ManagerAccount> fakes;
      explicit AppClock(std::shared_ptr<ManagerAccount> f) : fakes(std::move(f)) {}
      long long balance() override { return fakes->balance(); }
      bool spend(long long a) override { return fakes->spend(a); }
      int currentLevel(double b) override { return fakes->currentLevel(b); }
      bool premiumActive() override { return fakes->premiumActive(); }
      std::optional<double> realServerTime() override { return fakes->realServerTime(); }
      double deviceSeconds() override { return fakes->deviceSeconds(); }
      std::string uniqueId() override { return fakes->uniqueId(); }
      std::string userName() override { return fakes->userName(); }
    };
    _gm.services.account = std::make_shared<AppClock>(_gm.services.account);
    platform::resetRuntime();
    Time.setDeviceClock([this] { return deviceNow; });
    Time.setServerTime(static_cast<double>(*serverNow));
  }
};
using TimeOutCheck = TimeoutFixture;

TEST_F(TimeOutCheck, OnlyIdlenessBeyondTheLimitTimesOut) {
  TimeOut.load();
  idleTourney("exact", 259200);
  idleTourney("over", 259201);
  idleTourney("ended", 900000, {{"ended", 3}, {"winner", "ann"}});
  idleTourney("open", 900000, {{"players", players("_random", "ann")}, {"israndom", 1}, {"accepted", 0}});
  sync();
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"timeOut_p2_title"}));
  EXPECT_EQ(getInt(tourneyRow("over"), "timedout"), 1);
  EXPECT_EQ(getInt(tourneyRow("exact"), "ended"), 0);
  EXPECT_EQ(analytics, (std::vector<std::string>{"Tournament/Timed out/Other player/0"}));
  EXPECT_EQ(rowRedraws, 1);
}

TEST_F(TimeOutCheck, ReadingTheRealServerClockDoesNotAgeIdleTourneys) {
  useAppServerClock();
  TimeOut.load();
  const std::vector<std::string> tids = {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"};
  for (const auto& tid : tids) idleTourney(tid, 259199);
  // Lobby redraws ask about every tourney, while the engine stamps rows.
  const auto frame = gameServiceDefaults().frame;
  auto stamp = [&frame] { return frame->serverTime(); };
  long long lastStamp = 0;
  for (int redraw = 0; redraw < 50; ++redraw) {
    for (const auto& tid : tids) MyTurn.myTurnInTourney(tid);
    const long long s = stamp();
    ASSERT_GT(s, lastStamp) << "row stamps stay unique and increasing";
    lastStamp = s;
  }
  sync();
  EXPECT_TRUE(popups.empty());
  for (const auto& tid : tids) EXPECT_EQ(getInt(tourneyRow(tid), "ended"), 0) << tid;
  EXPECT_EQ(MyTurn.myTurnInTourney("t1").second, 259199);
  // Once the device clock has really moved on, they are over the limit.
  deviceNow += 601;
  sync();
  EXPECT_EQ(popups.size(), tids.size());
  EXPECT_EQ(getInt(tourneyRow("t1"), "timedout"), 1);
}

TEST_F(TimeOutCheck, AnUnansweredTourneyIsCancelledAndDeleted) {
  TimeOut.load();
  idleTourney("t1", 300000, {{"accepted", 0}});
  sync();
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1", "perm t1", "server addToField"}));
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].text, "timeOut_p2__newTourney_msg");
  EXPECT_EQ(getInt(tourneyRow("t1"), "cancelled"), 1);
  EXPECT_EQ(getInt(tourneyRow("t1"), "deleted"), 1);
}

TEST_F(TimeOutCheck, ChecksAreSpacedTenMinutesAndNeverFollowAFailedSync) {
  TimeOut.load();
  sync(true);
  EXPECT_EQ(TimeOut.lastCheck, 0) << "a sync with an error checks nothing";
  serverNow.reset();
  sync();
  EXPECT_EQ(TimeOut.lastCheck, 0) << "no server time: no check and no gap started";
  serverNow = 5000000;
  sync();
  EXPECT_EQ(TimeOut.lastCheck, deviceNow);
  idleTourney("t1", 300000);
  deviceNow += 300;
  sync();
  EXPECT_TRUE(popups.empty()) << "five minutes after a check";
  deviceNow += 360;
  sync();
  EXPECT_EQ(popups.size(), 1u) << "eleven minutes after it";
}

TEST_F(TimeOutCheck, AnEndThatCannotBeStoredReportsNothingAndIsTriedAtTheNextSync) {
  TimeOut.load();
  idleTourney("t1", 300000);
  failUpdatesOf("tourneys");
  sync();
  EXPECT_TRUE(popups.empty());
  EXPECT_TRUE(analytics.empty());
  EXPECT_EQ(rowRedraws, 0);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(Db.connection().exec("DROP TRIGGER failu_tourneys"), SQLITE_OK);
  deviceNow += 5;
  sync();
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"timeOut_p2_title"}));
  EXPECT_EQ(getInt(tourneyRow("t1"), "timedout"), 1);
}

}  // namespace
}  // namespace vantor::tourneytest
