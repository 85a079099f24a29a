// Incoming tourney and game rows: what each kind of row does, who may send
// it, and what a later row may not change.
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

using Incoming = TourneyFixture;

// A relayed tourney row as the link hands it over.
Value relayed(const std::string& tid, const std::string& from, Value fields = Value::object()) {
  // Without overrides this is bob's open request to ann: neither accepted, declined nor cancelled,
  // with no winner and `ended` 0. Tests override just the fields that turn it into another kind of
  // row, so a changed default here shifts the meaning of many cases below.
  Value m{{"_name", "tourney"}, {"_id", tid},        {"tid", tid},       {"from", from},
          {"players", TourneyFixture::players("ann", "bob")}, {"creator", "bob"}, {"bet", 100},
          {"name", tid},        {"gametype", 1},     {"structure", 2},   {"accepted", 0},
          {"declined", 0},      {"cancelled", 0},    {"winner", ""},     {"surrendered", ""},
          {"started", 1000},    {"ended", 0},        {"tcount", 1},      {"gcount", 3},
          {"israndom", 0},      {"timedout", 0},     {"_deliveredTo", Value::array()}};
  // An override replaces a default or adds a key the base lacks, such as `deleted`, which is
  // absent unless a case sets it.
  for (auto& [k, v] : fields.items()) m[k] = v;
  return m;
}

// The second argument of incomingTourney is false while a sync runs and true for a row that
// arrives on its own; the third says whether the row is new to this device. The row is stored in
// both situations, only the popup differs.
TEST_F(Incoming, ARequestShowsItsPopupOnlyOutsideASync) {
  ASSERT_TRUE(_gm.incomingTourney(relayed("t1", "bob"), false, true));
  EXPECT_TRUE(popups.empty()) << "during a sync the link shows the requests afterwards";
  Value row = tourneyRow("t1");
  EXPECT_EQ(getInt(row, "status"), 2);
  EXPECT_EQ(getInt(row, "isnew"), 1);
  ASSERT_TRUE(_gm.incomingTourney(relayed("t2", "bob"), true, true));
  EXPECT_EQ(dismissed, (std::vector<std::string>{"rematch"}));
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"newTournament_request_title"}));
  // The pending check goes by what is stored, not by what was shown. One popup is already up for
  // t2, and the check adds one for t1 and one for t2 again, which makes three.
  _gm.checkForPendingTournamentRequests();
  EXPECT_EQ(popups.size(), 3u) << "both waiting requests";
}

TEST_F(Incoming, RowsOfOthersThanTheTourneysPlayersAreDropped) {
  storeTourney("t1", {{"players", players("bob", "ann")}});
  // The forged row lists eve among its own players, so a check of the sender against the row
  // itself would pass. The row has to be judged by the players already stored, bob and ann.
  Value forged = relayed("t1", "eve", {{"players", players("eve", "ann")}, {"winner", "eve"}, {"ended", 9}});
  EXPECT_TRUE(_gm.incomingTourney(forged, true, true)) << "acknowledged, so it is not offered again";
  EXPECT_EQ(getString(tourneyRow("t1"), "winner"), "");
  // Nothing is stored under t9 to compare with. Either outcome is accepted, a refusal or an
  // acknowledgement, as long as an acknowledged row has not been stored.
  EXPECT_FALSE(_gm.incomingTourney(relayed("t9", "eve"), true, true) && Db.getTournamentRow("t9"))
      << "a new tourney from someone who is not in it";
  // The players are valid here and only `from` is missing, so the sender alone decides. The return
  // value is left open; what counts is that no row appears.
  Value noSender = relayed("t8", "bob");
  noSender.erase("from");
  _gm.incomingTourney(noSender, true, true);
  EXPECT_FALSE(Db.getTournamentRow("t8"));
  // The game row names the real players of t1, yet its sender eve is not one of them. Note that
  // game rows spell the key `gameType`, while tourney rows use `gametype`.
  Value game{{"_name", "game"}, {"_id", "g1"}, {"gid", "g1"}, {"tid", "t1"}, {"from", "eve"},
             {"players", players("bob", "ann")}, {"bet", 5}, {"gameType", 1}, {"structure", 2}};
  EXPECT_TRUE(_gm.incomingGame(game, true));
  EXPECT_FALSE(Db.getGameRow("g1"));
  EXPECT_TRUE(popups.empty());
}

