// Tourneys, games and actions on a real file.
#include "modules/Cryption.h"
#include "store_fixture.h"

using namespace vantor;
using vantor::testing::StoreFixture;
using platform::Value;

namespace {

// A full row as it arrives from outside, made by the test user Ace7 and with status 0, which means
// not yet delivered. The start time carries a fraction on purpose, so that tests can see the store
// drop it. Columns the store fills itself, such as ownerid, deleted and playable, are left out.
Value tourney(const std::string& id, long long started = 100) {
  return Value{{"id", id},
               {"players", Value::parse(R"([{"name":"Bob"},{"name":"Ace7"}])")},
               {"creator", "Ace7"},
               {"bet", 50},
               {"name", id},
               {"gametype", 1},
               {"structure", 2},
               {"status", 0},
               {"accepted", 0},
               {"declined", 0},
               {"isnew", true},
               {"started", started + 0.75},
               {"ended", 0},
               {"tcount", 1},
               {"gcount", 3},
               {"israndom", 0}};
}

// Unlike a tourney row this one names its structure "structureid". It has no winner and no key,
// and a hand of 0 stands for "not known", as the insert test shows.
Value game(const std::string& id, const std::string& tid, long long hand = 1) {
  return Value{{"id", id},           {"tid", tid},      {"bet", 50},        {"hand", hand},
               {"name", ""},         {"players", Value::parse(R"([{"name":"Bob"},{"name":"Ace7"}])")},
               {"gametype", 1},      {"structureid", 2}, {"ended", 0},      {"status", 0},
               {"isnew", 1}};
}

// Builds an action whose key fits its own values. A test that later changes the amount, chips,
// cards, pot or next turn has to compute "k" again if the key is to verify.
Value action(const std::string& gid, const std::string& tid, int hand, int counter, Value amount = 20) {
  char id[64];
  // Hand and counter take two digits each, so game g1, hand 1, counter 2 gives "g10102". Tests
  // below use such ids literally.
  std::snprintf(id, sizeof id, "%s%02d%02d", gid.c_str(), hand, counter);
  Value pot = Value::parse("[[10,20],[0,0],[0,0],[0,0]]");
  return Value{{"id", id},        {"hand", hand},         {"gameid", gid},      {"tid", tid},
               {"actioncounter", counter}, {"position", 1}, {"action", "bet"}, {"amount", amount},
               {"round", 1},      {"p1chips", 990},       {"p2chips", 980},     {"pot", pot},
               {"cards", ""},     {"nextturn", 2},        {"status", 0},        {"isnew", 1},
               {"k", Cryption::getActionRowKey(tid, gid, 2, amount, 990, 980, "", pot)},
               {"stime", 1700000000}};
}

// Collects one column in row order, so comparing the result also checks the sorting. Other key
// columns, such as gameid, can be asked for by name.
std::vector<std::string> ids(const std::vector<Value>& rows, const char* key = "id") {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r[key]);
  return out;
}

}  // namespace

using GameStore = StoreFixture;

TEST_F(GameStore, InsertTourneyStoresTheRowWithItsKey) {
  open();
  Value t = tourney("t1");
  t["winner"] = "BOB";
  t["ended"] = 2000.9;
  t["k"] = "caller";  // a key that comes with a row is not used
  ASSERT_TRUE(db.insertTourney(t));
  auto row = db.getTournamentRow("t1");
  ASSERT_TRUE(row);
  Value& r = *row;
  EXPECT_EQ(r["players"], R"([{"name":"Bob"},{"name":"Ace7"}])");
  // Times are cut to whole seconds, not rounded: 100.75 becomes 100 and 2000.9 becomes 2000.
  EXPECT_EQ(r["started"], 100);
  EXPECT_EQ(r["ended"], 2000);
  EXPECT_EQ(r["ownerid"], 1);
  EXPECT_EQ(r["isnew"], 1);
  // The incoming row had none of these columns from surrendered to playable; the store supplies
  // their starting values.
  EXPECT_EQ(r["surrendered"], "");
  EXPECT_EQ(r["timedout"], 0);
  EXPECT_EQ(r["cancelled"], 0);
  EXPECT_EQ(r["deleted"], 0);
  EXPECT_EQ(r["playable"], 1);
  // The expected key is built from the winner in lower case and the end time as it was given,
  // 2000.9, followed by the bet and the game count.
  EXPECT_EQ(r["k"], Cryption::getTourneyRowKey("t1", "bob", 2000.9, 50, 3));
  EXPECT_FALSE(db.getTournamentRow("missing"));
}

