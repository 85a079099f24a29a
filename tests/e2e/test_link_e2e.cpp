// Two devices play through the real game server on loopback: rows and chat
// reach the opponent with receipts to the sender, an offline device catches
// up at its next log-in, unconfirmed rows go out again, and a wrong password
// is refused. Every device session is a process of its own with its own
// database file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/link_devices.h"
#include "modules/Com.h"
#include "modules/Db.h"

using namespace linke2e;
using vantor::Com;
using vantor::ComModule;
using vantor::Db;

namespace {

const std::string kChat = "meet me at __JSON__END__ or __JSON__START__{\"x\":1} \xE2\x99\xA0";

class LinkEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = (std::filesystem::temp_directory_path() / ("vantor-e2e-link-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(base_);
    ASSERT_FALSE(certDir().empty()) << "scripts/make-certs failed";
    server_ = new ServerProcess();
    ASSERT_TRUE(server_->start(base_ + "/server", certDir())) << server_->log();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  void SetUp() override { ASSERT_TRUE(server_ && server_->port() > 0); }
  void TearDown() override {
    if (HasFailure()) std::cerr << "server log:\n" << server_->log();
  }

  static DeviceProfile device(const std::string& user) {
    return DeviceProfile{base_ + "/" + user, "device-" + user + "-0001", user, "secret-" + user};
  }
  static int port() { return server_->port(); }

  // An account made through "newUser" from a session without a log-in.
  static void signUp(const std::string& user) {
    DeviceProfile profile = device(user);
    profile.user.clear();
    profile.password.clear();
    Value reply = runSession(profile, port(), [user](Device& d) {
      Value connected = d.logIn();
      if (platform::getInt(connected, "result") != 1) return Value{{"connected", connected}};
      return d.signUp(user, "secret-" + user);
    });
    ASSERT_EQ(reply.value("result", Value()), 1) << reply.dump();
  }

  static std::string base_;
  static ServerProcess* server_;
};
std::string LinkEndToEnd::base_;
ServerProcess* LinkEndToEnd::server_ = nullptr;

Value playersOf(const std::string& me, const std::string& opponent) {
  return Value::array({Value{{"name", opponent}}, Value{{"name", me}}});
}

// A tourney, its first table and that table's blinds, stored at status 0 as
// the tourney manager and the action log leave them before the link sends.
struct OwnRows {
  Value tourney, game;
  std::vector<Value> actions;
};

OwnRows writeOwnRows(const std::string& tid, const std::string& me, const std::string& opponent) {
  OwnRows r;
  Value players = playersOf(me, opponent);
  r.tourney = {{"id", tid}, {"players", players}, {"creator", me}, {"bet", 100}, {"name", "Friday"},
               {"gametype", 1}, {"structure", 2}, {"status", 0}, {"accepted", 0}, {"declined", 0},
               {"winner", ""}, {"isnew", 0}, {"started", 1700000000}, {"ended", 0}, {"tcount", 1},
               {"gcount", 3}, {"israndom", 0}};
  std::string gid = tid + "g1";
  r.game = {{"id", gid}, {"tid", tid}, {"bet", 100}, {"hand", 1}, {"name", "Friday"}, {"players", players},
            {"gametype", 1}, {"structureid", 2}, {"status", 0}, {"isnew", 0}};
  int counter = 0;
  for (const char* kind : {"sb", "bb"}) {
    ++counter;
    r.actions.push_back({{"id", gid + "010" + std::to_string(counter)}, {"hand", 1}, {"gameid", gid}, {"tid", tid},
                         {"actioncounter", counter}, {"position", counter == 1 ? 2 : 1}, {"action", kind},
                         {"amount", counter * 10}, {"round", 1}, {"p1chips", 1000 - (counter == 2 ? 20 : 0)},
                         {"p2chips", 990}, {"pot", Value::parse(counter == 1 ? "[[0,10],[0,0],[0,0],[0,0]]"
                                                                             : "[[20,10],[0,0],[0,0],[0,0]]")},
                         {"cards", ""}, {"nextturn", counter == 1 ? 1 : 2}, {"status", 0}, {"isnew", 1},
                         {"k", "abcde"}, {"stime", 1700000000 + counter}});
  }
  bool ok = Db.insertTourney(r.tourney) && Db.insertGame(r.game) && Db.insertActions(r.actions);
  if (!ok) throw std::runtime_error("the rows could not be stored");
  return r;
}

// Sends the rows as the tourney manager and the action log do.
void sendOwnRows(const OwnRows& r, const std::string& opponent) {
  Com.sendTourneyRow(r.tourney["id"], std::nullopt, opponent);
  Com.sendGameRow(r.game["id"]);
  for (Value a : r.actions) {
    a["players"] = r.game["players"];
    auto m = ComModule::actionMessage(a);
    Com.send(m.message, m.to);
  }
}

long long statusOf(const std::string& table, const std::string& id) {
  auto rows = Db.connection().query("SELECT status FROM " + table + " WHERE id = ?", {id});
  return rows.empty() ? -1 : platform::getInt(rows[0], "status", -1);
}

// Status of every own row; true once all are confirmed.
Value statuses(const OwnRows& r) {
  Value s = {{"tourney", statusOf("tourneys", r.tourney["id"])}, {"game", statusOf("games", r.game["id"])}};
  for (const auto& a : r.actions) s[a["id"].get<std::string>()] = statusOf("actions", a["id"]);
  return s;
}

bool allConfirmed(const Value& s) {
  for (const auto& [k, v] : s.items())
    if (v != 1) return false;
  return true;
}

// What a receiving device holds of a tourney.
Value storedOf(const std::string& tid) {
  auto t = Db.getTournamentRow(tid);
  auto g = Db.getGameRow(tid + "g1");
  Value actions = Value::array();
  for (auto& a : Db.getActions(tid + "g1")) actions.push_back(Value{{"id", a["id"]}, {"status", a["status"]},
                                                                    {"isnew", a["isnew"]}, {"pot", a["pot"]}});
  Value chat = Value::array();
  for (auto& c : Db.getChatMsgs(tid, 1)) chat.push_back(c["txt"]);
  return {{"tourney", t ? Value{{"status", (*t)["status"]}, {"creator", (*t)["creator"]}, {"isnew", (*t)["isnew"]}} : Value()},
          {"game", g ? Value{{"status", (*g)["status"]}} : Value()},
          {"actions", actions},
          {"chat", chat}};
}

}  // namespace

TEST_F(LinkEndToEnd, RowsReachTheOpponentAndTheSenderGetsReceipts) {
  signUp("alice1");
  signUp("bob1");
  auto b = Session::start(device("bob1"), port(), [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1 || !d.waitForSync()) return Value{{"error", "no log-in"}};
    d.report({{"ready", true}});
    d.pumpUntil([] { return Db.getActions("t1g1").size() == 2 && Db.getTournamentRow("t1").has_value(); });
    Value delivered = Value::array();
    for (const auto& m : d.named("action")) delivered.push_back(m.value("_deliveredTo", Value()));
    return Value{{"stored", storedOf("t1")}, {"deliveredTo", delivered}};
  });
  ASSERT_TRUE(b);
  auto ready = b->next();
  ASSERT_TRUE(ready.has_value()) << b->finish().dump();

