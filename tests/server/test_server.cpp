#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "server_fixture.h"

using namespace vantor::testing;
using platform::Value;

namespace {
std::string nameOf(const Value& m) { return platform::getString(m, "_name"); }
}  // namespace

TEST_F(ServerTest, SubscribeIsAnsweredFirstWithConnected) {
  // A device without a log-in: its own channel, no account fields.
  auto d = client();
  auto dl = d->subscribe("device-aaaa-0001");
  EXPECT_EQ(nameOf(dl.connected), "connected");
  EXPECT_EQ(dl.connected["result"], 1);
  EXPECT_TRUE(dl.connected["_time"].is_number_integer());
  EXPECT_FALSE(dl.connected.contains("credits"));
  ASSERT_TRUE(dl.syncComplete.has_value());
  EXPECT_EQ((*dl.syncComplete)["total"], 0);
  EXPECT_EQ((*dl.syncComplete)["error"], 0);

  makeAccount("Alice", "secret one");
  TestClient::Login first, second;
  auto a1 = loggedIn("alice", "secret one", "device-alice-01", &first);
  const Value& c = first.connected;
  EXPECT_EQ(c["credits"], 1000 + 50);  // starting chips and the day's bonus
  EXPECT_EQ(c["bonus"], 50);
  EXPECT_EQ(c["stats"], (Value{{"cost", 0}, {"profit", 0}}));
  EXPECT_EQ(c["pro"], 0);
  EXPECT_EQ(c["bonusCredits"]["referrals"]["used"], 0);
  EXPECT_FALSE(c.contains("b"));
  // The bonus is paid once a day: the next log-in carries no bonus at all.
  auto a2 = loggedIn("ALICE", "secret one", "device-alice-02", &second);
  EXPECT_FALSE(second.connected.contains("bonus"));
  EXPECT_EQ(second.connected["credits"], 1050);
  EXPECT_GE(second.connected["_time"].get<long long>(), c["_time"].get<long long>());
}

TEST_F(ServerTest, FailedLogInsAreReported) {
  makeAccount("bob", "right");
  struct Case {
    const char* what;
    Value login;
    Value result;
  };
  const Case cases[] = {
      {"wrong password", loginRecord("bob", "wrong"), "wrong password"},
      {"no password and no network id", Value{{"name", "bob"}, {"pw", false}}, "wrong password"},
      {"unknown user", loginRecord("nobody", "right"), "no user"},
  };
  for (const auto& c : cases) {
    auto cl = client();
    auto l = cl->subscribe("device-login-test", c.login);
    EXPECT_EQ(nameOf(l.connected), "connected") << c.what;
    EXPECT_EQ(l.connected["result"], c.result) << c.what;
    EXPECT_TRUE(l.connected["_time"].is_number_integer()) << c.what;
  }
  // A bad subscribe is answered, and the server goes on.
  for (const Value& bad : {Value{{"_name", "subscribe"}}, Value{{"_name", "subscribe"}, {"uiid", 7}},
                           Value{{"_name", "subscribe"}, {"uiid", "device-bad-0001"}, {"login", "x"}}}) {
    auto cl = client();
    cl->send(bad);
    auto r = cl->next();
    ASSERT_TRUE(r.has_value()) << bad.dump();
    EXPECT_EQ(nameOf(*r), "connected");
    EXPECT_NE((*r)["result"], 1);
  }
  loggedIn("bob", "right", "device-bob-0001");
}