TEST_F(GameStore, IncomingTourneyRowKeepsTheLocalColumns) {
  open();
  ASSERT_TRUE(db.insertTourney(tourney("t1")));
  ASSERT_TRUE(db.markTournamentAsDeleted("t1"));
  ASSERT_TRUE(db.setNotPlayable("t1"));
  // The new row says nothing about deleted or playable. Replacing the stored row outright would
  // bring a deleted tourney back to the list, so both must be carried over while status and
  // accepted come from the new row.
  Value again = tourney("t1");
  again["status"] = 2;
  again["accepted"] = 1;
  ASSERT_TRUE(db.insertTourney(again));
  auto r = *db.getTournamentRow("t1");
  EXPECT_EQ(r["deleted"], 1);
  EXPECT_EQ(r["playable"], 0);
  EXPECT_EQ(r["status"], 2);
  EXPECT_EQ(r["accepted"], 1);
  EXPECT_EQ(rows("SELECT id FROM tourneys").size(), 1u);
}

TEST_F(GameStore, GetTourneysFiltersOrdersAndDecodes) {
  open();
  ASSERT_TRUE(db.insertTourney(tourney("late", 300)));
  ASSERT_TRUE(db.insertTourney(tourney("early", 100)));
  ASSERT_TRUE(db.insertTourney(tourney("tieA", 200)));
  ASSERT_TRUE(db.insertTourney(tourney("tieB", 200)));
  // The rows that must be left out start at 50, 60 and 10, before all the others. If one slipped
  // through, "early" would lose its order of 1.
  ASSERT_TRUE(db.insertTourney(tourney("gone", 50)));
  ASSERT_TRUE(db.insertTourney(tourney("declined", 60)));
  ASSERT_TRUE(db.markTournamentAsDeleted("gone"));
  ASSERT_TRUE(db.setAsDeclined("declined"));
  // New rows belong to the current owner, so this one is stored in the same table but under
  // another user.
  ownerId = 2;
  ASSERT_TRUE(db.insertTourney(tourney("others", 10)));
  ownerId = 1;

  auto all = db.getTourneys();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all["early"]["order"], 1);
  // Two tourneys with the same start keep the order in which they were inserted.
  EXPECT_EQ(all["tieA"]["order"], 2);
  EXPECT_EQ(all["tieB"]["order"], 3);
  EXPECT_EQ(all["late"]["order"], 4);
  EXPECT_EQ(all["early"]["players"][1]["name"], "Ace7");

  // The order is numbered within the selection: "late" was fourth above and is first here. Naming
  // an id does not lift the filters for deleted rows and foreign owners.
  auto some = db.getTourneys(std::vector<std::string>{"late", "gone", "others"});
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some["late"]["order"], 1);
  EXPECT_TRUE(db.getTourneys(std::vector<std::string>{"gone"}).empty());
  // An empty list selects nothing, while leaving the argument out selects everything that passes
  // the filters.
  EXPECT_TRUE(db.getTourneys(std::vector<std::string>{}).empty());
}

