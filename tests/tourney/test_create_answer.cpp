// Creating, answering, cancelling, deleting and opening tourneys.
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

using Creating = TourneyFixture;

TEST_F(Creating, RefusalsComeInOrderAndStoreNothing) {
  struct Case {
    const char* what;
    std::function<void(Creating&)> setup;
    std::string opponent;
    long long bet;
    const char* popup;  // none: the creation goes ahead
  };
  const std::vector<Case> cases = {
      {"three random offers waiting",
       [](Creating& f) {
         for (auto id : {"r1", "r2", "r3"})
           f.storeTourney(id, {{"israndom", 1}, {"accepted", 0}, {"players", players("_random", "ann")}});
       },
       "_random", 100, "random_creating_max_title"},
      {"three random offers do not stop a friend's tourney",
       [](Creating& f) {
         for (auto id : {"r1", "r2", "r3"})
           f.storeTourney(id, {{"israndom", 1}, {"accepted", 0}, {"players", players("_random", "ann")}});
       },
       "bob", 100, nullptr},
      {"six running tourneys",
       [](Creating& f) {
         for (int i = 0; i < 6; ++i) f.storeTourney("t" + std::to_string(i), {{"accepted", i % 2}});
       },
       "bob", 100, "newTournament_max_title"},
      {"six running tourneys with the premium status",
       [](Creating& f) {
         f.premium = true;
         for (int i = 0; i < 6; ++i) f.storeTourney("t" + std::to_string(i));
       },
       "bob", 100, nullptr},
      {"no bankroll level", [](Creating& f) { f.level = 0; }, "bob", 1, "newTournament_cantAfford_title"},
      {"the stake at all tables exceeds the balance", [](Creating& f) { f.balance = 250; }, "bob", 100,
       "newTournament_cantAfford_title"},
      {"no server time yet", [](Creating& f) { f.serverNow.reset(); }, "bob", 100,
       "newTournament_noServerTime_title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.setup(*this);
    _gm.refreshTournamentsFromDb();
    const size_t before = _gm.tournaments.size();
    const bool ok = _gm.createTourney(c.opponent, c.bet, 3, 1, 2, c.opponent == "_random");
    runTimers();
    _gm.refreshTournamentsFromDb();
    if (c.popup) {
      EXPECT_FALSE(ok);
      ASSERT_EQ(popups.size(), 1u);
      EXPECT_EQ(popups[0].title, c.popup);
      EXPECT_EQ(_gm.tournaments.size(), before);
      EXPECT_TRUE(out.empty() && spent.empty());
    } else {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(popups.empty());
      EXPECT_EQ(_gm.tournaments.size(), before + 1);
    }
  }
}

TEST_F(Creating, ANewTourneySendsItselfThenItsTablesSpendsTheWholeStakeAndOpens) {
  Db.setTourneyCount("bob", 4);
  ASSERT_TRUE(_gm.createTourney("bob", 200, 5, 1, 2, false));
  EXPECT_TRUE(out.empty()) << "the creation waits for the wait indicator";
  runTimers();
  ASSERT_EQ(out.size(), 6u);
  const std::string tid = "id1";
  EXPECT_EQ(out[0], "tourney " + tid + " to bob") << "the tourney before its tables; the invitee gets a push note";
  for (int i = 1; i < 6; ++i) EXPECT_EQ(out[i].rfind("game ", 0), 0u) << out[i];
  Value row = tourneyRow(tid);
  EXPECT_EQ(getInt(row, "tcount"), 5);
  EXPECT_EQ(Db.getTourneyCount("bob"), 5);
  EXPECT_EQ(getString(row, "creator"), "ann");
  EXPECT_EQ(getInt(row, "started"), *serverNow);
  EXPECT_EQ(getInt(row, "status"), 0);
  EXPECT_EQ(_gm.getTournamentGameIDs(tid).size(), 5u);
  EXPECT_EQ(spent, (std::vector<long long>{1000}));
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0], std::string(GameManager::kTableScene) +
                           R"( {"isNew":true,"newRandomGame":false,"tournamentID":"id1"})");
  EXPECT_EQ(getString(_sceneParamsWorkAround, "tournamentID"), tid);
}

TEST_F(Creating, ARandomOfferGoesOutWithoutAPushNote) {
  ASSERT_TRUE(_gm.createTourney("_random", 100, 3, 1, 2, true));
  runTimers();
  EXPECT_EQ(out.front(), "tourney id1");
  EXPECT_EQ(getInt(tourneyRow("id1"), "israndom"), 1);
}

TEST_F(Creating, AFailedStoreOfTheTourneyMakesNoTablesAndSpendsNothing) {
  failInsertsInto("tourneys");
  ASSERT_TRUE(_gm.createTourney("bob", 100, 3, 1, 2, false));
  runTimers();
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(_gm.games.empty());
  EXPECT_TRUE(spent.empty());
  EXPECT_TRUE(scenes.empty());
}