TEST_F(Incoming, CreationFieldsStayAsFirstStored) {
  ASSERT_TRUE(_gm.incomingTourney(relayed("t1", "bob"), false, true));
  // The sender is the rightful creator, which shows that the creation fields are fixed for
  // everyone and not just for strangers. `accepted` is changed in the same row to prove that the
  // row was merged and not dropped as a whole.
  Value later = relayed("t1", "bob", {{"creator", "ann"}, {"bet", 1}, {"gcount", 7}, {"structure", 9},
                                      {"gametype", 4}, {"tcount", 40}, {"accepted", 1}});
  ASSERT_TRUE(_gm.incomingTourney(later, false, true));
  Value row = tourneyRow("t1");
  EXPECT_EQ(getString(row, "creator"), "bob");
  EXPECT_EQ(getInt(row, "bet"), 100);
  EXPECT_EQ(getInt(row, "gcount"), 3);
  EXPECT_EQ(getInt(row, "structure"), 2);
  EXPECT_EQ(getInt(row, "gametype"), 1);
  EXPECT_EQ(getInt(row, "tcount"), 1);
  EXPECT_EQ(getInt(row, "accepted"), 1) << "what may change does";
}

TEST_F(Incoming, ARandomTourneyOfAnotherPlayerIsNumberedOnceAndAcceptedAtOnce) {
  // Bob's stored count of 2 makes this his third tourney. The 9 in the offer is ignored, since the
  // number is counted on this device.
  Db.setTourneyCount("bob", 2);
  Value offer = relayed("r1", "bob", {{"players", players("_random", "bob")}, {"israndom", 1}, {"tcount", 9}});
  ASSERT_TRUE(_gm.incomingTourney(offer, true, true));
  Value row = tourneyRow("r1");
  EXPECT_EQ(getInt(row, "tcount"), 3);
  // The store keeps `players` as JSON text, hence the comparison with dump(). Ann is put exactly
  // where "_random" stood; the order matters because seats are derived from it.
  EXPECT_EQ(row["players"], players("ann", "bob").dump()) << "ann takes the open seat";
  EXPECT_EQ(getInt(row, "accepted"), 1) << "accepted without a popup";
  EXPECT_TRUE(popups.empty());
  // Accepting changes the tourney on ann's side, so her own row has to go out to bob.
  EXPECT_EQ(out, (std::vector<std::string>{"tourney r1"}));
  // Later rows of the same tourney keep its number.
  ASSERT_TRUE(_gm.incomingTourney(relayed("r1", "bob", {{"players", players("ann", "bob")}, {"israndom", 1},
                                                        {"accepted", 1}, {"surrendered", "bob"}, {"winner", "ann"},
                                                        {"ended", 50}}),
                                  false, true));
  // The later row carries the default `tcount` of 1 and is still flagged random. Numbering it
  // again would give 4 and raise bob's count with every further row.
  EXPECT_EQ(getInt(tourneyRow("r1"), "tcount"), 3);
  EXPECT_EQ(Db.getTourneyCount("bob"), 3);
}

