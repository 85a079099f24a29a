// The incoming dispatch: rows to the store with receipts only once stored,
// the table screen and turn notices, chat, receipts, the sync and the
// server's notices.
#include <gtest/gtest.h>

#include "link/com_fakes.h"

using namespace vantor;
using linktest::ComRun;
using platform::Value;

namespace {

struct Incoming : ::testing::Test {
  void SetUp() override {
    run.reset();  // the old run's teardown must not undo the new one
    run = std::make_unique<ComRun>();
    run->services.user = "alice";
    run->subscribe();
    run->logIn();
    run->client->sent.clear();
    run->events.clear();
    run->services.status.clear();
  }
  std::vector<std::string> receipts() const {
    std::vector<std::string> ids;
    for (const auto& m : run->client->sentNamed("rcpt")) ids.push_back(m["_id"]);
    return ids;
  }
  void deliver(const Value& m) { run->client->deliver(m); }
  std::unique_ptr<ComRun> run;
};

Value action(const std::string& id, Value extra = Value::object()) {
  Value m = {{"_name", "action"}, {"_id", id},   {"gid", "g1"},  {"tid", "t1"}, {"r", 1},   {"h", 2},
             {"a", "call"},       {"p", 1},      {"c", 4},       {"am", 20},    {"p1c", 960}, {"p2c", 980},
             {"pot", {{20, 20}, {0, 0}, {0, 0}, {0, 0}}},        {"n", 2},      {"k", "abcde"}, {"stime", 1700000400},
             {"from", "bob"},     {"to", {"bob", "alice"}}, {"_deliveredTo", Value::array()}};
  if (extra.is_object()) m.update(extra);
  return m;
}

}  // namespace

TEST_F(Incoming, ActionsAreStoredThenAcknowledged) {
  deliver(action("g10204"));
  ASSERT_EQ(run->services.actionsIn.size(), 1u);
  const Value& r = run->services.actionsIn[0];
  EXPECT_EQ(r, (Value{{"round", 1}, {"hand", 2}, {"gameid", "g1"}, {"tid", "t1"}, {"actioncounter", 4},
                      {"position", 1}, {"action", "call"}, {"amount", 20}, {"p1chips", 960}, {"p2chips", 980},
                      {"pot", {{20, 20}, {0, 0}, {0, 0}, {0, 0}}}, {"cards", ""}, {"nextturn", 2}, {"status", 2},
                      {"id", "g10204"}, {"isnew", 1}, {"k", "abcde"}, {"stime", 1700000400}}));
  EXPECT_EQ(receipts(), std::vector<std::string>{"g10204"});

  // A row the store could not keep gets no receipt: the server replays it.
  run->services.stores = false;
  deliver(action("g10205"));
  deliver(Value{{"_name", "game"}, {"_id", "g2"}, {"gid", "g2"}});
  deliver(Value{{"_name", "tourney"}, {"_id", "t2"}, {"tid", "t2"}, {"to", {"bob", "alice"}}});
  deliver(Value{{"_name", "chat"}, {"_id", "c1"}, {"txt", "hi"}, {"from", "bob"}, {"to", {"alice", "bob"}}});
  EXPECT_EQ(receipts(), std::vector<std::string>{"g10204"});
  run->services.stores = true;
  deliver(Value{{"_name", "game"}, {"_id", "g2"}, {"gid", "g2"}});
  EXPECT_EQ(receipts(), (std::vector<std::string>{"g10204", "g2"}));
}