TEST_F(ServerTest, RelaysRowsWithReceiptsAndDeliveredTo) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a1 = loggedIn("alice", "pa", "device-alice-01");
  auto a2 = loggedIn("alice", "pa", "device-alice-02");
  auto b1 = loggedIn("bob", "pb", "device-bob-0001");

  Value t = tourneyMessage("t1", "alice", "bob");
  t["from"] = "mallory";  // never trusted
  a1->send(t);
  auto r = a1->waitFor("rcpt");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)["rcpt"], "tourney");
  EXPECT_EQ((*r)["_id"], "t1");

  for (TestClient* other : {b1.get(), a2.get()}) {
    auto got = other->waitFor("tourney");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)["from"], "alice");
    EXPECT_EQ((*got)["_id"], "t1");
    EXPECT_EQ((*got)["to"], (Value{"bob", "alice"}));
    EXPECT_EQ((*got)["_deliveredTo"], Value::array());
    EXPECT_TRUE((*got)["_time"].is_number_integer());
    EXPECT_FALSE(got->contains("uiid"));
  }
  // The sending connection does not get its own message back.
  a1->send(Value{{"_name", "ping"}, {"_time", 5}});
  auto p = a1->next();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(nameOf(*p), "pong");
  EXPECT_EQ((*p)["_time"], 5);

  // Bob confirms; Bob's next device gets the row replayed as already delivered to him.
  b1->send(Value{{"_name", "rcpt"}, {"_id", "t1"}, {"uiid", "device-bob-0001"}});
  ASSERT_TRUE(b1->roundTrip());
  TestClient::Login l;
  auto b2 = loggedIn("bob", "pb", "device-bob-0002", &l);
  ASSERT_EQ(l.replayed.size(), 1u);
  EXPECT_EQ(l.replayed[0]["_deliveredTo"], (Value{"bob"}));
  EXPECT_EQ(l.replayed[0]["_syncing"], (Value{{"count", 1}, {"total", 1}}));
  // The sender's own device has nothing to replay.
  TestClient::Login la;
  a1.reset();
  auto a1again = loggedIn("alice", "pa", "device-alice-01", &la);
  EXPECT_TRUE(la.replayed.empty());
}

TEST_F(ServerTest, HoldsUntilReceiptAndReplaysInOrderAfterLogIn) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  a->send(tourneyMessage("t1", "alice", "bob"));
  a->send(actionMessage("t1", "t1g10101", "bob", "alice"));
  a->send(actionMessage("t1", "t1g10102", "bob", "alice"));
  for (const char* id : {"t1", "t1g10101", "t1g10102"}) {
    auto r = a->waitFor("rcpt");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["_id"], id);
  }
  TestClient::Login l;
  auto b = loggedIn("bob", "pb", "device-bob-0001", &l);
  ASSERT_EQ(l.replayed.size(), 3u);
  const char* ids[] = {"t1", "t1g10101", "t1g10102"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l.replayed[i]["_id"], ids[i]);
    EXPECT_EQ(l.replayed[i]["_syncing"], (Value{{"count", i + 1}, {"total", 3}}));
  }
  EXPECT_EQ((*l.syncComplete)["total"], 3);
  EXPECT_EQ((*l.syncComplete)["error"], 0);
  b->send(Value{{"_name", "rcpt"}, {"_id", "t1"}});
  b->send(Value{{"_name", "rcpt"}, {"_id", "t1g10102"}});
  ASSERT_TRUE(b->roundTrip());
  b.reset();
  auto b2 = loggedIn("bob", "pb", "device-bob-0001", &l);
  ASSERT_EQ(l.replayed.size(), 1u);
  EXPECT_EQ(l.replayed[0]["_id"], "t1g10101");
  EXPECT_EQ(l.replayed[0]["_syncing"], (Value{{"count", 1}, {"total", 1}}));
  // setAsDeleted drops what is held for that device's user.
  b2->send(Value{{"_name", "setAsDeleted"}, {"name", "action"}, {"field", "tid"}, {"param", "t1"}});
  ASSERT_TRUE(b2->roundTrip());
  b2.reset();
  auto b3 = loggedIn("bob", "pb", "device-bob-0001", &l);
  EXPECT_TRUE(l.replayed.empty());
}