TEST_F(Incoming, AcceptanceOfOwnRandomOfferFillsInTheOpponent) {
  // This is the reverse of the case above: ann made the offer, and her stored rows still hold
  // "_random" in the opponent's seat until somebody accepts.
  storeTourneyWithTables("r1", 3, {{"players", players("_random", "ann")}, {"israndom", 1}, {"accepted", 0}});
  storeGame("r1-g1", "r1", {{"players", players("_random", "ann")}});
  _gm.refreshTournamentsFromDb();
  scene = GameManager::kTableScene;
  Value accepted = relayed("r1", "cat", {{"players", players("cat", "ann")}, {"creator", "ann"}, {"israndom", 1},
                                         {"accepted", 1}});
  ASSERT_TRUE(_gm.incomingTourney(accepted, true, true));
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"newTournament_accepted_title"}));
  EXPECT_EQ(popups[0].args[0], "cat");
  // An ASSERT, because the next lines index the first message and must not run on an empty list.
  ASSERT_FALSE(serverMessages.empty());
  EXPECT_EQ(getString(serverMessages[0], "_name"), "changeRandom");
  EXPECT_EQ(getString(serverMessages[0], "newTo"), "cat");
  EXPECT_EQ(getInt(serverMessages[0], "skipNotify"), 1);
  // The opponent's name has to reach four places: the server, the stored tables, the tourney held
  // in memory and the stored tourney row. The checks from here on cover each of them, and a missed
  // one would leave "_random" showing somewhere.
  EXPECT_EQ(gameRow("r1-g1")["players"], players("cat", "ann").dump());
  EXPECT_EQ(_gm.getTourneyOponentName("r1"), "cat");
  EXPECT_EQ(randomUpdates, (std::vector<std::string>{"r1 cat ann 1"}));
  EXPECT_EQ(tourneyRow("r1")["players"], players("cat", "ann").dump());
}

// Rows of a table stored on this device: bob (listed first, position 1 in
// hand 1) moved last, either closing the table or leaving ann to act for
// longer than the time limit.
void tableRows(const std::string& gid, bool closedForBob, long long now) {
  // `stime` lies one second beyond the limit, because idleness of exactly the limit does not count
  // as a time-out. A closed table has the action "gameWin" and next turn 0, so nobody is left to
  // act; otherwise next turn 2 points at ann in hand 1.
  Value r{{"id", gid + "-last"}, {"hand", 1},       {"gameid", gid},   {"tid", "t1"},
          {"actioncounter", 30}, {"position", 1},   {"action", closedForBob ? "gameWin" : "bet"},
          {"amount", 0},         {"round", 1},      {"p1chips", 0},    {"p2chips", 0},
          {"pot", "0"},          {"cards", ""},     {"nextturn", closedForBob ? 0 : 2},
          {"status", 2},         {"isnew", 0},      {"k", ""},         {"stime", now - _turnTimeLimit - 1}};
  ASSERT_TRUE(Db.insertActions({r}));
}

