// The message layer's sending side: envelope, reply callbacks, the
// on-connect queue, row messages and the resending of unconfirmed rows.
#include <gtest/gtest.h>

#include "modules/AppContext.h"
#include "link/com_fakes.h"

using namespace vantor;
using linktest::ComRun;
using platform::Value;

TEST(ComEnvelope, AddsVersionSenderIdDeviceAndRecipients) {
  struct Case {
    std::string user;
    Value message;
    std::optional<std::vector<std::string>> to;
    std::string from, id;
  };
  const Case cases[] = {
      {"alice", {{"_name", "chat"}, {"txt", "hi"}}, std::vector<std::string>{"bob", "alice"}, "alice", "uid1"},
      {"", {{"_name", "badge"}, {"count", 2}}, std::nullopt, "device-1", "uid1"},
      {"alice", {{"_name", "rcpt"}, {"_id", "kept-id"}}, std::nullopt, "alice", "kept-id"},
  };
  for (const auto& c : cases) {
    ComRun run;
    run.services.user = c.user;
    run.subscribe();
    Value m = c.message;
    EXPECT_TRUE(Com.send(m, c.to));
    ASSERT_FALSE(run.client->sent.empty());
    const Value& sent = run.client->sent.back();
    EXPECT_EQ(sent, m) << "the caller's record carries the envelope too";
    EXPECT_EQ(sent["v"], 1);
    EXPECT_EQ(sent["from"], c.from);
    EXPECT_EQ(sent["_id"], c.id);
    EXPECT_EQ(sent["uiid"], "device-1");
    EXPECT_EQ(sent.contains("to"), c.to.has_value());
    if (c.to) {
      EXPECT_EQ(sent["to"], Value(*c.to));
    }
  }
}

TEST(ComEnvelope, SendingBeforeSetUpKeepsNothing) {
  ComRun run;
  freshAppContext();  // a link never loaded nor set up
  Com.setServices(&run.services);
  int calls = 0;
  EXPECT_FALSE(Com.send(Value{{"_name", "getProducts"}}, std::nullopt, [&](const Value&) { ++calls; }));
  EXPECT_FALSE(Com.callBacks.has("getProducts"));
  EXPECT_EQ(run.services.console_.back(), "SERIOUS ERROR, TRYING TO PUBLISH SOMETHING BUT COM NOT INITIALIZED");
}

TEST(ComCallBacks, LastRequestOfANameAnswersEveryLaterMessageOfIt) {
  ComRun run;
  run.subscribe();
  std::vector<std::string> seen;
  Com.send(Value{{"_name", "creditEvent"}, {"creditType", "a"}}, std::nullopt,
           [&](const Value& m) { seen.push_back("first " + platform::scalarText(m["claimID"])); });
  Com.send(Value{{"_name", "creditEvent"}, {"creditType", "b"}}, std::nullopt,
           [&](const Value& m) { seen.push_back("second " + platform::scalarText(m["claimID"])); });
  run.client->deliver({{"_name", "creditEvent"}, {"claimID", "b"}, {"result", 1}});
  run.client->deliver({{"_name", "creditEvent"}, {"claimID", "unasked"}});
  EXPECT_EQ(seen, (std::vector<std::string>{"second b", "second unasked"}));

  Com.clearCallBack("creditEvent");
  run.client->deliver({{"_name", "creditEvent"}, {"claimID", "late"}});
  EXPECT_EQ(seen.size(), 2u);

  // A callback without a name to answer it is refused; the message still goes out.
  std::size_t before = run.client->sent.size();
  Com.send(Value{{"txt", "no name"}}, std::nullopt, [&](const Value&) { seen.push_back("never"); });
  EXPECT_EQ(run.client->sent.size(), before + 1);
  run.client->deliver({{"txt", "no name"}});
  EXPECT_EQ(seen.size(), 2u);

  // A successful log-in answer runs no callback; a failing one does.
  Com.send(Value{{"_name", "connected"}}, std::nullopt, [&](const Value& m) { seen.push_back("connected " + platform::scalarText(m["result"])); });
  run.logIn();
  run.client->deliver({{"_name", "connected"}, {"result", 0}, {"msg", "maintenance"}, {"_time", 5}});
  EXPECT_EQ(seen.back(), "connected 0");
  EXPECT_EQ(seen.size(), 3u);
}