TEST_F(ServerTest, NewVersionReplacesOldAndLateReceiptKeepsIt) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  auto b = loggedIn("bob", "pb", "device-bob-0001");
  a->send(tourneyMessage("t1", "alice", "bob"));
  auto v1 = b->waitFor("tourney");
  ASSERT_TRUE(v1.has_value());
  // Bob accepts on another device: Bob's first device gets the new version.
  auto b2 = loggedIn("bob", "pb", "device-bob-0002");
  // Nothing new yet: v1 came in its sync. The server answers in order, so
  // whatever it sent this device before the pong has come by then.
  ASSERT_TRUE(b2->roundTrip());
  ASSERT_EQ(b2->waitFor("tourney", 0), std::nullopt);
  b2->send(tourneyMessage("t1", "alice", "bob", Value{{"accepted", 1}}));
  ASSERT_TRUE(b2->waitFor("rcpt").has_value());
  auto v2 = b->waitFor("tourney");
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ((*v2)["accepted"], 1);
  EXPECT_EQ((*v2)["_deliveredTo"], Value::array());  // a new version is news to everyone
  // Bob's first device acknowledges late: one receipt, for the version it got first.
  b->send(Value{{"_name", "rcpt"}, {"_id", "t1"}});
  ASSERT_TRUE(b->roundTrip());
  b.reset();
  TestClient::Login l;
  auto again = loggedIn("bob", "pb", "device-bob-0001", &l);
  ASSERT_EQ(l.replayed.size(), 1u);
  EXPECT_EQ(l.replayed[0]["accepted"], 1);
  again->send(Value{{"_name", "rcpt"}, {"_id", "t1"}});
  ASSERT_TRUE(again->roundTrip());
  again.reset();
  auto last = loggedIn("bob", "pb", "device-bob-0001", &l);
  EXPECT_TRUE(l.replayed.empty());
  // The same row sent again is delivered again, as the same version.
  b2->send(tourneyMessage("t1", "alice", "bob", Value{{"accepted", 1}}));
  auto repeat = last->waitFor("tourney");
  ASSERT_TRUE(repeat.has_value());
  EXPECT_EQ((*repeat)["_deliveredTo"], (Value{"bob"}));
  EXPECT_TRUE(a->waitFor("tourney").has_value());
}

TEST_F(ServerTest, VersionsSentBackToBackAreJudgedBeforeTheyAreStored) {
  // The hub decides new version or repeat before the writer has stored the
  // previous one: a burst of one _id must come out as if each were stored first.
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  auto b = loggedIn("bob", "pb", "device-bob-0001");
  a->send(tourneyMessage("t1", "alice", "bob"));
  ASSERT_TRUE(a->waitFor("rcpt").has_value());
  ASSERT_TRUE(b->waitFor("tourney").has_value());
  b->send(Value{{"_name", "rcpt"}, {"_id", "t1"}});
  auto version = [](int amount) {
    Value m = actionMessage("t1", "t1g10101", "bob", "alice");
    m["am"] = amount;
    return m;
  };
  a->send(version(40));
  auto first = b->waitFor("action");
  ASSERT_TRUE(first.has_value());
  b->send(Value{{"_name", "rcpt"}, {"_id", "t1g10101"}});
  ASSERT_TRUE(b->roundTrip());

  // One write, so the four land together: a stored repeat, a new version, its
  // repeat while it is not stored yet, and a newer one.
  std::string burst;
  for (int amount : {40, 80, 80, 120}) burst += platform::framing::encode(version(amount));
  ASSERT_TRUE(a->sendRaw(burst));
  struct Expected {
    int amount;
    Value deliveredTo;
  };
  const Expected expected[] = {{40, Value{"bob"}}, {80, Value::array()}, {80, Value::array()}, {120, Value::array()}};
  for (const auto& e : expected) {
    auto got = b->waitFor("action");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)["am"], e.amount);
    EXPECT_EQ((*got)["_deliveredTo"], e.deliveredTo) << "amount " << e.amount;
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(a->waitFor("rcpt").has_value());

  // Held for Bob: the newest version only, and each distinct version stored once.
  b.reset();
  TestClient::Login l;
  auto again = loggedIn("bob", "pb", "device-bob-0001", &l);
  ASSERT_EQ(l.replayed.size(), 1u);
  EXPECT_EQ(l.replayed[0]["am"], 120);
  a.reset();
  again.reset();
  stopServer();
  platform::sql::Database db;
  ASSERT_EQ(db.open(dbFile_, SQLITE_OPEN_READONLY), SQLITE_OK);
  auto rows = db.query("SELECT body FROM messages WHERE msg_id='t1g10101' ORDER BY seq", {});
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(platform::parseJson(rows[i]["body"].get<std::string>())["am"], (std::array<int, 3>{40, 80, 120})[i]);
}