TEST_F(GameStore, TourneyStateChanges) {
  open();
  for (auto id : {"a", "b", "c", "d"}) {
    Value t = tourney(id);
    // Starting from 2 makes the reset visible. Accepting, cancelling and ending put the status
    // back to 0, which makes the row undelivered again so that the change gets sent.
    t["status"] = 2;
    ASSERT_TRUE(db.insertTourney(t));
  }
  ASSERT_TRUE(db.setAsAccepted("a"));
  ASSERT_TRUE(db.setAsCancelled("b"));
  auto a = *db.getTournamentRow("a"), b = *db.getTournamentRow("b");
  EXPECT_EQ(a["accepted"], 1);
  EXPECT_EQ(a["status"], 0);
  EXPECT_EQ(b["cancelled"], 1);
  EXPECT_EQ(b["status"], 0);

  ASSERT_TRUE(db.setTourneyEnd("c", "key01", "Bob", 5000, "Ace7", true));
  auto c = *db.getTournamentRow("c");
  EXPECT_EQ(c["winner"], "Bob");
  EXPECT_EQ(c["ended"], 5000);
  EXPECT_EQ(c["k"], "key01");
  EXPECT_EQ(c["surrendered"], "Ace7");
  EXPECT_EQ(c["timedout"], 1);
  EXPECT_EQ(c["status"], 0);
  // Without a surrender or a time-out those columns stay.
  ASSERT_TRUE(db.setTourneyEnd("c", "key02", Value(), 6000, Value(), false));
  c = *db.getTournamentRow("c");
  // A null winner is written as an empty text and replaces "Bob", whereas a null surrender leaves
  // its column alone.
  EXPECT_EQ(c["winner"], "");
  EXPECT_EQ(c["surrendered"], "Ace7");
  EXPECT_EQ(c["timedout"], 1);

  ASSERT_TRUE(db.setNotPlayable("d"));
  // This is a change for this device alone, so the status stays at 2 and nothing is queued for
  // delivery.
  EXPECT_EQ((*db.getTournamentRow("d"))["status"], 2);
  EXPECT_EQ((*db.getTournamentRow("d"))["playable"], 0);
}

TEST_F(GameStore, WaitingRequestsAndDeletions) {
  open();
  Value mine = tourney("mine");  // made by the user: not a request
  Value theirs = tourney("theirs");
  theirs["creator"] = "Bob";
  // Both copies keep Bob as creator, so each differs from the listed request in one respect:
  // accepted or deleted.
  Value accepted = theirs, deleted = theirs;
  accepted["id"] = "accepted", accepted["accepted"] = 1;
  deleted["id"] = "deleted";
  for (const auto& t : {mine, theirs, accepted, deleted}) ASSERT_TRUE(db.insertTourney(t));
  ASSERT_TRUE(db.markTournamentAsDeleted("deleted"));
  EXPECT_EQ(ids(db.getWaitingTournamentRequests()), std::vector<std::string>{"theirs"});
  // The players are still JSON text here, while getTourneys() hands them out decoded.
  EXPECT_TRUE(db.getWaitingTournamentRequests()[0]["players"].is_string());

  // Listed for removal only once its receipt came.
  ASSERT_EQ(db.getTournamentRow("deleted").value()["status"], 0);
  // The deletion itself still has to be delivered. Listing the row earlier would let it be removed
  // while the deletion is unconfirmed.
  EXPECT_TRUE(db.getDeleteTournaments().empty());
  db.markAsDelivered("tourney", "deleted");
  EXPECT_EQ(db.getDeleteTournaments(), std::vector<std::string>{"deleted"});
}