  Value a = runSession(device("alice1"), port(), [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1 || !d.waitForSync()) return Value{{"error", "no log-in"}};
    OwnRows rows = writeOwnRows("t1", "alice1", "bob1");
    sendOwnRows(rows, "bob1");
    d.pumpUntil([&] { return allConfirmed(statuses(rows)); });
    Value rcpts = Value::array();
    for (const auto& m : d.named("rcpt")) rcpts.push_back(m["rcpt"].get<std::string>() + " " + m["_id"].get<std::string>());
    return Value{{"statuses", statuses(rows)}, {"rcpts", rcpts}};
  });
  EXPECT_TRUE(allConfirmed(a.value("statuses", Value()))) << a.dump();
  EXPECT_EQ(a["rcpts"], Value({"tourney t1", "game t1g1", "action t1g10101", "action t1g10102"})) << a.dump();

  Value got = b->finish();
  ASSERT_TRUE(got.contains("stored")) << got.dump();
  const Value& s = got["stored"];
  EXPECT_EQ(s["tourney"], (Value{{"status", 2}, {"creator", "alice1"}, {"isnew", 1}})) << got.dump();
  EXPECT_EQ(s["game"]["status"], 2);
  ASSERT_EQ(s["actions"].size(), 2u) << got.dump();
  for (const auto& row : s["actions"]) {
    EXPECT_EQ(row["status"], 2);
    EXPECT_EQ(row["isnew"], 1);
  }
  EXPECT_EQ(platform::parseJson(s["actions"][1]["pot"].get<std::string>()), Value::parse("[[20,10],[0,0],[0,0],[0,0]]"));
  EXPECT_EQ(got["deliveredTo"], Value({Value::array(), Value::array()})) << "new to this player";
}

