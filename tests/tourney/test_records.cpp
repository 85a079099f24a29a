// Records and queries of the tourney manager on a real store.
#include "modules/game/Actions.h"
#include "modules/game/Blinds.h"
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

using Records = TourneyFixture;

// Three groups are expected: tourneys waiting for ann, then running ones, then finished ones by
// falling end time. "unseen" ended at 400 but leads because of its one unseen table, ahead of
// "running", where bob is to act.
TEST_F(Records, LobbyOrderPutsWaitingTourneysFirstAndNewestEndsLastGroupFirst) {
  storeTourneyWithTables("running", 3);
  storeTourneyWithTables("unseen", 3, {{"ended", 400}});
  // Stored as 100, 300, 200, so that the order of insertion cannot pass for the sorted one.
  for (auto [tid, ended] : {std::pair{"f100", 100}, {"f300", 300}, {"f200", 200}}) storeTourneyWithTables(tid, 3, {{"ended", ended}});
  // Every table has a newest action: the running one waits for bob, one
  // finished table of "unseen" is still unseen by ann.
  for (auto& [gid, g] : _gm.games) {
    // Next turn is 1 for every table, so no tourney waits because of a turn; the unseen flag alone
    // lifts "unseen" to the top.
    g->ended = g->tournamentID != "running";
    const bool unseen = gid == "unseen-g2";
    // ann is listed second: she holds seat 2 in odd hands, so next turn 1 is bob's.
    MyTurn.addNewestAction(g->tournamentID, gid, gid + "-a", Value(unseen ? 1 : 0), 1, 1, 5, 4999000);
  }
  std::vector<std::string> order;
  for (const auto& rec : _gm.getSortedTournaments()) order.push_back(getString(rec, "id"));
  EXPECT_EQ(order, (std::vector<std::string>{"unseen", "running", "f300", "f200", "f100"}));
}

TEST_F(Records, QueriesOnAKnownAndAnUnknownTourney) {
  storeTourneyWithTables("t1", 3, {{"players", players("_random", "ann")}, {"tcount", 2}, {"winner", "x"},
                                  {"surrendered", "bob"}, {"israndom", 1}, {"accepted", 0}});
  // The name is built from both players in stored order and the tourney number. "_random" is
  // replaced by a translated text here, while getTourneyOponentName returns it raw.
  auto [name, random] = _gm.getTourneyName("t1");
  EXPECT_EQ(name, _l.get("random_substitute_name") + " VS ann 2");
  EXPECT_TRUE(random);
  EXPECT_EQ(_gm.getTourneyOponentName("t1"), "_random");
  EXPECT_FALSE(_gm.getTourneyWinner("t1")) << "a one-character winner is none";
  EXPECT_EQ(_gm.getTourneySurrenderer("t1"), "bob");
  EXPECT_TRUE(_gm.isUnacceptedRandom("t1"));
  EXPECT_TRUE(_gm.isRandom("t1"));
  EXPECT_FALSE(_gm.isAccepted("t1"));
  EXPECT_EQ(_gm.getTourneyBuyin("t1"), 100);

  // An unknown id must give an empty result of the matching kind, not an error: an empty name, an
  // empty optional, false, 0 or an empty list.
  EXPECT_EQ(_gm.getTourneyName("nope").first, "");
  EXPECT_FALSE(_gm.getTourneyEndTime("nope"));
  EXPECT_FALSE(_gm.getTourneyOponentName("nope"));
  EXPECT_FALSE(_gm.getTourneySurrenderer("nope"));
  EXPECT_FALSE(_gm.isAccepted("nope") || _gm.isRandom("nope") || _gm.isUnacceptedRandom("nope"));
  EXPECT_FALSE(_gm.getTourneyisNew("nope") || _gm.getIsPlayable("nope"));
  EXPECT_EQ(_gm.getTourneyBuyin("nope"), 0);
  EXPECT_TRUE(_gm.getTournamentGameIDs("nope").empty());
}

