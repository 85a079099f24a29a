// The link with the app's own neighbours: incoming rows land in a real store
// file before their receipts, and the store's unconfirmed rows go out again
// after a log-in until the server confirms them.
#include "support/store_owner.h"
#include <gtest/gtest.h>

#include "support/temp_documents.h"

#include <filesystem>

#include "link/com_fakes.h"
#include "modules/AppContext.h"
#include "modules/ComAppServices.h"
#include "modules/Db.h"
#include "modules/game/Actions.h"
#include "modules/game/Game.h"
#include "modules/user/User.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/scene.h"

using namespace vantor;
using linktest::FakeClient;
using platform::Value;

namespace {

struct LinkWithStore : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(tempDocs.make("vantor-link-store"));
    docs = tempDocs.path;
    freshAppContext();
    Db.live = false;
    Db.owner = vantor::testing::dbOwner("", [] { return std::string("alice"); }, [] { return 1LL; });
    Db.device = vantor::testing::quietDb();
    Db.init();
    ASSERT_TRUE(Db.isOpen());
    platform::console().setCapturing(true);  // the store's and the log's own lines
    installEngineDefaults();
    _user.name = "alice";
    _user.id = 1;
    _user.uiid = "device-a";

    platform::resetRuntime();
    Com.makeClient = [this](const TidewireConfig&) {
      auto c = std::make_unique<FakeClient>();
      client = c.get();
      return c;
    };
    Com.load();
    Com.init(ServerSettings{"localhost", 4433, 14, 5, "", false});
    // Network checks and probes answer at once; the store and user are the app's.
    Com.setServices(&services);
    Com.setChannel("alice");
    platform::runtime().advance(300);
    ASSERT_EQ(client->subscribes, 1);
  }
  void TearDown() override {
    freshAppContext();
    platform::console().setCapturing(false);
    platform::console().clearCaptured();
    tempDocs.remove();
  }
  std::vector<std::string> receipts() const {
    std::vector<std::string> ids;
    for (const auto& m : client->sentNamed("rcpt")) ids.push_back(m["_id"]);
    return ids;
  }
  long long statusOf(const std::string& table, const std::string& id) {
    auto rows = Db.connection().query("SELECT status FROM " + table + " WHERE id = ?", {id});
    return rows.empty() ? -1 : platform::getInt(rows[0], "status", -1);
  }

  // The app's services, with a network check that never waits.
  struct Services : ComAppServices {
    bool probeServer(const std::string&, int, int) override { return true; }
    void console(const std::string&) override {}
    std::vector<std::string> turnNotices;
    void notifyMyTurn(const std::string& gid) override { turnNotices.push_back(gid); }
  } services;
  TempDocuments tempDocs;
  std::filesystem::path docs;
  FakeClient* client = nullptr;
};

const Value kPlayers = Value::parse(R"([{"name":"bob"},{"name":"alice"}])");

}  // namespace