TEST(ComOnConnect, QueuedWorkRunsInOrderOnceLoggedIn) {
  ComRun run;
  std::vector<int> order;
  Com.performOnConnect([&] { order.push_back(1); });
  Com.performOnConnect([&] { order.push_back(2); });
  run.subscribe();
  EXPECT_TRUE(order.empty()) << "a socket is not a log-in";
  run.logIn();
  EXPECT_TRUE(Com.isConnected());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  Com.performOnConnect([&] { order.push_back(3); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "runs at once while connected";

  Com.disconnect();
  EXPECT_FALSE(Com.isConnected());
  Com.performOnConnect([&] { order.push_back(4); });
  EXPECT_EQ(order.size(), 3u);
}

TEST(ComRows, RowMessagesCarryTheRowIdAndItsFields) {
  Value tourney = {{"id", "t1"},       {"players", R"([{"name":"bob"},{"name":"alice"}])"},
                   {"bet", 100},       {"name", "Friday"}, {"gametype", 1}, {"structure", 2},
                   {"winner", ""},     {"surrendered", ""}, {"timedout", 0}, {"accepted", 1},
                   {"declined", 0},    {"creator", "alice"}, {"started", 1700000000}, {"ended", 0},
                   {"tcount", 3},      {"gcount", 5},       {"israndom", 0}, {"k", "abcde"},
                   {"cancelled", 0},   {"status", 0},       {"ownerid", 1}};
  auto t = ComModule::tourneyMessage(tourney, "bob", "alice");
  EXPECT_EQ(t.message["_id"], "t1");
  EXPECT_EQ(t.message["tid"], "t1");
  EXPECT_EQ(t.message["players"], Value::parse(R"([{"name":"bob"},{"name":"alice"}])"));
  EXPECT_EQ(t.message["gcount"], 5);
  EXPECT_EQ(t.message["k"], "abcde");
  EXPECT_FALSE(t.message.contains("status")) << "store-only columns stay home";
  EXPECT_FALSE(t.message.contains("ownerid"));
  EXPECT_EQ(t.to, (std::vector<std::string>{"bob", "alice"}));
  EXPECT_EQ(t.message["notify"], (Value{{"to", "bob"}, {"msg", "alice wants to play a tournament with you!"}}));
  for (std::string invitee : {"_random", ""})
    EXPECT_FALSE(ComModule::tourneyMessage(tourney, invitee, "alice").message.contains("notify")) << invitee;

  Value game = {{"id", "g1"}, {"tid", "t1"}, {"name", "table"}, {"players", R"([{"name":"bob"},{"name":"alice"}])"},
                {"gametype", 1}, {"structureid", 2}, {"winner", "bob"}, {"k", "12345"}, {"bet", 100},
                {"surrendered", ""}, {"timedout", 0}, {"ended", 1700000900}, {"hand", 7}};
  auto g = ComModule::gameMessage(game);
  EXPECT_EQ(g.message["_id"], "g1");
  EXPECT_EQ(g.message["gid"], "g1");
  EXPECT_EQ(g.message["gameType"], 1);
  EXPECT_EQ(g.message["structure"], 2);
  EXPECT_FALSE(g.message.contains("hand"));
  EXPECT_FALSE(g.message.contains("notify"));
  EXPECT_EQ(g.to, (std::vector<std::string>{"bob", "alice"}));

  Value action = {{"id", "g10103"}, {"gameid", "g1"}, {"tid", "t1"}, {"round", 1}, {"hand", 1}, {"action", "call"},
                  {"position", 2}, {"actioncounter", 3}, {"amount", 20}, {"p1chips", 980}, {"p2chips", 980},
                  {"pot", "[[20,20],[0,0],[0,0],[0,0]]"}, {"cards", ""}, {"nextturn", 1}, {"k", "fffff"},
                  {"stime", 1700000400}, {"status", 0}, {"isnew", 1}, {"players", R"([{"name":"bob"},{"name":"alice"}])"}};
  auto a = ComModule::actionMessage(action);
  Value expected = {{"_name", "action"}, {"_id", "g10103"}, {"gid", "g1"}, {"tid", "t1"}, {"r", 1}, {"h", 1},
                    {"a", "call"}, {"p", 2}, {"c", 3}, {"am", 20}, {"p1c", 980}, {"p2c", 980},
                    {"pot", Value::parse("[[20,20],[0,0],[0,0],[0,0]]")}, {"cc", ""}, {"n", 1}, {"k", "fffff"},
                    {"stime", 1700000400}};
  EXPECT_EQ(a.message, expected);
  EXPECT_EQ(a.to, (std::vector<std::string>{"bob", "alice"}));
}

TEST(ComRows, SendsStoredRowsAndDeletionRequests) {
  ComRun run;
  run.services.user = "alice";
  run.services.tourneyRows["t1"] = {{"id", "t1"}, {"players", R"([{"name":"bob"},{"name":"alice"}])"}};
  run.services.gameRows["g1"] = {{"id", "g1"}, {"tid", "t1"}, {"players", R"([{"name":"bob"},{"name":"alice"}])"}};
  run.subscribe();
  run.client->sent.clear();
  Com.sendTourneyRow("t1", std::nullopt, "bob");
  Com.sendTourneyRow("missing");
  Com.sendGameRow("g1");
  Com.sendGameRow("missing");
  Com.permDelete("t1");
  ASSERT_EQ(run.client->sent.size(), 4u);
  EXPECT_EQ(run.client->sent[0]["_id"], "t1");
  EXPECT_EQ(run.client->sent[0]["to"], Value({"bob", "alice"}));
  EXPECT_TRUE(run.client->sent[0].contains("notify"));
  EXPECT_EQ(run.client->sent[1]["_id"], "g1");
  for (int i : {2, 3}) {
    const Value& d = run.client->sent[i];
    EXPECT_EQ(d["_name"], "setAsDeleted");
    EXPECT_EQ(d["name"], i == 2 ? "action" : "game");
    EXPECT_EQ(d["field"], "tid");
    EXPECT_EQ(d["param"], "t1");
  }
}

TEST(ComRows, UnconfirmedRowsAreResentAfterEveryLogInUntilTheReceipt) {
  {
  ComRun run;
  run.services.user = "alice";
  const std::string players = R"([{"name":"bob"},{"name":"alice"}])";
  run.services.undelivered = {
      {{"type", "action"}, {"id", "g10101"}, {"gameid", "g1"}, {"tid", "t1"}, {"action", "sb"}, {"players", players}},
      {{"type", "game"}, {"id", "g1"}, {"tid", "t1"}, {"players", players}},
      {{"type", "tourney"}, {"id", "t1"}, {"players", players}, {"creator", "alice"}},
  };
  run.subscribe();
  run.logIn();
  std::vector<std::string> kinds, ids;
  for (const auto& m : run.client->sent) {
    if (m["_name"] == "subscribe") continue;
    kinds.push_back(m["_name"]);
    ids.push_back(m["_id"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"tourney", "game", "action"})) << "a tourney before its rows";
  EXPECT_EQ(ids, (std::vector<std::string>{"t1", "g1", "g10101"}));
  EXPECT_FALSE(run.client->sent.front().contains("notify"));
  EXPECT_EQ(run.services.status,
            (std::vector<std::string>{"[connecting]", "[connected]+", "[sending_undelivered]", "[send_undelivered_complete]+"}));
  // The resending comes before the rest of the app hears of the log-in.
  ASSERT_EQ(run.eventsNamed("connected").size(), 1u);

  // The store still holds the tourney row as it was sent.
  run.services.tourneyRows["t1"] = run.services.undelivered[2];
  run.client->deliver({{"_name", "rcpt"}, {"rcpt", "tourney"}, {"_id", "t1"}});
  run.client->deliver({{"_name", "rcpt"}, {"rcpt", "chat"}, {"_id", "c1"}});
  EXPECT_EQ(run.services.calls, (std::vector<std::string>{"delivered tourney t1"}));
  }

  // Nothing waiting: nothing shown, nothing sent.
  ComRun quiet;
  quiet.subscribe();
  quiet.logIn();
  EXPECT_FALSE(Com.sendUndelivered());
  EXPECT_EQ(quiet.client->sent.size(), 0u);
  EXPECT_EQ(quiet.services.status, (std::vector<std::string>{"[connecting]", "[connected]+"}));
}

TEST(ComEnvelope, DebugPrintsNeverShowPasswordDigestsOrProofs) {
  ComRun run;
  run.services.debug["send"] = true;
  run.services.debug["received"] = true;
  run.subscribe();
  const std::string digest = "0cc175b9c0f1b6a831c399e269772661";
  Com.send(Value{{"_name", "newUser"}, {"name", "alice"}, {"pw", digest}, {"facebookSecret", "proofproofproofproof"},
                 {"gameCenterSecret", false}},
           std::nullopt, {}, "signup");
  Com.send(Value{{"_name", "changePassword"}, {"oldPw", digest}, {"newPw", digest}});
  run.client->deliver({{"_name", "login"}, {"result", 1}, {"echo", {{"pw", digest}}}});
  std::vector<std::string> printed;
  for (const auto& line : run.services.console_)
    if (line.rfind("SEND", 0) == 0 || line.rfind("RECEIVED", 0) == 0) printed.push_back(line);
  ASSERT_EQ(printed.size(), 3u);
  for (const auto& line : printed) {
    EXPECT_EQ(line.find(digest), std::string::npos) << line;
    EXPECT_EQ(line.find("proofproof"), std::string::npos) << line;
  }
  EXPECT_NE(printed[0].find("\"pw\":\"***\""), std::string::npos) << printed[0];
  EXPECT_NE(printed[0].find("[signup]"), std::string::npos);
  // What goes to the server is untouched.
  EXPECT_EQ(run.client->sent[0]["pw"], digest);
}
