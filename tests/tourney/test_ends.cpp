// Table and tourney ends: the winner query, surrender and time-out.
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

using Ends = TourneyFixture;

// The last two tables ended at nearly the same moment, one on each device,
// so neither device found the tourney decided. When the other's table end
// arrives, the creator's device waits for the other's tourney end and, when
// none comes, writes it; the other player's device never does.
TEST_F(Ends, TablesEndingTogetherOnBothDevicesEndTheTourneyOnce) {
  struct Case {
    const char* what;
    std::string creator;
    bool theirEndArrives;
    bool weEndIt;
  };
  const std::vector<Case> cases = {
      {"creator, no end from the other device", "ann", false, true},
      {"creator, the other device's end arrives", "ann", true, false},
      {"not the creator", "bob", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    storeTourneyWithTables("t1", 3, {{"creator", c.creator}});
    storeGame("t1-g1", "t1", {{"winner", "bob"}, {"ended", 5000001}, {"status", 2}});
    storeGame("t1-g3", "t1", {{"winner", "ann"}, {"ended", 5000010}, {"status", 1}});
    Value theirs{{"_name", "game"}, {"_id", "t1-g2"}, {"gid", "t1-g2"}, {"tid", "t1"}, {"from", "bob"},
                 {"players", players("bob", "ann")}, {"winner", "ann"}, {"ended", 5000009}};
    ASSERT_TRUE(_gm.incomingGame(theirs, true));
    EXPECT_EQ(countOut("tourney t1"), 0) << "nothing before the wait";
    if (c.theirEndArrives) {
      ASSERT_TRUE(Db.setTourneyEnd("t1", "key", "ann", 5000011, Value(), false));
    }
    // A repeat of the row waits once more, but ends nothing twice.
    ASSERT_TRUE(_gm.incomingGame(theirs, false));
    runTimers();
    EXPECT_EQ(countOut("tourney t1"), c.weEndIt ? 1 : 0);
    EXPECT_EQ(getString(tourneyRow("t1"), "winner"), c.weEndIt || c.theirEndArrives ? "ann" : "");
  }
}

TEST_F(Ends, WinnerNeedsEveryTableOfTheTourneyDecided) {
  struct Case {
    const char* what;
    int gcount;
    std::vector<std::string> winners;  // "" undecided; one per stored table
    std::optional<std::string> winner;
  };
  const std::vector<Case> cases = {
      {"A, B, A", 3, {"ann", "bob", "ann"}, "ann"},
      {"B first, A more often", 3, {"bob", "ann", "ann"}, "ann"},
      {"one name only", 3, {"bob", "bob", "bob"}, "bob"},
      {"four of five decided", 5, {"ann", "ann", "bob", "ann", ""}, std::nullopt},
      {"three tables known of five", 5, {"ann", "ann", "ann"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tid = std::string("t") + c.what;
    storeTourney(tid, {{"gcount", c.gcount}});
    for (size_t i = 0; i < c.winners.size(); ++i) storeGame(tid + std::to_string(i), tid);
    _gm.addGames();
    _gm.refreshTournamentsFromDb();
    for (size_t i = 0; i < c.winners.size(); ++i) _gm.game(tid + std::to_string(i))->winner = c.winners[i];
    auto r = _gm.checkTourneyWinner(tid);
    EXPECT_EQ(r.winner, c.winner);
    EXPECT_EQ(r.tableCount, static_cast<int>(c.winners.size()));
    int decided = 0;
    for (auto& [n, w] : r.winsByName) decided += w;
    EXPECT_EQ(decided, static_cast<int>(std::count_if(c.winners.begin(), c.winners.end(),
                                                      [](const std::string& w) { return !w.empty(); })));
    EXPECT_FALSE(r.anyNew);
  }
  auto none = _gm.checkTourneyWinner("unknown");
  EXPECT_FALSE(none.winner);
  EXPECT_EQ(none.tableCount, 0);
}

TEST_F(Ends, ANewTableMakesTheLastResultTrue) {
  storeTourneyWithTables("t1", 3);
  _gm.game("t1-g2")->isnew = 1;
  EXPECT_TRUE(_gm.checkTourneyWinner("t1").anyNew);
}

TEST_F(Ends, TableEndIsStoredKeyedAndSentOrNothingChanges) {
  storeTourneyWithTables("t1", 3);
  ASSERT_TRUE(_gm.setEndGame("t1-g1", "bob"));
  Value row = gameRow("t1-g1");
  EXPECT_EQ(getString(row, "winner"), "bob");
  EXPECT_EQ(getInt(row, "ended"), *serverNow);
  EXPECT_EQ(getString(row, "k"), Cryption::getGameRowKey("t1-g1", "bob", 100));
  EXPECT_EQ(_gm.game("t1-g1")->winner, "bob");
  EXPECT_EQ(out, (std::vector<std::string>{"game t1-g1"}));

  out.clear();
  serverNow.reset();
  EXPECT_FALSE(_gm.setEndGame("t1-g2", "bob")) << "no end is stored without a server time";
  serverNow = 5000000;
  failUpdatesOf("games");
  EXPECT_FALSE(_gm.setEndGame("t1-g3", "bob"));
  EXPECT_TRUE(_gm.game("t1-g3")->winner.empty());
  EXPECT_TRUE(out.empty());
}

TEST_F(Ends, PlayedOutEndKeysTheStoredWholeSecond) {
  storeTourneyWithTables("t1", 3);
  ASSERT_TRUE(_gm.setTourneyEnd("t1", "ann"));
  Value row = tourneyRow("t1");
  EXPECT_EQ(getInt(row, "ended"), *serverNow);
  EXPECT_EQ(getString(row, "k"), Cryption::getTourneyRowKey("t1", "ann", *serverNow, 100, 3));
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1"})) << "no deletion request for a played-out end";
}

TEST_F(Ends, SurrenderEndsTheUndecidedTablesForTheOpponent) {
  storeTourneyWithTables("t1", 3);
  storeGame("t1-g1", "t1", {{"winner", "ann"}});
  storeGame("t1-g2", "t1", {{"winner", "bob"}});
  ASSERT_TRUE(_gm.surrender("t1", "bob", "ann"));
  Value t = tourneyRow("t1");
  EXPECT_EQ(getString(t, "winner"), "bob");
  EXPECT_EQ(getString(t, "surrendered"), "ann");
  EXPECT_EQ(getInt(t, "timedout"), 0);
  Value g3 = gameRow("t1-g3");
  EXPECT_EQ(getString(g3, "winner"), "bob");
  EXPECT_EQ(getString(g3, "surrendered"), "ann");
  EXPECT_EQ(getString(gameRow("t1-g1"), "winner"), "ann") << "a decided table keeps its winner";
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1", "game t1-g3"})) << "no deletion request";
}

TEST_F(Ends, ASurrenderWhoseTableCannotBeStoredLeavesTheTourneyRunning) {
  storeTourneyWithTables("t1", 3);
  failUpdatesOf("games");
  EXPECT_FALSE(_gm.surrender("t1", "bob", "ann"));
  Value t = tourneyRow("t1");
  EXPECT_EQ(getInt(t, "ended"), 0) << "the tourney row went back with its tables";
  EXPECT_EQ(getString(t, "winner"), "");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(_gm.game("t1-g1")->winner.empty());
}

TEST_F(Ends, TimeOutMarksTourneyAndUndecidedTablesAndAsksForDeletion) {
  storeTourneyWithTables("t1", 3);
  storeGame("t1-g1", "t1", {{"winner", "bob"}});
  storeGame("t1-g2", "t1", {{"isnew", 1}});
  ASSERT_TRUE(_gm.timeOutTourney("t1", "ann", "bob"));
  Value t = tourneyRow("t1");
  EXPECT_EQ(getInt(t, "timedout"), 1);
  EXPECT_EQ(getString(t, "surrendered"), "bob");
  EXPECT_EQ(getString(t, "winner"), "ann");
  for (auto gid : {"t1-g2", "t1-g3"}) {
    Value g = gameRow(gid);
    EXPECT_EQ(getInt(g, "timedout"), 1);
    EXPECT_EQ(getString(g, "winner"), "ann");
    EXPECT_EQ(getString(g, "surrendered"), "") << "the idle player is named on the tourney only";
    EXPECT_EQ(getInt(g, "isnew"), 0);
    EXPECT_TRUE(_gm.game(gid)->gameWon.value_or(false));
  }
  EXPECT_EQ(getInt(gameRow("t1-g1"), "timedout"), 0);
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1", "perm t1", "game t1-g2", "game t1-g3"}));
}

}  // namespace
}  // namespace vantor::tourneytest