TEST_F(Incoming, WhatEachEndOrAnswerDoes) {
  enum Rows { none, closedForBob, annIdle };
  struct Case {
    const char* what;
    // Value() and Value::object() differ here: null stores nothing at all, while an empty object
    // stores the tourney with its tables and no extra fields.
    Value stored;  // fields of the tourney stored before, null for none
    Value fields;  // fields of the relayed row
    bool isNew;
    std::vector<std::string> popups;
    std::vector<std::string> sent;
    int deleted;   // stored `deleted` afterwards, -1: the row is gone
    int playable;
    Rows rows = none;  // what this device's own rows of the tables say
  };
  const Value deliveredToAnn = Value::array({"ann"});
  // Rows of tourneys that never got going (cancelled, declined, timed out before acceptance) are
  // removed, while finished ones stay. "confirmEnd" needs this device's own rows to show bob's
  // win, so the annIdle cases send nothing. "perm" goes out only when the end is new to ann; the
  // same end already delivered to her sends "confirmEnd" alone.
  const std::vector<Case> cases = {
      {"deleted by ann elsewhere", Value::object(), {{"deleted", Value::array({"ann"})}, {"winner", "bob"}}, true,
       {}, {}, 1, 1},
      {"cancelled, never loaded", Value(), {{"cancelled", 1}}, true, {}, {"server addToField"}, -1, 1},
      {"cancelled, loaded", Value::object(), {{"cancelled", 1}}, true, {"newTournament_cancelled_title"},
       {"server addToField"}, -1, 1},
      // Every table closed here: the server may drop the held messages, and
      // ann's device stands behind bob's win.
      {"finished, new to ann", Value::object(), {{"accepted", 1}, {"winner", "bob"}, {"ended", 9}}, true, {},
       {"server confirmEnd", "perm t1"}, 0, 1, closedForBob},
      {"finished, seen before", Value::object(),
       {{"accepted", 1}, {"winner", "bob"}, {"ended", 9}, {"_deliveredTo", deliveredToAnn}}, false, {},
       {"server confirmEnd"}, 0, 0, closedForBob},
      {"timed out, accepted, new", Value::object(),
       {{"accepted", 1}, {"timedout", 1}, {"winner", "bob"}, {"surrendered", "ann"}, {"ended", 9}}, true,
       {"timeOut_you_title"}, {}, 0, 0, annIdle},
      {"timed out, accepted, seen", Value::object(),
       {{"accepted", 1}, {"timedout", 1}, {"winner", "bob"}, {"surrendered", "ann"}, {"ended", 9},
        {"_deliveredTo", deliveredToAnn}},
       false, {}, {}, 0, 0, annIdle},
      {"timed out, never accepted", Value::object(), {{"timedout", 1}, {"cancelled", 0}}, true, {},
       {"server addToField"}, -1, 1},
      {"surrendered by bob", Value::object(),
       {{"accepted", 1}, {"surrendered", "bob"}, {"winner", "ann"}, {"ended", 9}}, true,
       {"newTournament_surrendered_title"}, {"server addToField"}, 0, 1},
      {"declined by bob", Value::object(), {{"creator", "ann"}, {"players", players("bob", "ann")}, {"declined", 1}},
       true, {"newTournament_declined_title"}, {"server addToField"}, -1, 1},
      {"accepted by bob", Value::object(), {{"creator", "ann"}, {"players", players("bob", "ann")}, {"accepted", 1}},
       true, {"newTournament_accepted_title"}, {}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh fixture, since all of them use the id t1 and compare the complete
    // lists of popups and sent messages. The framework's own TearDown then closes the last case.
    TearDown();
    SetUp();
    Value m = relayed("t1", "bob", c.fields);
    if (!c.stored.is_null()) {
      Value s = c.stored;
      // Players and creator are copied from the relayed row. Stored values stay as first stored
      // and the sender is checked against them, so a mismatch would make the "declined" and
      // "accepted" cases test something else.
      s["players"] = m["players"];
      s["creator"] = m["creator"];
      s["status"] = 1;
      storeTourneyWithTables("t1", 3, s);
      if (c.rows != none)
        for (int i = 1; i <= 3; ++i) tableRows("t1-g" + std::to_string(i), c.rows == closedForBob, *serverNow);
    }
    ASSERT_TRUE(_gm.incomingTourney(m, true, c.isNew));
    EXPECT_EQ(popupTitles(), c.popups);
    EXPECT_EQ(out, c.sent);
    auto row = Db.getTournamentRow("t1");
    // A negative value stands for a missing row, which differs from `deleted` 1, where the row is
    // kept and only marked.
    if (c.deleted < 0) {
      EXPECT_FALSE(row) << "purged at once: a received row needs no receipt";
    } else {
      // Stops the test before the empty result would be dereferenced.
      ASSERT_TRUE(row);
      EXPECT_EQ(getInt(*row, "deleted"), c.deleted);
      EXPECT_EQ(getInt(*row, "playable"), c.playable);
    }
  }
}

// The rows closing the opponent's last moves travel behind the tourney row:
// the server may drop this device's held messages only once every table has
// closed here, or it would drop those rows too.
struct FinishedCleanup : Incoming {
  // Leaves every test with a surrendered tourney whose three tables are all still open, so the
  // cleanup is pending. `out` is cleared because the surrender itself has already sent a message,
  // and the tests compare the whole list.
  void SetUp() override {
    Incoming::SetUp();
    storeTourneyWithTables("t1", 3, {{"players", players("ann", "bob")}, {"creator", "bob"}});
    ASSERT_TRUE(_gm.incomingTourney(
        relayed("t1", "bob", {{"accepted", 1}, {"surrendered", "bob"}, {"winner", "ann"}, {"ended", 9}}), true, true));
    ASSERT_EQ(countOut("perm"), 0) << "no table has its closing row yet";
    out.clear();
  }
  // The id depends on the table alone, so a second call for the same table yields the same row
  // again, as a repeated delivery would.
  Value closingRow(const std::string& gid) {
    return Value{{"id", gid + "-win"}, {"hand", 4},     {"gameid", gid},    {"tid", "t1"},
                 {"actioncounter", 30}, {"position", 1}, {"action", "gameWin"}, {"amount", 0},
                 {"round", 1},          {"p1chips", 0},  {"p2chips", 3000}, {"pot", "0"},
                 {"cards", ""},         {"nextturn", 0}, {"status", 2},     {"isnew", 1},
                 {"k", ""},             {"stime", 9}};
  }
  // The row goes into the store before the manager is told, because actionStored reports a row
  // that is already there.
  void closingRowArrives(const std::string& gid) {
    Value r = closingRow(gid);
    ASSERT_TRUE(Db.insertActions({r}));
    _gm.actionStored(r);
  }
};

TEST_F(FinishedCleanup, WaitsForEveryTablesClosingRow) {
  closingRowArrives("t1-g1");
  // A table can also close through its game row: t1-g2 never gets a "gameWin" action, its
  // surrender and winner are enough. After this two of three tables are closed.
  Value surrenderedTable{{"_name", "game"}, {"_id", "t1-g2"}, {"gid", "t1-g2"}, {"tid", "t1"}, {"from", "bob"},
                         {"players", players("ann", "bob")}, {"winner", "ann"}, {"surrendered", "bob"}, {"ended", 9}};
  ASSERT_TRUE(_gm.incomingGame(surrenderedTable, true));
  EXPECT_EQ(countOut("perm"), 0) << "t1-g3 is still open";
  closingRowArrives("t1-g3");
  EXPECT_EQ(out, (std::vector<std::string>{"perm t1"}));
  // Neither a repeated closing row nor a later clean sync may ask again.
  closingRowArrives("t1-g3");
  _gm.onSyncComplete(Value{{"error", false}});
  EXPECT_EQ(countOut("perm"), 1) << "asked once";
}

TEST_F(FinishedCleanup, AnErrorFreeSyncEndsTheWait) {
  // A sync that failed may have left closing rows behind, so the wait goes on. After one without
  // errors nothing more is due, and the cleanup goes out although no table has closed.
  _gm.onSyncComplete(Value{{"error", true}});
  EXPECT_EQ(countOut("perm"), 0);
  _gm.onSyncComplete(Value{{"error", false}});
  EXPECT_EQ(out, (std::vector<std::string>{"perm t1"}));
  EXPECT_TRUE(_gm.cleanupWaiting().empty());
}

TEST_F(Incoming, AFinishedTourneyWhoseTablesClosedIsCleanedUpAtOnce) {
  storeTourneyWithTables("t1", 3, {{"players", players("ann", "bob")}, {"creator", "bob"}});
  for (int i = 1; i <= 3; ++i) {
    // The game rows already carry a winner, and that closes the tables even though their last
    // action is an unanswered "bet". With the same actions but no winner in the game rows, the
    // timed-out cases above send nothing.
    storeGame("t1-g" + std::to_string(i), "t1", {{"winner", "bob"}, {"timedout", 1}});
    tableRows("t1-g" + std::to_string(i), false, *serverNow);
  }
  ASSERT_TRUE(_gm.incomingTourney(
      relayed("t1", "bob", {{"accepted", 1}, {"winner", "bob"}, {"timedout", 1}, {"surrendered", "ann"}, {"ended", 9}}),
      true, true));
  EXPECT_EQ(out, (std::vector<std::string>{"perm t1"}));
}

TEST_F(Incoming, ASurrenderSeenOnItsTableScreenGoesBackToTheLobbyFirst) {
  storeTourneyWithTables("t1", 3, {{"players", players("ann", "bob")}, {"creator", "bob"}});
  scene = GameManager::kTableScene;
  // The scene alone does not say which tourney is on screen; the parameters name t1, the one that
  // bob surrenders.
  _sceneParamsWorkAround = Value{{"tournamentID", "t1"}};
  ASSERT_TRUE(_gm.incomingTourney(relayed("t1", "bob", {{"accepted", 1}, {"surrendered", "bob"}, {"winner", "ann"},
                                                        {"ended", 9}}),
                                  true, true));
  EXPECT_EQ(scenes, (std::vector<std::string>{"scenes.scene_main"}));
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"newTournament_surrendered_title"}));
}

