// Ends that the opponent's device claims: taken only when this device's own
// rows bear them out, held (unacknowledged) otherwise and taken later when
// the rows that bear them out arrive.
#include "tourney_fixture.h"

namespace vantor::tourneytest {
namespace {

struct ClaimedEnds : TourneyFixture {
  // Bob created t1 against ann; its three tables list bob first, so in odd
  // hands bob is position 1 and ann position 2.
  void SetUp() override {
    TourneyFixture::SetUp();
    storeTourneyWithTables("t1", 3, {{"players", players("ann", "bob")}, {"creator", "bob"}});
  }
  Value claim(Value fields) {
    Value m{{"_name", "tourney"}, {"_id", "t1"},      {"tid", "t1"},        {"from", "bob"},
            {"players", players("ann", "bob")}, {"creator", "bob"}, {"bet", 100},
            {"name", "t1"},       {"gametype", 1},     {"structure", 2},    {"accepted", 1},
            {"declined", 0},      {"cancelled", 0},    {"winner", "bob"},   {"surrendered", ""},
            {"started", 1000},    {"ended", 9},        {"tcount", 1},       {"gcount", 3},
            {"israndom", 0},      {"timedout", 0},     {"_deliveredTo", Value::array()}};
    for (auto& [k, v] : fields.items()) m[k] = v;
    return m;
  }
  Value gameClaim(const std::string& gid, const std::string& winner) {
    return Value{{"_name", "game"}, {"_id", gid},        {"gid", gid},         {"tid", "t1"}, {"from", "bob"},
                 {"players", players("bob", "ann")},     {"winner", winner},   {"ended", 9}};
  }
  // One stored action of a table: hand 1, the given kind, position and next position.
  void act(const std::string& gid, int counter, const std::string& kind, int position, int next, long long stime) {
    Value r{{"id", gid + "-" + std::to_string(counter)}, {"hand", 1},        {"gameid", gid},    {"tid", "t1"},
            {"actioncounter", counter}, {"position", position}, {"action", kind}, {"amount", 0},
            {"round", 1},               {"p1chips", 1000},      {"p2chips", 1000}, {"pot", "0"},
            {"cards", ""},              {"nextturn", next},     {"status", 2},     {"isnew", 0},
            {"k", ""},                  {"stime", stime}};
    ASSERT_TRUE(Db.insertActions({r}));
    _gm.actionStored(r);
  }
  void closedBy(const std::string& gid, const std::string& winner) {
    act(gid, 40, "gameWin", winner == "bob" ? 1 : 2, 0, *serverNow - 10);
  }
  // Every table waits for `who` (1 bob, 2 ann) since `ago` seconds.
  void waitsFor(int position, long long ago) {
    for (int i = 1; i <= 3; ++i) act("t1-g" + std::to_string(i), 5, "bet", 3 - position, position, *serverNow - ago);
  }
  bool sent(const std::string& name) const {
    for (const auto& m : serverMessages)
      if (getString(m, "_name") == name) return true;
    return false;
  }
};

TEST_F(ClaimedEnds, ATourneyEndIsTakenOnlyWhenThisDevicesRowsBearItOut) {
  const long long limit = _turnTimeLimit;
  struct Case {
    const char* what;
    std::function<void(ClaimedEnds&)> rows;
    Value fields;
    bool taken;
    bool confirmed;  // "confirmEnd" sent to the server
  };
  const std::vector<Case> cases = {
      {"a win at open tables", [](ClaimedEnds&) {}, Value::object(), false, false},
      {"every table closed for bob",
       [](ClaimedEnds& f) {
         for (const char* g : {"t1-g1", "t1-g2", "t1-g3"}) f.closedBy(g, "bob");
       },
       Value::object(), true, true},
      {"tables closed, but ann won two",
       [](ClaimedEnds& f) {
         f.closedBy("t1-g1", "bob");
         f.closedBy("t1-g2", "ann");
         f.closedBy("t1-g3", "ann");
       },
       Value::object(), false, false},
      {"ann timed out while bob is to act, past the limit",
       [limit](ClaimedEnds& f) { f.waitsFor(1, limit + 10); }, Value{{"timedout", 1}, {"surrendered", "ann"}},
       false, false},
      {"ann to act, idle exactly the limit", [limit](ClaimedEnds& f) { f.waitsFor(2, limit); },
       Value{{"timedout", 1}, {"surrendered", "ann"}}, false, false},
      {"ann to act, idle past the limit", [limit](ClaimedEnds& f) { f.waitsFor(2, limit + 1); },
       Value{{"timedout", 1}, {"surrendered", "ann"}}, true, false},
      {"ann to act past the limit, one table never dealt",
       [limit](ClaimedEnds& f) {
         f.act("t1-g1", 5, "bet", 1, 2, *f.serverNow - limit - 1);
         f.act("t1-g2", 5, "bet", 1, 2, *f.serverNow - limit - 1);
       },
       Value{{"timedout", 1}, {"surrendered", "ann"}}, false, false},
      {"ann surrendered, says bob", [](ClaimedEnds&) {}, Value{{"surrendered", "ann"}}, false, false},
      {"bob surrendered", [](ClaimedEnds&) {}, Value{{"surrendered", "bob"}, {"winner", "ann"}}, true, false},
      {"a win for a third name", [](ClaimedEnds&) {}, Value{{"winner", "eve"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.rows(*this);
    const Value m = claim(c.fields);
    EXPECT_EQ(_gm.incomingTourney(m, true, true), c.taken) << "a receipt only for what was taken";
    Value row = tourneyRow("t1");
    EXPECT_EQ(getString(row, "winner"), c.taken ? getString(m, "winner") : "");
    EXPECT_EQ(_gm.heldEnds().count("tourney t1"), c.taken ? 0u : 1u);
    EXPECT_EQ(sent("confirmEnd"), c.confirmed);
    if (!c.taken) {
      EXPECT_TRUE(popups.empty());
    }
  }
}

TEST_F(ClaimedEnds, AHeldEndIsTakenWhenTheClosingRowsArrive) {
  closedBy("t1-g1", "bob");
  closedBy("t1-g2", "bob");
  ASSERT_FALSE(_gm.incomingGame(gameClaim("t1-g3", "bob"), true)) << "the table's closing row is not here";
  EXPECT_EQ(getString(gameRow("t1-g3"), "winner"), "");
  ASSERT_FALSE(_gm.incomingTourney(claim(Value::object()), true, true));
  EXPECT_EQ(_gm.heldEnds().size(), 2u);
  closedBy("t1-g3", "bob");
  EXPECT_TRUE(_gm.heldEnds().empty());
  EXPECT_EQ(getString(gameRow("t1-g3"), "winner"), "bob");
  EXPECT_EQ(getString(tourneyRow("t1"), "winner"), "bob");
  // Taken late, so acknowledged late; and confirmed to the server.
  std::vector<std::string> receipts;
  for (const auto& m : serverMessages)
    if (getString(m, "_name") == "rcpt") receipts.push_back(getString(m, "_id"));
  EXPECT_EQ(receipts, (std::vector<std::string>{"t1-g3", "t1"}));
  EXPECT_TRUE(sent("confirmEnd"));
}

TEST_F(ClaimedEnds, TableEndsFollowTheTourneyEndOnlyOnceItWasTaken) {
  // Bob's time-out of ann names him the winner of every open table.
  Value table = gameClaim("t1-g1", "bob");
  table["timedout"] = 1;
  EXPECT_FALSE(_gm.incomingGame(table, true));
  EXPECT_TRUE(_gm.incomingGame(gameClaim("t1-g2", "ann"), true)) << "a table bob gives to ann";
  EXPECT_EQ(getString(gameRow("t1-g2"), "winner"), "ann");
  waitsFor(2, _turnTimeLimit + 1);
  ASSERT_TRUE(_gm.incomingTourney(claim(Value{{"timedout", 1}, {"surrendered", "ann"}}), true, true));
  EXPECT_TRUE(_gm.incomingGame(table, true));
  EXPECT_EQ(getString(gameRow("t1-g1"), "winner"), "bob");
  EXPECT_FALSE(sent("confirmEnd")) << "the server checks a time-out itself";
}

TEST_F(ClaimedEnds, AStoredEndStaysWhateverTheOpponentSendsLater) {
  ASSERT_TRUE(Db.setTourneyEnd("t1", "key", "ann", 77, Value(), false));
  EXPECT_TRUE(_gm.incomingTourney(claim(Value::object()), true, true));
  EXPECT_EQ(getString(tourneyRow("t1"), "winner"), "ann");
  EXPECT_TRUE(_gm.incomingTourney(claim(Value{{"winner", ""}, {"ended", 0}}), true, true));
  EXPECT_EQ(getString(tourneyRow("t1"), "winner"), "ann");
  EXPECT_EQ(getInt(tourneyRow("t1"), "ended"), 77);
  ASSERT_TRUE(Db.setEndGame("t1-g1", "key", Value("ann"), Value(), Value(), Value(77)));
  EXPECT_TRUE(_gm.incomingGame(gameClaim("t1-g1", "bob"), true));
  EXPECT_EQ(getString(gameRow("t1-g1"), "winner"), "ann");
}

TEST_F(ClaimedEnds, TheUsersOwnDevicesAreTrusted) {
  Value own = claim(Value{{"from", "ann"}, {"winner", "bob"}, {"surrendered", "ann"}});
  EXPECT_TRUE(_gm.incomingTourney(own, true, true));
  EXPECT_EQ(getString(tourneyRow("t1"), "winner"), "bob");
}

}  // namespace
}  // namespace vantor::tourneytest