TEST_F(ServerTest, RefusesServerKindsAndRowsFromNonPlayers) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  makeAccount("carol", "pc");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  auto b = loggedIn("bob", "pb", "device-bob-0001");
  auto c = loggedIn("carol", "pc", "device-carol-01");
  a->send(tourneyMessage("t1", "alice", "bob"));
  ASSERT_TRUE(b->waitFor("tourney").has_value());
  const Value refused[] = {
      Value{{"_name", "rcpt"}, {"_id", "t1"}, {"rcpt", "tourney"}, {"to", {"bob"}}},
      Value{{"_name", "login"}, {"result", 1}, {"name", "alice"}, {"to", {"bob"}}},
      Value{{"_name", "connected"}, {"result", 1}, {"to", {"bob"}}},
      Value{{"_name", "syncComplete"}, {"total", 0}, {"error", 0}, {"to", {"bob"}}},
      actionMessage("t1", "t1g10101", "bob", "alice"),                // carol is not a player
      tourneyMessage("t1", "carol", "bob", Value{{"accepted", 1}}),  // nor can she take the tourney over
      Value{{"_name", "action"}, {"to", {"bob"}}, {"tid", "t1"}},     // no _id
  };
  for (const auto& m : refused) c->send(m);
  c->send(Value{{"_name", "chat"}, {"_id", "chat-1"}, {"txt", "hello"}, {"tid", "t1"}, {"to", {"bob", "carol"}}});
  auto first = b->next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(nameOf(*first), "chat") << first->dump();
  ASSERT_TRUE(c->roundTrip());
  EXPECT_FALSE(c->waitFor("rcpt", 0).has_value());  // none came before the pong
}

TEST_F(ServerTest, ChatHoldingFrameMarkersArrivesWhole) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  auto b = loggedIn("bob", "pb", "device-bob-0001");
  const std::string text = "see __JSON__END__ and __JSON__START__{\"x\":1}__JSON__END__ \xe2\x99\xa0";
  // Written as the app writes it: the markers inside the string escaped.
  a->send(Value{{"_name", "chat"}, {"_id", "c1"}, {"txt", text}, {"tid", "t9"}, {"to", {"bob", "alice"}}});
  auto got = b->waitFor("chat");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)["txt"], text);
  // A sender that escapes nothing still cannot break the frame: its frame is
  // cut at the first end marker and skipped, and the next one is read.
  a->sendRaw("__JSON__START__{\"_name\":\"chat\",\"_id\":\"c2\",\"txt\":\"a__JSON__END__\",\"to\":[\"bob\"]}__JSON__END__");
  a->send(Value{{"_name", "chat"}, {"_id", "c3"}, {"txt", "after"}, {"to", {"bob"}}});
  auto after = b->waitFor("chat");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ((*after)["_id"], "c3");
}