TEST_F(GameStore, DeleteTournamentTakesGamesActionsAndChat) {
  open();
  ASSERT_TRUE(db.insertTourney(tourney("t1")));
  // The second tourney has a game, an action and a chat line of its own, so a delete without the
  // right condition would show in any of the four tables.
  ASSERT_TRUE(db.insertTourney(tourney("t2")));
  ASSERT_TRUE(db.insertGame(game("g1", "t1")));
  ASSERT_TRUE(db.insertGame(game("g2", "t2")));
  ASSERT_TRUE(db.insertActions({action("g1", "t1", 1, 1), action("g2", "t2", 1, 1)}));
  ASSERT_TRUE(db.addChatMsgs("hi", "Bob", "Ace7", "t1", 1, 1.5));
  ASSERT_TRUE(db.addChatMsgs("hi", "Bob", "Ace7", "t2", 1, 1.5));
  EXPECT_TRUE(db.deleteTournament("t1"));
  EXPECT_EQ(ids(rows("SELECT id FROM tourneys")), std::vector<std::string>{"t2"});
  EXPECT_EQ(ids(rows("SELECT id FROM games")), std::vector<std::string>{"g2"});
  EXPECT_EQ(ids(rows("SELECT gameid FROM actions"), "gameid"), std::vector<std::string>{"g2"});
  EXPECT_EQ(ids(rows("SELECT tourneyid FROM chat"), "tourneyid"), std::vector<std::string>{"t2"});

  // A failing step stops the rest.
  ASSERT_EQ(db.connection().exec("CREATE TEMP TRIGGER keep_games BEFORE DELETE ON main.games BEGIN "
                                 "SELECT RAISE(ABORT, 'injected'); END"),
            SQLITE_OK);
  EXPECT_FALSE(db.deleteTournament("t2"));
  // Shows the order of the steps: the tourney row goes first and stays gone when the games step
  // fails, and the actions, which come later, are not touched.
  EXPECT_TRUE(rows("SELECT id FROM tourneys").empty());
  EXPECT_EQ(rows("SELECT id FROM actions").size(), 1u);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(GameStore, MarkGamesAndTourneyAsNotNew) {
  open();
  ASSERT_TRUE(db.insertTourney(tourney("t1")));
  ASSERT_TRUE(db.insertGame(game("g1", "t1")));
  ASSERT_TRUE(db.insertGame(game("g2", "t1")));
  // Without a tourney id the call answers false and changes no row, rather than marking the games
  // of every tourney.
  EXPECT_FALSE(db.markGamesAndTourneyAsNotNew(std::nullopt));
  EXPECT_EQ(rows("SELECT id FROM games WHERE isnew = 1").size(), 2u);
  db.markGamesAndTourneyAsNotNew(std::string("t1"));
  EXPECT_TRUE(rows("SELECT id FROM games WHERE isnew = 1").empty());
  EXPECT_EQ((*db.getTournamentRow("t1"))["isnew"], 0);
}

TEST_F(GameStore, InsertGameKeepsHandHiddenAndDeletedButDropsTheKey) {
  open();
  ASSERT_TRUE(db.insertGame(game("new", "t1", 0)));
  // A hand of 0 with no stored row to fall back on is kept as null.
  EXPECT_TRUE((*db.getGameRow("new"))["hand"].is_null());

  ASSERT_TRUE(db.insertGame(game("g1", "t1", 4)));
  ASSERT_TRUE(db.setEndGame("g1", "abcde", "Bob", Value(), Value(), 900));
  ASSERT_TRUE(db.markGameAsHidden("g1"));
  // Set by direct SQL so that the insert below meets a row with all the local marks: hand 4,
  // hidden, deleted and a key.
  db.connection().exec("UPDATE games SET deleted = 1 WHERE id = 'g1'");
  // Hand 0 in the incoming row must not wipe out the stored 4; the insert of hand 7 further down
  // shows that a real number does replace it.
  Value incoming = game("g1", "t1", 0);
  incoming["status"] = 2;
  incoming["winner"] = "Bob";
  ASSERT_TRUE(db.insertGame(incoming));
  auto g = *db.getGameRow("g1");
  EXPECT_EQ(g["hand"], 4);
  EXPECT_EQ(g["hidden"], 1);
  EXPECT_EQ(g["deleted"], 1);
  // The old key was set for the earlier end state of the game, so it is emptied when a new row
  // comes in.
  EXPECT_EQ(g["k"], "");
  EXPECT_EQ(g["status"], 2);
  EXPECT_EQ(g["myturn"], 0);
  EXPECT_EQ(g["myturnservertime"], 0);
  ASSERT_TRUE(db.insertGame(game("g1", "t1", 7)));
  EXPECT_EQ((*db.getGameRow("g1"))["hand"], 7);
}

TEST_F(GameStore, GameReadsAndUpdates) {
  open();
  ASSERT_TRUE(db.insertGame(game("g1", "t1")));
  ASSERT_TRUE(db.insertGame(game("g2", "t1")));
  Value random = game("g3", "t1");
  random["players"] = Value::parse(R"([{"name":"_random"},{"name":"Ace7"}])");
  ASSERT_TRUE(db.insertGame(random));
  // Rows are read for the current owner, so "other" must stay hidden even when it is asked for by
  // id.
  ownerId = 2;
  ASSERT_TRUE(db.insertGame(game("other", "t9")));
  ownerId = 1;

  EXPECT_EQ(ids(db.getGames()), (std::vector<std::string>{"g1", "g2", "g3"}));
  EXPECT_EQ(ids(db.getGames(std::vector<std::string>{"g2", "other"})), std::vector<std::string>{"g2"});
  db.connection().exec("UPDATE games SET deleted = 1 WHERE id = 'g2'");
  EXPECT_EQ(ids(db.getGames()), (std::vector<std::string>{"g1", "g3"}));
  EXPECT_EQ(db.getGameIDsFromTournament("t1"), (std::vector<std::string>{"g1", "g3"}));

  ASSERT_TRUE(db.setEndGame("g1", "k1", "Bob", "Ace7", true, 800));
  auto g1 = *db.getGameRow("g1");
  EXPECT_EQ(g1["winner"], "Bob");
  EXPECT_EQ(g1["surrendered"], "Ace7");
  EXPECT_EQ(g1["timedout"], 1);
  EXPECT_EQ(g1["ended"], 800);
  EXPECT_EQ(g1["k"], "k1");
  // g2 is marked deleted and is still listed, unlike in getGames() and getGameIDsFromTournament():
  // this read asks just whether the game has ended.
  EXPECT_EQ(db.getIDOfUnFinishedGamed("t1"), (std::vector<std::string>{"g2", "g3"}));

  db.updateGameHand("g3", 9);
  EXPECT_EQ((*db.getGameRow("g3"))["hand"], 9);
  // The placeholder name is swapped inside the stored JSON text; the second player and the order
  // of the two stay as they were.
  db.updateRandomInGameRows("t1", "Carl");
  EXPECT_EQ((*db.getGameRow("g3"))["players"], R"([{"name":"Carl"},{"name":"Ace7"}])");

  ASSERT_TRUE(db.markGameAsHidden("g1"));
  ASSERT_TRUE(db.unhideAllGames());
  EXPECT_EQ((*db.getGameRow("g1"))["hidden"], 0);
  // Put in so that the check below can show that deleteAllGames() clears the tourneys as well.
  db.insertTourney(tourney("t1"));
  db.deleteAllGames();
  EXPECT_TRUE(rows("SELECT id FROM games").empty());
  EXPECT_TRUE(rows("SELECT id FROM tourneys").empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(GameStore, ActionBatchStoresEveryColumn) {
  open();
  // A null amount and missing fields test two paths. Missing chips and status are stored as null,
  // but a missing isnew becomes 0, so the row counts as seen.
  Value a = action("g1", "t1", 1, 1, Value());
  a.erase("p1chips");
  a.erase("status");
  a.erase("isnew");
  ASSERT_TRUE(db.insertActions({a}));
  auto r = db.getActions("g1");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["id"], "g10101");
  EXPECT_TRUE(r[0]["amount"].is_null());
  EXPECT_TRUE(r[0]["p1chips"].is_null());
  EXPECT_TRUE(r[0]["status"].is_null());
  EXPECT_EQ(r[0]["isnew"], 0);
  EXPECT_EQ(r[0]["pot"], "[[10,20],[0,0],[0,0],[0,0]]");
  EXPECT_EQ(r[0]["stime"], 1700000000);
  // A pot given as text is kept as it is.
  Value b = action("g1", "t1", 1, 2);
  // The blank after the comma is the test: parsing the text and writing it out again would remove
  // it.
  b["pot"] = "[[1, 2],[0,0],[0,0],[0,0]]";
  ASSERT_TRUE(db.insertActions({b}));
  EXPECT_EQ(rows("SELECT pot FROM actions WHERE id = 'g10102'")[0]["pot"], "[[1, 2],[0,0],[0,0],[0,0]]");
}

TEST_F(GameStore, StoredActionsVerifyAgainstTheirKeys) {
  open();
  Value a = action("g1", "t1", 1, 1, Value());
  // The value goes in as a real number and the pot as an array, but the pot comes back as text.
  // The key must not depend on that form, or rows read from the file would fail their own check.
  a["p1chips"] = 1000.0;
  a["k"] = Cryption::getActionRowKey("t1", "g1", 2, Value(), 1000.0, 980, "", a["pot"]);
  ASSERT_TRUE(db.insertActions({a, action("g1", "t1", 1, 2, 12.5)}));
  for (const auto& r : db.getActions("g1"))
    EXPECT_TRUE(Cryption::validateActionRowKey(r["k"], "t1", "g1", r["nextturn"], r["amount"], r["p1chips"],
                                               r["p2chips"], r["cards"], r["pot"]))
        << r.dump();
}

TEST_F(GameStore, ActionBatchSkipsStoredRowsAndKeepsThem) {
  open();
  ASSERT_TRUE(db.insertActions({action("g1", "t1", 1, 1, 20)}));
  // A stored action is final: the amount of 999 is dropped, and the duplicate does not stop the
  // new row behind it in the same batch. Tourney and game rows, by contrast, are updated on a
  // second insert.
  ASSERT_TRUE(db.insertActions({action("g1", "t1", 1, 1, 999), action("g1", "t1", 1, 2)}));
  EXPECT_EQ(rows("SELECT amount FROM actions WHERE id = 'g10101'")[0]["amount"], 20);
  EXPECT_EQ(db.getActions("g1").size(), 2u);
  EXPECT_TRUE(sent.empty());
}

TEST_F(GameStore, ActionBatchRollsBackOnAFailedInsert) {
  open();
  // The third of four rows fails, so two inserts before it have to be undone and the one after it
  // must not be stored.
  failWritesTo("actions", "NEW.id = 'g10103'");
  EXPECT_FALSE(db.insertActions({action("g1", "t1", 1, 1), action("g1", "t1", 1, 2), action("g1", "t1", 1, 3),
                                 action("g1", "t1", 1, 4)}));
  EXPECT_TRUE(db.getActions("g1").empty());
  EXPECT_FALSE(db.connection().inTransaction());
  EXPECT_EQ(sent.size(), 1u);
  // The next batch stands on its own.
  EXPECT_TRUE(db.insertActions({action("g1", "t1", 1, 1), action("g1", "t1", 1, 2)}));
  EXPECT_EQ(db.getActions("g1").size(), 2u);
}

TEST_F(GameStore, ActionBatchRollsBackOnAFailedCommit) {
  open();
  // A deferred foreign key breaks only at COMMIT.
  auto& c = db.connection();
  ASSERT_EQ(c.exec("PRAGMA foreign_keys = ON"), SQLITE_OK);
  ASSERT_EQ(c.exec("CREATE TEMP TABLE parent (id TEXT PRIMARY KEY)"), SQLITE_OK);
  ASSERT_EQ(c.exec("CREATE TEMP TABLE child (pid TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"),
            SQLITE_OK);
  // Storing g10102 adds a child without a parent. The insert itself succeeds, since the deferred
  // check waits for the end of the transaction.
  ASSERT_EQ(c.exec("CREATE TEMP TRIGGER orphan AFTER INSERT ON main.actions WHEN NEW.id = 'g10102' BEGIN "
                   "INSERT INTO child VALUES ('none'); END"),
            SQLITE_OK);
  EXPECT_FALSE(db.insertActions({action("g1", "t1", 1, 1), action("g1", "t1", 1, 2)}));
  // SQLite keeps the transaction open when COMMIT fails on a deferred key, so the store has to
  // roll back itself.
  EXPECT_FALSE(c.inTransaction());
  EXPECT_TRUE(db.getActions("g1").empty());
  ASSERT_EQ(sent.size(), 1u);
  std::string plain = Cryption::deCrypt(std::string(sent[0]["txt"]).substr(14));
  EXPECT_NE(plain.find("Query: COMMIT"), std::string::npos) << plain;
  // A later write is not swallowed by a stale transaction.
  ASSERT_TRUE(db.insertActions({action("g1", "t1", 1, 1)}));
  // Closing the connection would throw away anything still in an open transaction, so the row
  // found after reopening was really committed.
  db.closeDb();
  open();
  EXPECT_EQ(db.getActions("g1").size(), 1u);
}

TEST_F(GameStore, ActionReads) {
  open();
  std::vector<Value> batch;
  // Hand 3 gets 12 actions and the other four hands 4 each, which makes 28 rows for g1.
  for (int hand = 1; hand <= 5; ++hand)
    for (int counter = 1; counter <= (hand == 3 ? 12 : 4); ++counter) batch.push_back(action("g1", "t1", hand, counter));
  batch.push_back(action("g2", "t1", 1, 3));
  ASSERT_TRUE(db.insertActions(batch));
  EXPECT_EQ(db.getLatestUnseenHandNo("g1"), 1);  // every action still new
  std::vector<std::string> seen;
  for (const auto& r : db.getActions("g1"))
    if (r["hand"].get<int>() <= 4) seen.push_back(r["id"]);
  EXPECT_TRUE(db.markActionsAsNotNewIDs(seen));
  // Hands 1 to 4 are seen and hand 5 is new, and the answer is 4, the last seen hand. With nothing
  // seen it was 1.
  EXPECT_EQ(db.getLatestUnseenHandNo("g1"), 4);
  EXPECT_EQ(db.getActions("g1", true).size(), 4u);
  // The third argument is the hand to start from: 5 gives the four rows of the last hand, 1 gives
  // all 28.
  EXPECT_EQ(db.getActions("g1", false, 5).size(), 4u);
  EXPECT_EQ(db.getActions("g1", false, 1).size(), 28u);
  EXPECT_TRUE(db.markActionsAsNotNewID("g10501"));
  EXPECT_EQ(db.getActions("g1", true).size(), 3u);
  // An unknown id changes no row, and that is still a success.
  EXPECT_TRUE(db.markActionsAsNotNewID("unknown"));

  auto newest = db.getAllNewestActions();
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0]["id"], "g20103");
  // The sum is hand * 1000 + counter, here 1 * 1000 + 3. The hand outweighs the counter: 5004 is
  // newer than 3012, although hand 3 has more actions.
  EXPECT_EQ(newest[0]["actionSum"], 1003);
  EXPECT_EQ(newest[1]["id"], "g10504");
  EXPECT_EQ(newest[1]["actionSum"], 5004);
  db.connection().exec("DELETE FROM actions WHERE hand > 3");
  EXPECT_EQ(db.getAllNewestActions()[1]["actionSum"], 3012);

  db.deleteAllActions();
  EXPECT_TRUE(db.getAllNewestActions().empty());
}