using Answering = TourneyFixture;

TEST_F(Answering, AcceptingOpensTheTableOrGoesBackToTheLobby) {
  for (bool onTable : {false, true}) {
    SCOPED_TRACE(onTable ? "on the table screen" : "in the lobby");
    TearDown();
    SetUp();
    storeTourneyWithTables("t1", 3, {{"creator", "bob"}, {"accepted", 0}});
    scene = onTable ? GameManager::kTableScene : "scenes.scene_main";
    _gm.tournamentAccept("t1");
    EXPECT_EQ(getInt(tourneyRow("t1"), "accepted"), 1);
    EXPECT_EQ(getInt(tourneyRow("t1"), "status"), 0);
    EXPECT_TRUE(_gm.isAccepted("t1"));
    EXPECT_EQ(out, (std::vector<std::string>{"tourney t1"}));
    runTimers();
    ASSERT_EQ(scenes.size(), 1u);
    if (onTable) EXPECT_EQ(scenes[0], R"(scenes.scene_main {"gotoTourney":"t1"} back)");
    else EXPECT_EQ(scenes[0].rfind(GameManager::kTableScene, 0), 0u);
  }
}

TEST_F(Answering, RequestPopupQuotesTheWholeStakeAndItsButtonsAnswer) {
  storeTourneyWithTables("t1", 3, {{"creator", "bob"}, {"accepted", 0}, {"bet", 150}});
  _gm.openTourney("t1");
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].title, "newTournament_request_title");
  ASSERT_EQ(popups[0].args.size(), 5u);
  EXPECT_EQ(popups[0].args[0], "bob");
  EXPECT_EQ(popups[0].args[1], 3);
  EXPECT_EQ(popups[0].args[3], 150);
  EXPECT_EQ(popups[0].args[4], 450);
  EXPECT_TRUE(scenes.empty()) << "the request stands in the way of the table screen";
  popups[0].buttons[1].func();  // decline
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1", "server addToField", "perm t1"}));
  EXPECT_EQ(rowsRemoved, (std::vector<std::string>{"t1"}));
  EXPECT_TRUE(_gm.getTournaments().empty()) << "declined rows are not listed";
}

TEST_F(Answering, AFailedDeclineSendsNothingButStillDropsTheLobbyRow) {
  storeTourneyWithTables("t1", 3, {{"creator", "bob"}, {"accepted", 0}});
  failUpdatesOf("tourneys");
  _gm.tournamentDecline("t1");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rowsRemoved, (std::vector<std::string>{"t1"}));
}

TEST_F(Answering, DeletingARandomOfferAndPurgingWaitsForTheReceipt) {
  storeTourneyWithTables("r1", 3, {{"players", players("_random", "ann")}, {"israndom", 1}, {"accepted", 0},
                                  {"status", 0}});
  ASSERT_TRUE(_gm.deleteTourney("r1"));
  EXPECT_EQ(out, (std::vector<std::string>{"server publicRemove", "server addToField"}));
  EXPECT_EQ(getString(serverMessages[1], "add"), "ann");
  EXPECT_EQ(getInt(_gm.tournaments["r1"], "deleted"), 1);
  EXPECT_TRUE(Db.getTournamentRow("r1")) << "the row still waits for its receipt";
  Db.markAsDelivered("tourney", "r1");
  _gm.deleteMarkedTourneys();
  EXPECT_FALSE(Db.getTournamentRow("r1"));
  EXPECT_TRUE(Db.getGameIDsFromTournament("r1").empty());
}

TEST_F(Answering, CancellingSendsOnlyWhenStored) {
  storeTourneyWithTables("t1", 3, {{"accepted", 0}});
  ASSERT_TRUE(_gm.tournamentCancelled("t1"));
  EXPECT_EQ(out, (std::vector<std::string>{"tourney t1", "perm t1"}));
  out.clear();
  failUpdatesOf("tourneys");
  EXPECT_FALSE(_gm.tournamentCancelled("t1"));
  EXPECT_TRUE(out.empty());
}

TEST_F(Answering, OpeningANotPlayableTourneyTellsWhy) {
  storeTourneyWithTables("mine", 3, {{"timedout", 1}, {"surrendered", "ann"}, {"ended", 10}, {"winner", "bob"}});
  storeTourneyWithTables("other", 3, {{"ended", 10}, {"winner", "bob"}});
  Db.setNotPlayable("mine");
  Db.setNotPlayable("other");
  _gm.refreshTournamentsFromDb();
  _gm.openTourney("mine");
  _gm.openTourney("other");
  _gm.openTourney("unknown");
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"main_timedOutPopup_title", "main_notPlayablePopup_title",
                                                     "main_notPlayablePopup_title"}));
  EXPECT_TRUE(scenes.empty());
}

}  // namespace
}  // namespace vantor::tourneytest