TEST_F(ServerTest, OneWinnerOfARandomSeatRace) {
  for (const char* n : {"alice", "bob", "carol", "dave"}) makeAccount(n, "pw");
  auto a = loggedIn("alice", "pw", "device-alice-01");
  auto d = loggedIn("dave", "pw", "device-dave-001");
  d->send(Value{{"_name", "getPublic"}});
  auto none = d->waitFor("getPublic");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ((*none)["result"], 0);

  a->send(tourneyMessage("r1", "alice", "_random"));
  a->send(actionMessage("r1", "r1g10101", "_random", "alice"));
  auto offer = d->waitFor("getPublic");
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ((*offer)["tid"], "r1");
  EXPECT_EQ((*offer)["players"], (Value{{{"name", "_random"}}, {{"name", "alice"}}}));

  auto b = loggedIn("bob", "pw", "device-bob-0001");
  auto c = loggedIn("carol", "pw", "device-carol-01");
  Value join = {{"_name", "changeRandom"}, {"field", "tid"}, {"param", "r1"}};
  join["newTo"] = "bob";
  Value joinC = join;
  joinC["newTo"] = "carol";
  std::thread tb([&] { b->send(join); });
  std::thread tc([&] { c->send(joinC); });
  tb.join();
  tc.join();
  auto rb = b->waitFor("changeRandom"), rc = c->waitFor("changeRandom");
  ASSERT_TRUE(rb && rc);
  EXPECT_EQ((*rb)["result"].get<int>() + (*rc)["result"].get<int>(), 1);
  TestClient* winner = (*rb)["result"] == 1 ? b.get() : c.get();
  const std::string winnerName = winner == b.get() ? "bob" : "carol";
  // The winner gets the tourney and its held action, addressed to him now.
  auto t = winner->waitFor("tourney");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ((*t)["to"], (Value{winnerName, "alice"}));
  auto act = winner->waitFor("action");
  ASSERT_TRUE(act.has_value());
  EXPECT_EQ((*act)["_id"], "r1g10101");
  auto removal = d->waitFor("getPublic");
  ASSERT_TRUE(removal.has_value());
  EXPECT_EQ((*removal)["remove"], "r1");
  // A late join finds the seat taken.
  auto late = loggedIn("dave", "pw", "device-dave-002");
  Value joinD = join;
  joinD["newTo"] = "dave";
  late->send(joinD);
  auto rd = late->waitFor("changeRandom");
  ASSERT_TRUE(rd.has_value());
  EXPECT_EQ((*rd)["result"], 0);

  // An offer withdrawn before anyone joins gives the creator the buy-in back.
  a->send(tourneyMessage("r2", "alice", "_random"));
  auto offer2 = d->waitFor("getPublic");
  ASSERT_TRUE(offer2.has_value());
  EXPECT_EQ((*offer2)["tid"], "r2");
  a->send(Value{{"_name", "playerStats"}, {"player", "alice"}});
  auto before = a->waitFor("playerStats");
  a->send(Value{{"_name", "publicRemove"}, {"tourneyID", "r2"}});
  auto gone = d->waitFor("getPublic");
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ((*gone)["remove"], "r2");
  a->send(Value{{"_name", "playerStats"}, {"player", "alice"}});
  auto after = a->waitFor("playerStats");
  ASSERT_TRUE(before && after);
  EXPECT_EQ((*after)["credits"].get<long long>(), (*before)["credits"].get<long long>() + 300);
  late->send(Value{{"_name", "changeRandom"}, {"newTo", "dave"}, {"field", "tid"}, {"param", "r2"}});
  auto rd2 = late->waitFor("changeRandom");
  ASSERT_TRUE(rd2.has_value());
  EXPECT_EQ((*rd2)["result"], 0);
}

TEST_F(ServerTest, MalformedInputNeverStopsTheServer) {
  struct Case {
    const char* what;
    std::string bytes;
    bool closes;
  };
  const Case cases[] = {
      {"junk between frames", "garbage\n\n__JSON__END__ more junk", false},
      {"a frame that is not JSON", "__JSON__START__{not json}__JSON__END__", false},
      {"JSON that is not an object", "__JSON__START__[1,2,3]__JSON__END__", false},
      {"a message without _name", platform::framing::encode(Value{{"to", {"x"}}, {"_id", "1"}}), false},
      {"a frame over the limit", "__JSON__START__{\"t\":\"" + std::string(70 * 1024, 'x') + "\"}__JSON__END__", true},
  };
  for (const auto& c : cases) {
    auto cl = client();
    const bool sent = cl->sendRaw(c.bytes);
    if (c.closes) {
      // The server may close while the frame is still being written.
      EXPECT_TRUE(cl->closedByServer()) << c.what;
      continue;
    }
    ASSERT_TRUE(sent) << c.what;
    // The same connection still works after the bad input.
    auto l = cl->subscribe("device-malformed-1");
    EXPECT_EQ(l.connected.value("result", Value()), 1) << c.what;
  }
  // Messages before subscribe are ignored, not answered.
  auto early = client();
  early->send(Value{{"_name", "ping"}, {"_time", 1}});
  auto l = early->subscribe("device-early-01");
  EXPECT_EQ(nameOf(l.connected), "connected");
  // A client that drops mid-frame does no harm either.
  {
    auto cut = client();
    cut->sendRaw("__JSON__START__{\"_name\":\"sub");
  }
  auto after = client();
  EXPECT_EQ(after->subscribe("device-after-01").connected.value("result", Value()), 1);
}