TEST_F(Records, TheManagerAndBlindsShareOneStructureMap) {
  // The app's wiring, as start-up makes it.
  installEngineDefaults();
  Blinds.init();
  auto map = _gm.getBlindStructures();
  ASSERT_FALSE(map->empty());
  // Compares the pointers, not the contents: two equal copies would drift apart as soon as one
  // side fills in levels.
  EXPECT_EQ(Blinds.structures.get(), map.get());
  const int id = map->begin()->first;
  // Levels are filled on demand, so they are empty until getBlinds asks for this structure.
  ASSERT_TRUE(map->at(id).blinds.empty());
  ASSERT_TRUE(Blinds.getBlinds(id, 1));
  EXPECT_FALSE(map->at(id).blinds.empty()) << "levels that Blinds fills are seen through the manager";
  EXPECT_FALSE(_gm.getGameName(1, id, false).empty());
  // A reload refills that same map: both read the fresh structures.
  _gm.getBlindStructures(true);
  EXPECT_EQ(Blinds.structures.get(), _gm.getBlindStructures().get());
  EXPECT_TRUE(Blinds.structures->at(id).blinds.empty());
  Blinds.init();
  EXPECT_EQ(Blinds.structures.get(), map.get());
  Blinds.getBlinds(id, 1);
  EXPECT_FALSE(_gm.getBlindStructures()->at(id).blinds.empty());
}

// The list is complete when it reaches `gcount`, here 3. Caching it at two tables would hide the
// third for good, so until then the ids are read from the store.
TEST_F(Records, TableIdsAreCachedOnlyOnceEveryTableIsKnown) {
  storeTourney("t1", {{"gcount", 3}});
  storeGame("a", "t1");
  storeGame("b", "t1");
  _gm.addGames();
  _gm.refreshTournamentsFromDb();
  EXPECT_EQ(_gm.getTournamentGameIDs("t1").size(), 2u);
  EXPECT_FALSE(_gm.tournaments["t1"].contains("gameIDs")) << "a table is still on its way";
  storeGame("c", "t1");  // the third table arrives
  EXPECT_EQ(_gm.getTournamentGameIDs("t1").size(), 3u) << "the stored ids name the new table at once";
  // Makes the object for the named table only; with all three known the list may now be cached.
  _gm.addGames(std::vector<std::string>{"c"});
  EXPECT_EQ(_gm.getTournamentGameIDs("t1").size(), 3u);
  EXPECT_TRUE(_gm.tournaments["t1"].contains("gameIDs"));
}

TEST_F(Records, AddGamesMakesEachTableOnceWithTheStoredFields) {
  storeTourney("t1");
  storeGame("a", "t1", {{"isnew", 0}, {"winner", "bob"}, {"ended", 77}, {"hidden", 1}});
  storeGame("b", "t1", {{"isnew", 1}, {"winner", "bob"}});
  _gm.addGames();
  Game* first = _gm.game("a");
  // Keeps the address to show that a second addGames does not rebuild the object, since a rebuilt
  // one would lose its state in memory and break pointers held elsewhere.
  ASSERT_NE(first, nullptr);
  _gm.addGames();
  EXPECT_EQ(_gm.game("a"), first) << "an object already made stays";
  EXPECT_EQ(_gm.games.size(), 2u);
  EXPECT_TRUE(first->gameOverKnown);
  EXPECT_TRUE(first->ended);
  EXPECT_FALSE(_gm.game("b")->gameOverKnown) << "an unseen end is not known yet";
  EXPECT_EQ(_gm.game("b")->isnew, 1);
}

TEST_F(Records, BadgeIsSentOnlyWhenTheCountChanges) {
  storeTourneyWithTables("t1", 1);
  // The action is unseen and that alone makes it count, as next turn 1 is bob's. Marking it seen
  // therefore brings the count to 0, and the drop must be sent too or the old badge would stay.
  MyTurn.addNewestAction("t1", "t1-g1", "x", Value(1), 1, 1, 4, 4999000);
  EXPECT_EQ(_gm.setBadgeCount(), 1);
  EXPECT_EQ(_gm.setBadgeCount(), 1);
  EXPECT_EQ(countOut("server badge"), 1);
  MyTurn.setNotNew("t1-g1");
  EXPECT_EQ(_gm.setBadgeCount(), 0);
  EXPECT_EQ(countOut("server badge"), 2);
}

TEST_F(Records, TurnSoundIsSilentOnlyForTheTableInFocus) {
  // Silence needs both the table scene and the focus on that very table. The last call keeps the
  // focus on g1 but leaves the scene, and the sound plays.
  focus = "g1";
  scene = GameManager::kTableScene;
  _gm.notifyMyTurn("g1");
  EXPECT_TRUE(sounds.empty());
  _gm.notifyMyTurn("g2");
  scene = "scenes.scene_main";
  _gm.notifyMyTurn("g1");
  EXPECT_EQ(sounds, (std::vector<std::string>{"menu.notification", "menu.notification"}));
}

}  // namespace
}  // namespace vantor::tourneytest