TEST_F(Incoming, ActionsReachTheTableScreenOrSendItBack) {
  struct Case {
    std::string scene;
    Value deliveredTo;
    bool syncing;
    int position;  // the user's position in the game; 0: game not held
    Value extra;
    std::vector<std::string> calls;
    int isnew;
  };
  const Value seen = Value::array({"alice"});
  const Value none = Value::array();
  const Case cases[] = {
      {"scenes.scene_gameView", none, false, 2, {}, {"incomingAction g1", "myTurn g1", "lobbyRows"}, 1},
      {"scenes.scene_gameView", seen, false, 1, {}, {"goto scenes.scene_main"}, 0},
      {"scenes.scene_main", none, false, 2, {}, {"myTurn g1", "lobbyRows"}, 1},
      {"scenes.scene_main", none, true, 2, {}, {}, 1},
      {"scenes.scene_main", none, false, 1, {}, {}, 1},
      {"scenes.scene_main", none, false, 0, {}, {}, 1},
      {"scenes.scene_main", none, false, 0, {{"a", "gameWin"}, {"n", 0}}, {"myTurn g1", "lobbyRows"}, 1},
      {"scenes.scene_main", seen, false, 0, {{"a", "gameWin"}, {"n", 0}}, {}, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    run->services.scene = c.scene;
    if (c.position) run->services.positions["g1"] = c.position;
    Value m = action("a1", c.extra);
    m["_deliveredTo"] = c.deliveredTo;
    if (c.syncing) m["_syncing"] = {{"count", 1}, {"total", 3}};
    deliver(m);
    EXPECT_EQ(run->services.calls, c.calls) << c.scene << " " << m.dump();
    ASSERT_EQ(run->services.actionsIn.size(), 1u);
    EXPECT_EQ(run->services.actionsIn[0]["isnew"], c.isnew);
  }
}

TEST_F(Incoming, PublicOffersOfOthersAreNotRowsOfThisDevice) {
  struct Case {
    Value fields;
    bool stored;
  };
  const Case cases[] = {
      {{{"to", {"_random", "bob"}}, {"creator", "bob"}}, false},
      {{{"to", {"_random", "alice"}}, {"creator", "alice"}}, true},
      {{{"to", {"_random", "bob"}}, {"creator", "bob"}, {"deleted", {"bob"}}}, true},
      {{{"to", {"carol", "bob"}}, {"creator", "bob"}}, true},
      {{{"creator", "bob"}}, true},
  };
  for (const auto& c : cases) {
    SetUp();
    Value m = {{"_name", "tourney"}, {"_id", "t9"}, {"tid", "t9"}};
    m.update(c.fields);
    deliver(m);
    EXPECT_EQ(run->services.tourneysIn.size(), c.stored ? 1u : 0u) << m.dump();
    EXPECT_EQ(receipts().size(), c.stored ? 1u : 0u) << m.dump();
  }
}

TEST_F(Incoming, SyncShowsProgressAndEndsWithSyncComplete) {
  // A replayed tourney new to the device holds its request back until the end.
  deliver({{"_name", "tourney"}, {"_id", "t5"}, {"tid", "t5"}, {"to", {"alice", "bob"}},
           {"_syncing", {{"count", 5}, {"total", 8}}}});
  ASSERT_EQ(run->services.tourneysIn.size(), 1u);
  EXPECT_EQ(run->services.tourneysIn[0]["mayShowRequest"], false);
  EXPECT_EQ(run->services.status, std::vector<std::string>{"62%"});
  EXPECT_TRUE(Com.newTourneysDuringSync());

  struct Case {
    Value fields;
    bool error;
  };
  const Case cases[] = {{{{"total", 8}, {"error", 0}}, false}, {{{"total", 8}}, true}, {{{"error", 1}}, true}};
  bool first = true;
  for (const auto& c : cases) {
    Value m = {{"_name", "syncComplete"}};
    m.update(c.fields);
    run->events.clear();
    deliver(m);
    auto done = run->eventsNamed("syncComplete");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["error"], c.error) << m.dump();
    EXPECT_EQ(done[0]["total"], platform::getInt(c.fields, "total", 0));
    EXPECT_EQ(done[0]["newTourneys"], first);
    first = false;
  }
  EXPECT_EQ(run->services.calls, std::vector<std::string>{"pendingRequests"}) << "only after the sync that brought one";
  EXPECT_EQ(run->services.status.back(), "[sync_complete]+");
  EXPECT_FALSE(Com.newTourneysDuringSync());

  // A held tourney replayed is not new to the device; outside a sync the request may show.
  run->services.heldTourneys.insert("t6");
  deliver({{"_name", "tourney"}, {"_id", "t6"}, {"tid", "t6"}, {"_syncing", {{"count", 1}, {"total", 1}}}});
  deliver({{"_name", "tourney"}, {"_id", "t7"}, {"tid", "t7"}});
  EXPECT_FALSE(Com.newTourneysDuringSync());
  EXPECT_EQ(run->services.tourneysIn.back()["mayShowRequest"], true);
}