TEST_F(ServerTest, CreditsStatisticsAndPushRecords) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  auto a = loggedIn("alice", "pa", "device-alice-01");
  auto b = loggedIn("bob", "pb", "device-bob-0001");
  b->send(Value{{"_name", "addDeviceID"}, {"deviceID", "token-b"}, {"gameThriveID", "player-b"}, {"deviceType", "android"}});
  ASSERT_TRUE(b->roundTrip());
  // A created tourney costs the creator the buy-in of every table; acceptance the opponent.
  Value t = tourneyMessage("t1", "alice", "bob");
  t["notify"] = {{"to", "bob"}, {"msg", "alice wants to play a tournament with you!"}};
  a->send(t);
  ASSERT_TRUE(b->waitFor("tourney").has_value());
  b->send(tourneyMessage("t1", "alice", "bob", Value{{"accepted", 1}}));
  ASSERT_TRUE(a->waitFor("tourney").has_value());
  a->send(tourneyMessage("t1", "alice", "bob", Value{{"accepted", 1}, {"winner", "Alice"}, {"ended", 5}}));
  ASSERT_TRUE(b->waitFor("tourney").has_value());
  // The winner's own end is paid once the loser's device confirms it.
  b->send(Value{{"_name", "confirmEnd"}, {"tid", "t1"}, {"winner", "alice"}});
  ASSERT_TRUE(b->roundTrip());

  a->send(Value{{"_name", "playerStats"}, {"player", "ALICE"}});
  auto s = a->waitFor("playerStats");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)["name_lower"], "alice");
  EXPECT_EQ((*s)["result"], 1);
  EXPECT_EQ((*s)["cost"], 300);
  EXPECT_EQ((*s)["profit"], 600);
  EXPECT_EQ((*s)["credits"], 1050 - 300 + 600);
  EXPECT_EQ((*s)["won"], 1);
  EXPECT_EQ((*s)["lost"], 0);
  a->send(Value{{"_name", "matchupStats"}, {"p1", "alice"}, {"p2", "bob"}});
  auto ms = a->waitFor("matchupStats");
  ASSERT_TRUE(ms.has_value());
  EXPECT_EQ((*ms)["players_lower"]["alice"]["won"], 1);
  EXPECT_EQ((*ms)["players_lower"]["bob"]["won"], 0);
  EXPECT_EQ((*ms)["cost"], 300);

  // One grant per account and kind.
  for (int expected : {1, 2}) {
    a->send(Value{{"_name", "creditEvent"}, {"creditType", "twitter"}, {"claimID", "twitter"}});
    auto ce = a->waitFor("creditEvent");
    ASSERT_TRUE(ce.has_value());
    EXPECT_EQ((*ce)["result"], expected);
    EXPECT_EQ((*ce)["credits"], expected == 1 ? 100 : 0);
  }
  a->send(Value{{"_name", "creditEvent"}, {"creditType", "no such kind"}});
  auto bad = a->waitFor("creditEvent");
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ((*bad)["error"], 1);

  // The notify became a push record for Bob's registered device.
  a.reset();
  b.reset();
  stopServer();
  platform::sql::Database db;
  ASSERT_EQ(db.open(dbFile_, SQLITE_OPEN_READONLY), SQLITE_OK);
  auto rows = db.query("SELECT to_user, token, msg FROM pushes", {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["to_user"], "bob");
  EXPECT_EQ(rows[0]["token"], "player-b");
  EXPECT_EQ(rows[0]["msg"], "alice wants to play a tournament with you!");
  // Only a salted slow hash of the password digest is kept.
  auto acc = db.query("SELECT hex(hash) AS h, iterations FROM accounts WHERE lower='alice'", {});
  ASSERT_EQ(acc.size(), 1u);
  EXPECT_EQ(acc[0]["h"].get<std::string>().size(), 64u);
  EXPECT_EQ(acc[0]["iterations"], 1000);
  EXPECT_EQ(db.query("SELECT 1 FROM accounts WHERE hash LIKE ? OR salt LIKE ?",
                     {"%" + platform::md5Hex("pa") + "%", "%" + platform::md5Hex("pa") + "%"}).size(), 0u);
}