TEST_F(LinkWithStore, IncomingRowsAreStoredAsReceivedThenAcknowledged) {
  client->deliver({{"_name", "connected"}, {"result", 1}, {"_time", 1700000500}});
  client->deliver({{"_name", "tourney"}, {"_id", "t1"}, {"tid", "t1"}, {"players", kPlayers}, {"creator", "bob"},
                   {"bet", 100}, {"name", "Friday"}, {"gametype", 1}, {"structure", 2}, {"gcount", 3},
                   {"tcount", 1}, {"started", 1700000400}, {"ended", 0}, {"accepted", 0}, {"declined", 0},
                   {"winner", ""}, {"k", "abcde"}, {"to", {"bob", "alice"}}, {"from", "bob"},
                   {"_deliveredTo", Value::array()}});
  client->deliver({{"_name", "game"}, {"_id", "g1"}, {"gid", "g1"}, {"tid", "t1"}, {"players", kPlayers},
                   {"gameType", 1}, {"structure", 2}, {"bet", 100}, {"name", "Friday"}, {"ended", 0},
                   {"_deliveredTo", {"alice"}}});
  client->deliver({{"_name", "action"}, {"_id", "g10101"}, {"gid", "g1"}, {"tid", "t1"}, {"r", 1}, {"h", 1},
                   {"a", "sb"}, {"p", 2}, {"c", 1}, {"am", 10}, {"p1c", 1000}, {"p2c", 990},
                   {"pot", {{0, 10}, {0, 0}, {0, 0}, {0, 0}}}, {"n", 1}, {"k", "fffff"}, {"stime", 1700000450}});
  client->deliver({{"_name", "chat"}, {"_id", "c1"}, {"txt", "good luck __JSON__END__"}, {"tid", "t1"},
                   {"from", "bob"}, {"to", {"bob", "alice"}}, {"_time", 1700000460}});
  EXPECT_EQ(receipts(), (std::vector<std::string>{"t1", "g1", "g10101", "c1"}));

  auto t = Db.getTournamentRow("t1");
  ASSERT_TRUE(t);
  EXPECT_EQ((*t)["status"], 2);
  EXPECT_EQ((*t)["isnew"], 1);
  EXPECT_EQ((*t)["creator"], "bob");
  auto g = Db.getGameRow("g1");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["status"], 2);
  EXPECT_EQ((*g)["isnew"], 0) << "delivered to this player before";
  auto actions = Db.getActions("g1");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["status"], 2);
  EXPECT_EQ(platform::parseJson(platform::getString(actions[0], "pot")), Value::parse("[[0,10],[0,0],[0,0],[0,0]]"));
  auto chat = Db.getChatMsgs("t1", 1);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0]["txt"], "good luck __JSON__END__");
  EXPECT_EQ(chat[0]["touser"], "alice");

  // The same action replayed is already there: acknowledged again, stored once.
  client->deliver({{"_name", "action"}, {"_id", "g10101"}, {"gid", "g1"}, {"tid", "t1"}, {"r", 1}, {"h", 1},
                   {"a", "sb"}, {"p", 2}, {"c", 1}, {"am", 10}, {"n", 1}, {"k", "fffff"},
                   {"_syncing", {{"count", 1}, {"total", 1}}}});
  EXPECT_EQ(receipts().back(), "g10101");
  EXPECT_EQ(Db.getActions("g1").size(), 1u);
}

TEST_F(LinkWithStore, AStoreThatCannotWriteSendsNoReceipt) {
  ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER no_actions BEFORE INSERT ON main.actions "
                                 "BEGIN SELECT RAISE(ABORT, 'injected'); END"),
            SQLITE_OK);
  client->deliver({{"_name", "action"}, {"_id", "g10102"}, {"gid", "g1"}, {"tid", "t1"}, {"r", 1}, {"h", 1},
                   {"a", "bb"}, {"p", 1}, {"c", 2}, {"am", 20}, {"n", 2}, {"k", "fffff"}});
  EXPECT_TRUE(receipts().empty());
}

TEST_F(LinkWithStore, UnconfirmedOwnRowsGoOutAfterLogInUntilConfirmed) {
  ASSERT_TRUE(Db.insertTourney({{"id", "t2"}, {"players", kPlayers}, {"creator", "alice"}, {"bet", 50},
                                {"name", "n"}, {"gametype", 1}, {"structure", 2}, {"status", 0}, {"accepted", 0},
                                {"declined", 0}, {"isnew", 0}, {"started", 1700000000}, {"ended", 0},
                                {"tcount", 1}, {"gcount", 3}, {"israndom", 0}}));
  ASSERT_TRUE(Db.insertGame({{"id", "g2"}, {"tid", "t2"}, {"bet", 50}, {"hand", 1}, {"name", "n"},
                             {"players", kPlayers}, {"gametype", 1}, {"structureid", 2}, {"status", 0},
                             {"isnew", 0}}));
  ASSERT_TRUE(Db.insertActions({{{"id", "g20101"}, {"hand", 1}, {"gameid", "g2"}, {"tid", "t2"},
                                 {"actioncounter", 1}, {"position", 2}, {"action", "sb"}, {"amount", 10},
                                 {"round", 1}, {"p1chips", 1000}, {"p2chips", 990},
                                 {"pot", Value::parse("[[0,10],[0,0],[0,0],[0,0]]")}, {"cards", ""},
                                 {"nextturn", 1}, {"status", 0}, {"isnew", 1}, {"k", "aaaaa"}, {"stime", 1}}}));

  client->deliver({{"_name", "connected"}, {"result", 1}, {"_time", 1700000500}});
  std::vector<std::string> sent;
  for (const auto& m : client->sent) sent.push_back(m["_name"].get<std::string>() + " " + m["_id"].get<std::string>());
  EXPECT_EQ(sent, (std::vector<std::string>{"tourney t2", "game g2", "action g20101"}));
  EXPECT_EQ(client->sent[2]["to"], Value({"bob", "alice"}));
  EXPECT_EQ(client->sent[2]["pot"], Value::parse("[[0,10],[0,0],[0,0],[0,0]]"));

  client->deliver({{"_name", "rcpt"}, {"rcpt", "action"}, {"_id", "g20101"}});
  client->deliver({{"_name", "rcpt"}, {"rcpt", "tourney"}, {"_id", "t2"}});
  EXPECT_EQ(statusOf("actions", "g20101"), 1);
  EXPECT_EQ(statusOf("tourneys", "t2"), 1);
  EXPECT_EQ(statusOf("games", "g2"), 0);

  // The next log-in sends only what is still unconfirmed.
  client->sent.clear();
  client->deliver({{"_name", "connected"}, {"result", 1}, {"_time", 1700000600}});
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0]["_id"], "g2");
}