TEST_F(Incoming, ChatFindsThePartnerAndTheTime) {
  run->services.realTime = 1700000123.25;
  deliver({{"_name", "chat"}, {"_id", "c1"}, {"txt", "gg __JSON__END__ wp"}, {"tid", "t1"}, {"from", "bob"},
           {"to", {"bob", "alice"}}, {"_time", 1700000001}});
  deliver({{"_name", "chat"}, {"_id", "c2"}, {"txt", "replayed"}, {"tid", "t1"}, {"from", "alice"},
           {"to", {"bob", "alice"}}, {"_time", 1700000002}, {"_syncing", {{"count", 1}, {"total", 2}}}});
  EXPECT_EQ(run->services.calls, (std::vector<std::string>{"chat bob>alice gg __JSON__END__ wp t1 1700000123.25",
                                                           "chat alice>bob replayed t1 1700000002"}));
  EXPECT_EQ(receipts(), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(Incoming, NoticesAndOtherKindsGetTheirAnswers) {
  run->services.friends.insert("carol");
  deliver({{"_name", "friendAddedYou"}, {"_id", "f1"}, {"name", "dave"}, {"addedFromSiteName", "Facebook"}});
  deliver({{"_name", "friendAddedYou"}, {"_id", "f2"}, {"name", "carol"}});
  deliver({{"_name", "newProfilePic"}, {"_id", "p1"}, {"name", "bob"}});
  deliver({{"_name", "newProfilePic"}, {"_id", "p2"}, {"name", "alice"}});
  deliver({{"_name", "creditEvent"}, {"_id", "ce1"}, {"result", 1}});
  deliver({{"_name", "somethingNew"}, {"_id", "x1"}});
  deliver({{"_name", "somethingNew"}});
  deliver({{"_id", "nameless"}});
  deliver({{"_name", "login"}, {"_id", "l1"}, {"result", 1}});

  std::vector<std::string> answers;
  for (const auto& m : run->client->sent) {
    std::string a = m["_name"].get<std::string>() + " " + platform::getString(m, "_id");
    if (m["_name"] == "setAsDeleted") a = "delete " + m["name"].get<std::string>() + " " + m["param"].get<std::string>();
    answers.push_back(a);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"delete friendAddedYou f1", "delete friendAddedYou f2",
                                               "delete newProfilePic p1", "rcpt p2", "rcpt ce1", "rcpt x1",
                                               "rcpt nameless"}));
  ASSERT_EQ(run->services.popups.size(), 2u);
  EXPECT_EQ(run->services.popups[0].title, "[findFriend_add_friend_back_title]");
  EXPECT_EQ(run->services.popups[0].text, "[findFriend_add_friend_back_auto Facebook dave dave]");
  run->services.popups[0].buttons[0].func();
  EXPECT_EQ(run->services.popups[1].text, "[findFriend_added_you_msg CAROL]");
  EXPECT_EQ(run->services.calls, (std::vector<std::string>{"picRequest bob", "picRequest alice", "creditEvent",
                                                           "userExists dave"}));
}