TEST_F(Incoming, AFailedStoreGivesNoReceiptAndChangesNothing) {
  // A cancelled row normally sends a message even for a tourney never loaded here. With the insert
  // failing, empty lists show that storing comes before every side effect, and the false result
  // withholds the acknowledgement.
  failInsertsInto("tourneys");
  EXPECT_FALSE(_gm.incomingTourney(relayed("t1", "bob", {{"cancelled", 1}}), true, true));
  EXPECT_TRUE(out.empty() && popups.empty());
}

TEST_F(Incoming, GameRowsNameTheUserInTheOpenSeatAndKeepTheStoredHand) {
  // Bob's time-out of ann was taken here: its tables follow it.
  storeTourney("t1", {{"players", players("ann", "bob")}, {"creator", "bob"}, {"winner", "bob"}, {"timedout", 1},
                      {"surrendered", "ann"}, {"ended", 77}});
  // The row still says "_random" although t1 is stored with ann and bob. As bob sent it, the open
  // seat can only be ann's.
  Value g{{"_name", "game"}, {"_id", "g1"}, {"gid", "g1"}, {"tid", "t1"}, {"from", "bob"},
          {"players", players("_random", "bob")}, {"bet", 100}, {"gameType", 1}, {"structure", 2}};
  ASSERT_TRUE(_gm.incomingGame(g, true));
  EXPECT_EQ(gameRow("g1")["players"], players("ann", "bob").dump());
  ASSERT_NE(_gm.game("g1"), nullptr);
  // The hand is progress kept on this device. The closing row below has no `hand`, and taking it
  // over as a whole would lose the 7.
  Db.updateGameHand("g1", 7);
  Value end = g;
  end["winner"] = "bob";
  end["ended"] = 77;
  end["timedout"] = 1;
  end["bet"] = 1;
  ASSERT_TRUE(_gm.incomingGame(end, false));
  Value row = gameRow("g1");
  EXPECT_EQ(getInt(row, "hand"), 7);
  EXPECT_EQ(getInt(row, "bet"), 100) << "the buy-in stays as first stored";
  EXPECT_EQ(getString(row, "winner"), "bob");
  EXPECT_TRUE(_gm.game("g1")->ended);
  EXPECT_EQ(_gm.game("g1")->timedout, 1);
  // `gameWon` is optional, and both unset and false pass: ann must not be shown as the winner of a
  // table bob won.
  EXPECT_FALSE(_gm.game("g1")->gameWon.value_or(false));

  // ann's own random table, synced from her other device, keeps "_random".
  Value own{{"_name", "game"}, {"_id", "g2"}, {"gid", "g2"}, {"tid", "t2"}, {"from", "ann"},
            {"players", players("_random", "ann")}, {"bet", 100}, {"gameType", 1}, {"structure", 2}};
  ASSERT_TRUE(_gm.incomingGame(own, true));
  EXPECT_EQ(gameRow("g2")["players"], players("_random", "ann").dump());
}

TEST_F(Incoming, MarkingSeenClearsStoreAndMemory) {
  storeTourneyWithTables("t1", 3, {{"isnew", 1}});
  // Sets the flag only on the objects in memory. Marking has to clear both copies, otherwise the
  // badge of a seen table could come back from the one left over.
  for (auto& [gid, g] : _gm.games) g->isnew = 1;
  _gm.markGamesAndTourneyAsNotNew("t1");
  EXPECT_EQ(getInt(tourneyRow("t1"), "isnew"), 0);
  EXPECT_FALSE(_gm.getTourneyisNew("t1"));
  for (auto& [gid, g] : _gm.games) {
    EXPECT_EQ(g->isnew, 0);
    EXPECT_EQ(getInt(gameRow(gid), "isnew"), 0);
  }
}

}  // namespace
}  // namespace vantor::tourneytest