TEST_F(GameStore, UndeliveredRowsInOrderAndDelivery) {
  open();
  ASSERT_TRUE(db.insertTourney(tourney("t1")));
  ASSERT_TRUE(db.insertGame(game("g1", "t1")));
  // The second action belongs to a game that is not in the file. It is left out of the undelivered
  // rows, which take their players from the game row.
  ASSERT_TRUE(db.insertActions({action("g1", "t1", 1, 1), action("orphan", "t1", 1, 1)}));
  Value confirmed = action("g1", "t1", 1, 2);
  confirmed["status"] = 1;
  ASSERT_TRUE(db.insertActions({confirmed}));
  auto rowsOut = db.getUndelivered();
  ASSERT_EQ(rowsOut.size(), 3u);
  // Actions come before their game and the game before its tourney.
  EXPECT_EQ(rowsOut[0]["type"], "action");
  EXPECT_EQ(rowsOut[0]["id"], "g10101");
  EXPECT_EQ(rowsOut[0]["players"], R"([{"name":"Bob"},{"name":"Ace7"}])");
  EXPECT_EQ(rowsOut[1]["type"], "game");
  EXPECT_EQ(rowsOut[2]["type"], "tourney");

  // The type selects the table, so a receipt for another type leaves the action with this id
  // undelivered.
  db.markAsDelivered("chat", "g10101");
  EXPECT_EQ(db.getUndelivered().size(), 3u);
  db.markAsDelivered("action", "g10101");
  db.markAsDelivered("game", "g1");
  db.markAsDelivered("tourney", "t1");
  EXPECT_TRUE(db.getUndelivered().empty());
  EXPECT_EQ(rows("SELECT status FROM games")[0]["status"], 1);
}

TEST_F(GameStore, TourneyCounts) {
  open();
  EXPECT_EQ(db.getTourneyCount(std::nullopt), 0);
  EXPECT_EQ(db.getTourneyCount(std::string("Bob")), 0);
  // The first increment has to create the row; later ones and setTourneyCount() change it, so one
  // row is left at the end.
  ASSERT_TRUE(db.incrementTourneyCount("Bob"));
  EXPECT_EQ(db.getTourneyCount(std::string("Bob")), 1);
  ASSERT_TRUE(db.incrementTourneyCount("Bob"));
  EXPECT_EQ(db.getTourneyCount(std::string("Bob")), 2);
  EXPECT_EQ(db.getTourneyCount(std::string("bob")), 0);  // names compare exactly
  ASSERT_TRUE(db.setTourneyCount("Bob", 7));
  EXPECT_EQ(db.getTourneyCount(std::string("Bob")), 7);
  EXPECT_EQ(rows("SELECT * FROM tourneycount").size(), 1u);
}