// A receipt names a row but not its version: it may answer a sending from
// before the row last changed.
TEST_F(LinkWithStore, AReceiptForAnOlderVersionConfirmsNothingNewer) {
  client->deliver({{"_name", "connected"}, {"result", 1}, {"_time", 1700000500}});
  ASSERT_TRUE(Db.insertTourney({{"id", "t3"}, {"players", kPlayers}, {"creator", "alice"}, {"bet", 50},
                                {"name", "n"}, {"gametype", 1}, {"structure", 2}, {"status", 0}, {"accepted", 0},
                                {"declined", 0}, {"isnew", 0}, {"started", 1700000000}, {"ended", 0},
                                {"tcount", 1}, {"gcount", 3}, {"israndom", 0}}));
  // The table row as a table made on this device stores and sends it.
  const Value madeHere = {{"id", "g3"},     {"tid", "t3"},      {"bet", 50},      {"hand", 1},
                          {"name", ""},     {"players", kPlayers}, {"gametype", 1}, {"structureid", 2},
                          {"ended", 0},     {"winner", ""},     {"surrendered", ""}, {"timedout", 0},
                          {"status", 0},    {"isnew", 0}};
  ASSERT_TRUE(Db.insertGame(madeHere));
  auto sentOf = [this](const std::string& id) {
    std::vector<Value> out;
    for (const auto& m : client->sent)
      if (m.value("_id", Value()) == id) out.push_back(m);
    return out;
  };
  auto rcpt = [this](const std::string& kind, const std::string& id) {
    client->deliver({{"_name", "rcpt"}, {"rcpt", kind}, {"_id", id}});
  };

  // The tourney changes after its first sending, before that sending's
  // receipt arrives, and its new form has not gone out.
  Com.sendTourneyRow("t3");
  ASSERT_TRUE(Db.setAsCancelled("t3"));
  rcpt("tourney", "t3");
  EXPECT_EQ(statusOf("tourneys", "t3"), 0) << "the server holds only the older version";
  auto tourneys = sentOf("t3");
  ASSERT_EQ(tourneys.size(), 2u) << "the changed row goes out again";
  EXPECT_EQ(tourneys[1]["cancelled"], 1);
  rcpt("tourney", "t3");
  EXPECT_EQ(statusOf("tourneys", "t3"), 1);

  // A row sent as made in memory is confirmed by its receipt, once sent.
  Com.sendGameRow("g3", madeHere);
  rcpt("game", "g3");
  EXPECT_EQ(statusOf("games", "g3"), 1);
  // The table's next two versions both went out: the first receipt waits for the second.
  Com.sendGameRow("g3");
  ASSERT_TRUE(Db.setEndGame("g3", "kkkkk", "alice", Value(), Value(), 1700000550));
  Com.sendGameRow("g3");
  rcpt("game", "g3");
  EXPECT_EQ(statusOf("games", "g3"), 0);
  EXPECT_EQ(sentOf("g3").size(), 3u) << "nothing sent again";
  rcpt("game", "g3");
  EXPECT_EQ(statusOf("games", "g3"), 1);
  // A receipt for nothing sent on this connection confirms nothing.
  ASSERT_TRUE(Db.setAsAccepted("t3"));
  rcpt("tourney", "t3");
  EXPECT_EQ(statusOf("tourneys", "t3"), 0);
  // After the next log-in the unconfirmed row goes out and its receipt confirms it.
  client->deliver({{"_name", "connected"}, {"result", 1}, {"_time", 1700000600}});
  EXPECT_EQ(sentOf("t3").size(), 3u);
  rcpt("tourney", "t3");
  EXPECT_EQ(statusOf("tourneys", "t3"), 1);
}