TEST_F(ServerTest, MatchupStatsCountOnlyThePairsSettledTourneysAlsoAfterARestart) {
  for (const char* n : {"alice", "bob", "carol"}) makeAccount(n, "pw");
  // A tourney of alice's against `other`, accepted, one table won by `tableWinner`,
  // and settled by the loser's own end row (unless `winner` is empty).
  auto play = [&](const std::string& tid, const std::string& other, const std::string& tableWinner,
                  const std::string& winner) {
    auto a = loggedIn("alice", "pw", "device-alice-01");
    auto o = loggedIn(other, "pw", "device-" + other + "-0001");
    a->send(tourneyMessage(tid, "alice", other));
    ASSERT_TRUE(o->waitFor("tourney").has_value());
    o->send(tourneyMessage(tid, "alice", other, Value{{"accepted", 1}}));
    ASSERT_TRUE(a->waitFor("tourney").has_value());
    a->send(Value{{"_name", "game"}, {"_id", tid + "g1"}, {"gid", tid + "g1"}, {"tid", tid}, {"v", 1},
                  {"players", {{{"name", other}}, {{"name", "alice"}}}}, {"to", {other, "alice"}},
                  {"winner", tableWinner}});
    ASSERT_TRUE(a->roundTrip());
    if (winner.empty()) return;
    TestClient& loser = winner == "alice" ? *o : *a;
    loser.send(tourneyMessage(tid, "alice", other, Value{{"accepted", 1}, {"winner", winner}, {"ended", 5}}));
    ASSERT_TRUE(loser.roundTrip());
  };
  auto matchup = [&](const std::string& p2) {
    auto a = loggedIn("alice", "pw", "device-alice-01");
    a->send(Value{{"_name", "matchupStats"}, {"p1", "alice"}, {"p2", p2}});
    auto r = a->waitFor("matchupStats");
    return r ? *r : Value();
  };
  auto entry = [](long long won, long long tables, long long profit) {
    return Value{{"won", won}, {"tablesWon", tables}, {"profit", profit}};
  };
  play("t1", "bob", "alice", "alice");
  play("t2", "carol", "carol", "carol");
  play("t3", "bob", "bob", "");  // not settled: not counted
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as they settled" : "after a restart");
    Value ab = matchup("bob");
    EXPECT_EQ(ab["players_lower"], (Value{{"alice", entry(1, 1, 600)}, {"bob", entry(0, 0, 0)}}));
    EXPECT_EQ(ab["cost"], 300);
    Value ac = matchup("carol");
    EXPECT_EQ(ac["players_lower"], (Value{{"alice", entry(0, 0, 0)}, {"carol", entry(1, 1, 600)}}));
    EXPECT_EQ(ac["cost"], 300);
    restartWith(limits_);
  }
  play("t4", "bob", "bob", "bob");
  Value ab = matchup("bob");
  EXPECT_EQ(ab["players_lower"], (Value{{"alice", entry(1, 1, 600)}, {"bob", entry(1, 1, 600)}}));
  EXPECT_EQ(ab["cost"], 600);
}

TEST_F(ServerTest, TheSameDeviceAgainEndsItsOlderConnection) {
  makeAccount("alice", "pa");
  auto first = loggedIn("alice", "pa", "device-alice-01");
  auto second = loggedIn("alice", "pa", "device-alice-01");
  auto told = first->waitFor("disconnected");
  ASSERT_TRUE(told.has_value());
  EXPECT_TRUE(first->closedByServer());
  // The newer connection is the device's now and still answers.
  EXPECT_TRUE(second->roundTrip());
}