TEST_F(LinkEndToEnd, AnOfflineDeviceCatchesUpAtItsNextLogIn) {
  signUp("alice2");
  signUp("bob2");
  Value a = runSession(device("alice2"), port(), [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1 || !d.waitForSync()) return Value{{"error", "no log-in"}};
    OwnRows rows = writeOwnRows("t2", "alice2", "bob2");
    sendOwnRows(rows, "bob2");
    Com.send(Value{{"_name", "chat"}, {"txt", kChat}, {"tid", "t2"}, {"stime", 1700000001.5}},
             std::vector<std::string>{"bob2", "alice2"});
    d.pumpUntil([&] { return allConfirmed(statuses(rows)); });
    return statuses(rows);
  });
  ASSERT_TRUE(allConfirmed(a)) << a.dump();

  auto catchUp = [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1 || !d.waitForSync()) return Value{{"error", "no log-in"}};
    Value syncing = Value::array();
    for (const auto& m : d.received)
      if (m.contains("_syncing")) syncing.push_back(Value{{"name", m["_name"]}, {"syncing", m["_syncing"]}});
    Value done;
    for (const auto& e : d.events)
      if (e["name"] == "syncComplete") done = e;
    return Value{{"syncing", syncing}, {"syncComplete", done}, {"stored", storedOf("t2")}};
  };
  Value b = runSession(device("bob2"), port(), catchUp);
  ASSERT_TRUE(b.contains("syncing")) << b.dump();
  const Value& replayed = b["syncing"];
  ASSERT_EQ(replayed.size(), 5u) << b.dump();
  std::vector<std::string> kinds;
  for (std::size_t i = 0; i < replayed.size(); ++i) {
    kinds.push_back(replayed[i]["name"]);
    EXPECT_EQ(replayed[i]["syncing"], (Value{{"count", i + 1}, {"total", 5}})) << b.dump();
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"tourney", "game", "action", "action", "chat"}));
  EXPECT_EQ(b["syncComplete"]["total"], 5);
  EXPECT_EQ(b["syncComplete"]["error"], false);
  EXPECT_EQ(b["stored"]["tourney"]["status"], 2);
  EXPECT_EQ(b["stored"]["actions"].size(), 2u);
  EXPECT_EQ(b["stored"]["chat"], Value({kChat})) << "the chat text arrives whole";

  // Everything was acknowledged once stored: the next log-in replays nothing.
  Value again = runSession(device("bob2"), port(), catchUp);
  EXPECT_EQ(again["syncing"], Value::array()) << again.dump();
  EXPECT_EQ(again["syncComplete"]["total"], 0);
  EXPECT_EQ(again["syncComplete"]["error"], false);
}

TEST_F(LinkEndToEnd, RowsLeftUnconfirmedGoOutAgainAfterTheNextLogIn) {
  signUp("alice3");
  signUp("bob3");
  // Rows written while the link was down: never sent.
  Value written = runSession(device("alice3"), port(), [](Device&) { return statuses(writeOwnRows("t3", "alice3", "bob3")); });
  ASSERT_EQ(written["tourney"], 0) << written.dump();

  Value a = runSession(device("alice3"), port(), [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1) return Value{{"error", "no log-in"}};
    d.pumpUntil([] {
      auto rows = Db.connection().query("SELECT id FROM actions WHERE status = 0", {});
      return rows.empty() && statusOf("tourneys", "t3") == 1 && statusOf("games", "t3g1") == 1;
    });
    return Value{{"tourney", statusOf("tourneys", "t3")}, {"game", statusOf("games", "t3g1")},
                 {"a1", statusOf("actions", "t3g10101")}, {"a2", statusOf("actions", "t3g10102")}};
  });
  EXPECT_TRUE(allConfirmed(a)) << a.dump();

  Value b = runSession(device("bob3"), port(), [](Device& d) {
    if (platform::getInt(d.logIn(), "result") != 1 || !d.waitForSync()) return Value{{"error", "no log-in"}};
    return storedOf("t3");
  });
  EXPECT_EQ(b["tourney"]["status"], 2) << b.dump();
  EXPECT_EQ(b["actions"].size(), 2u);
}

TEST_F(LinkEndToEnd, AWrongPasswordIsRefused) {
  signUp("alice4");
  DeviceProfile profile = device("alice4");
  profile.password = "not-the-password";
  Value r = runSession(profile, port(), [](Device& d) {
    Value connected = d.logIn();
    return Value{{"result", connected.value("result", Value())},
                 {"forced", Com.forcedDisconnected()},
                 {"socket", Com.com()->hasSocket()}};
  });
  EXPECT_EQ(r, (Value{{"result", "wrong password"}, {"forced", true}, {"socket", false}}));
}