TEST_F(Incoming, ServerPopupsOfferOnlyButtonsThatLeadSomewhere) {
  struct Case {
    Value fields;
    bool loggedIn;
    std::string pressed;  // what the second button does; "" when it only closes
  };
  const Case cases[] = {
      {{{"buttonLabel", "Go"}, {"buttonFunc", "https://example.test/news"}}, true, "url https://example.test/news"},
      {{{"buttonLabel", "Shop"}, {"buttonFunc", "scene_shop"}}, true, "goto scenes.scene_shop"},
      {{{"buttonLabel", "Shop"}, {"buttonFunc", "scene_shop"}}, false, ""},
      {{{"buttonLabel", "Gone"}, {"buttonFunc", "scene_gone"}}, true, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    if (!c.loggedIn) run->services.user = "";
    Value m = {{"_name", "popup"}, {"_id", "pp"}, {"title", "News"}, {"msg", "Hello"}};
    m.update(c.fields);
    deliver(m);
    ASSERT_EQ(run->services.popups.size(), 1u);
    const auto& p = run->services.popups[0];
    EXPECT_EQ(p.title, "News");
    ASSERT_EQ(p.buttons.size(), 2u);
    EXPECT_EQ(p.buttons[0].label, "[button_close]");
    EXPECT_FALSE(p.buttons[0].func);
    EXPECT_EQ(p.buttons[1].label, c.fields["buttonLabel"]);
    EXPECT_EQ(static_cast<bool>(p.buttons[1].func), !c.pressed.empty()) << m.dump();
    if (p.buttons[1].func) {
      p.buttons[1].func();
      EXPECT_EQ(run->services.calls.back(), c.pressed);
    }
    EXPECT_EQ(receipts(), std::vector<std::string>{"pp"});
  }
}

TEST_F(Incoming, PlayerStatsAboutTheUserUpdateBankAndPremium) {
  std::vector<Value> replies;
  Com.send(Value{{"_name", "playerStats"}, {"player", "alice"}}, std::nullopt,
           [&](const Value& m) { replies.push_back(m); });
  deliver({{"_name", "playerStats"}, {"name_lower", "bob"}, {"credits", 10}, {"pro", 1}, {"_time", 5}});
  EXPECT_TRUE(run->events.empty());
  deliver({{"_name", "playerStats"}, {"name_lower", "alice"}, {"credits", 700}, {"cost", 30}, {"profit", 9},
           {"pro", 0}, {"_time", 6}});
  ASSERT_EQ(run->events.size(), 2u);
  EXPECT_EQ(run->events[0], (Value{{"name", "proEvent"}, {"time", 6}, {"pro", 0}}));
  EXPECT_EQ(run->events[1], (Value{{"name", "creditsEvent"}, {"time", 6}, {"credits", 700}, {"cost", 30}, {"profit", 9}}));
  EXPECT_EQ(replies.size(), 2u) << "the asking screen gets every answer";

  run->services.debug["bankroll"] = {{"alice", {{"credits", 1000000}, {"profit", 5}}}};
  deliver({{"_name", "playerStats"}, {"name_lower", "alice"}, {"credits", 700}, {"cost", 30}, {"_time", 7}});
  EXPECT_EQ(run->events.back()["credits"], 1000000);
  EXPECT_EQ(run->events.back()["cost"], 0);
  EXPECT_EQ(replies.back()["credits"], 1000000);
}

TEST_F(Incoming, OpponentTableOnlyUnderItsDebugSwitch) {
  deliver({{"_name", "onTable"}, {"tableNo", 2}, {"tid", "t1"}, {"_frw", 1}});
  EXPECT_TRUE(run->eventsNamed("event_opponentTable").empty());
  run->services.debug["showP2Table"] = 1;
  deliver({{"_name", "onTable"}, {"tableNo", 2}, {"tid", "t1"}, {"_frw", 1}});
  auto e = run->eventsNamed("event_opponentTable");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]["tableNo"], 2);
  EXPECT_TRUE(receipts().empty());
}