// bob's rows of one move arrive one by one; only its last may tell alice
// that it is her turn. Hand 2: alice holds seat 1, bob seat 2.
TEST_F(LinkWithStore, TheTurnNoticeWaitsForTheOpponentsWholeMove) {
  ASSERT_TRUE(Db.insertGame({{"id", "g5"}, {"tid", "t5"}, {"bet", 50}, {"hand", 2}, {"name", "n"},
                             {"players", kPlayers}, {"gametype", 1}, {"structureid", 2}, {"status", 2},
                             {"isnew", 0}}));
  struct Row {
    int counter;
    const char* kind;
    int position, round;
    Value amount, p1c, p2c;
    int next;
    bool notice;
  } rows[] = {
      {1, "deal", 2, 1, nullptr, 1000, 1000, 2, false},
      {2, "sb", 2, 1, 10, 1000, 990, 1, false},
      {3, "bb", 1, 1, 20, 980, 990, 2, false},
      {4, "call", 2, 1, 10, 980, 980, 1, true},
      {5, "bet", 1, 1, 40, 940, 980, 2, false},
      {6, "call", 2, 1, 40, 940, 940, 1, false},  // closes the round; the flop follows in the same move
      {7, "deal", 0, 2, nullptr, nullptr, nullptr, 1, true},
  };
  for (const auto& r : rows) {
    Value m = {{"_name", "action"}, {"_id", "g5020" + std::to_string(r.counter)}, {"gid", "g5"}, {"tid", "t5"},
               {"r", r.round}, {"h", 2}, {"a", r.kind}, {"p", r.position}, {"c", r.counter},
               {"pot", Value::parse("[[0,0],[0,0],[0,0],[0,0]]")}, {"n", r.next}, {"k", "fffff"}, {"stime", 5}};
    if (!r.amount.is_null()) m["am"] = r.amount;
    if (!r.p1c.is_null()) m["p1c"] = r.p1c;
    if (!r.p2c.is_null()) m["p2c"] = r.p2c;
    services.turnNotices.clear();
    client->deliver(m);
    EXPECT_EQ(services.turnNotices.size(), r.notice ? 1u : 0u) << "row " << r.counter << " " << r.kind;
  }
  EXPECT_EQ(Db.getActions("g5").size(), 7u);
}

TEST_F(LinkWithStore, AMoveSeenBeforeSendsTheTableScreenBackToTheLobby) {
  auto& scenes = platform::runtime().scenes();
  for (const char* name : {"scenes.scene_gameView", "scenes.scene_main"})
    scenes.registerScene(name, [] { return std::make_unique<platform::FunctionScene>(); });
  scenes.gotoScene("scenes.scene_gameView");
  platform::runtime().advance(100);
  ASSERT_EQ(scenes.currentName(), "scenes.scene_gameView");

  client->deliver({{"_name", "action"}, {"_id", "g10103"}, {"gid", "g1"}, {"tid", "t1"}, {"r", 1}, {"h", 1},
                   {"a", "call"}, {"p", 2}, {"c", 3}, {"am", 10}, {"n", 1}, {"k", "fffff"},
                   {"_deliveredTo", {"alice"}}});
  platform::runtime().advance(100);
  EXPECT_EQ(scenes.currentName(), "scenes.scene_main");
  ASSERT_EQ(Db.getActions("g1").size(), 1u);
  EXPECT_EQ(Db.getActions("g1")[0]["isnew"], 0) << "stored as seen";
  EXPECT_EQ(receipts(), std::vector<std::string>{"g10103"});
}
