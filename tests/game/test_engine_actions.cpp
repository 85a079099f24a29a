// The action log: batches, paced sending after the commit, loading stored
// rows, seen marks; and the blind structures and bankroll levels.
#include <gtest/gtest.h>

#include "engine_table.h"
#include "modules/game/Levels.h"

using namespace enginetest;

namespace {

actionRecord row(const std::string& gid, int hand, int counter, const std::string& kind = "check") {
  actionRecord r;
  r.gameid = gid;
  r.tid = "t1";
  r.hand = hand;
  r.actioncounter = counter;
  r.action = kind;
  r.id = ActionsModule::createActionID(gid, hand, counter);
  r.pot = "[[0,0],[0,0],[0,0],[0,0]]";
  return r;
}

actionPacket packetOf(const actionRecord& r) { return {r.toMessage(), {"amy", "bob"}}; }

struct Log {
  // The sent messages' times and ids; every pot goes out as a list of pairs.
  struct Sender : Link {
    Log& l;
    explicit Sender(Log& log) : l(log) {}
    void send(const Value& m, const std::optional<std::vector<std::string>>&) override {
      EXPECT_TRUE(m["pot"].is_array());
      l.sent.push_back({l.timers.now, platform::getString(m, "_id")});
    }
    void sendGameRow(const std::string&, const Value&) override { ADD_FAILURE() << "a game row from the log"; }
    void sendTourneyRow(const std::string&, const std::string&) override { ADD_FAILURE() << "a tourney row"; }
    void permDelete(const std::string&) override { ADD_FAILURE() << "a deletion"; }
  };
  ManualTimers timers;
  FakeStore store;
  std::shared_ptr<LogFakes> fakes = std::make_shared<LogFakes>();
  ActionsModule log{fakes, fakes, fakes};
  std::vector<std::pair<long long, std::string>> sent;  // time, id
  std::vector<std::string>& newest = fakes->newest;
  std::vector<std::string>& console = fakes->consoleLines;
  int& reads = fakes->reads;
  Log() {
    fakes->store = &store;
    fakes->timers = &timers;
    log.link = std::make_shared<Sender>(*this);
  }
  void add(const actionRecord& r, bool write) { log.insertAction(true, write, packetOf(r), r); }
};

TEST(EngineActionLog, ActionIds) {
  struct C {
    int hand, counter;
    const char* id;
  };
  for (C c : {C{1, 1, "g0101"}, C{12, 3, "g1203"}, C{7, 10, "g0710"}, C{123, 4, "g12304"}, C{9, 100, "g09100"}})
    EXPECT_EQ(ActionsModule::createActionID("g", c.hand, c.counter), c.id);
}

TEST(EngineActionLog, AMoveIsSentInRowOrderFiveMillisecondsApartAfterItsCommit) {
  Log l;
  for (int c = 1; c <= 5; ++c) l.add(row("g1", 1, c), false);
  EXPECT_TRUE(l.sent.empty());
  EXPECT_TRUE(l.store.rows.empty());
  l.add(row("g1", 1, 6), true);
  EXPECT_EQ(l.store.transactions, 1);
  EXPECT_EQ(l.store.rows.size(), 6u);
  l.timers.advance(100);
  std::vector<std::pair<long long, std::string>> want;
  for (int c = 1; c <= 6; ++c) want.push_back({(c - 1) * 5, ActionsModule::createActionID("g1", 1, c)});
  EXPECT_EQ(l.sent, want);
  EXPECT_FALSE(l.log.isSending());
  EXPECT_EQ(l.console.back(), "Action send queue empty");
}

TEST(EngineActionLog, RowsFromTheLinkWaitForTheNextWriteWhenACommitFails) {
  Log l;
  l.store.failNextWrites = 1;
  l.add(row("g1", 1, 1), true);
  EXPECT_EQ(l.log.pendingCount(), 1u);
  EXPECT_EQ(l.console.back(), "Inserting actions went wrong");
  l.timers.advance(50);
  EXPECT_TRUE(l.sent.empty());
  l.add(row("g1", 1, 2), true);
  l.timers.advance(50);
  EXPECT_EQ(l.store.rows.size(), 2u);
  ASSERT_EQ(l.sent.size(), 2u);
  EXPECT_EQ(l.sent[0].second, "g10101");  // the older first
  EXPECT_EQ(l.newest, (std::vector<std::string>{"g10101", "g10102"}));
}

TEST(EngineActionLog, AFailedMoveDropsOnlyItsOwnRows) {
  Log l;
  l.store.failNextWrites = 1;
  l.add(row("g1", 1, 1), true);  // a received row left pending
  l.log.beginMove();
  l.add(row("g1", 1, 2), false);
  l.add(row("g1", 1, 3), true);
  EXPECT_EQ(l.store.transactions, 0);  // writes wait for the move's end
  l.store.failNextWrites = 1;
  EXPECT_FALSE(l.log.endMove());
  EXPECT_EQ(l.log.pendingCount(), 1u);
  EXPECT_NE(l.log.getAction("g1", 1, 1), nullptr);
  EXPECT_EQ(l.log.getAction("g1", 1, 2), nullptr);
  EXPECT_EQ(l.log.getAction("g1", 1, 3), nullptr);
  EXPECT_EQ(l.newest, (std::vector<std::string>{"g10101"}));  // the move's rows never reached the turn tracker
  l.log.beginMove();
  l.add(row("g1", 1, 2), true);
  EXPECT_TRUE(l.log.endMove());
  l.timers.advance(50);
  ASSERT_EQ(l.sent.size(), 2u);
  EXPECT_EQ(l.sent[1].second, "g10102");
}

TEST(EngineActionLog, LoadingStoredRowsAndDuplicates) {
  Log l;
  for (int h = 1; h <= 4; ++h) l.store.insertActions({row("g1", h, 1), row("g1", h, 2)});
  l.store.rows["g10401"].isnew = 1;
  EXPECT_NE(l.log.getAction("g1", 3, 1), nullptr);
  EXPECT_EQ(l.reads, 1);
  EXPECT_NE(l.log.getAction("g1", 2, 1), nullptr);  // below the loaded hand: reads from hand 2 on
  EXPECT_EQ(l.reads, 2);
  EXPECT_NE(l.log.getAction("g1", 2, 2), nullptr);
  EXPECT_NE(l.log.getAction("g1", 4, 2), nullptr);
  EXPECT_EQ(l.reads, 2);  // a higher hand reads nothing new
  EXPECT_EQ(l.log.getAction("g1", 4, 3), nullptr);
  // A received row whose id is stored leaves the stored row; the cache holds the copy.
  actionRecord copy = row("g1", 4, 1, "bet");
  l.log.insertAction(true, true, std::nullopt, copy);
  EXPECT_EQ(l.store.rows["g10401"].action, "check");
  EXPECT_EQ(l.log.getAction("g1", 4, 1)->action, "bet");
  // Seen marks reach the cache and, by id, the store; unknown rows only the console.
  std::vector<std::string> marked;
  l.fakes->onMarked = [&](const std::string& id) { marked.push_back(id); };
  l.log.markActionAsNotNew("g1", 4, 1);
  l.log.markActionAsNotNew("g9", 1, 1);
  l.log.markActionAsNotNew("g1", 9, 1);
  l.log.markActionAsNotNew("g1", 4, 9);
  EXPECT_EQ(marked, (std::vector<std::string>{"g10401"}));
  EXPECT_EQ(l.log.getAction("g1", 4, 1)->isnew, 0);
  std::vector<std::string> tail(l.console.end() - 3, l.console.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Cant mark action as not new, no gameID",
                                            "Cant mark action as not new, no hand number",
                                            "Cant mark action as not new, no action number"}));
}

TEST(EngineActionLog, SendAllInQueueFlushesAndTheNextMoveStartsAfresh) {
  Log l;
  l.log.sendAllInQueue();
  EXPECT_TRUE(l.sent.empty());
  for (int c = 1; c <= 3; ++c) l.add(row("g1", 1, c), c == 3);
  EXPECT_EQ(l.sent.size(), 1u);  // the first goes at once
  l.log.sendAllInQueue();
  EXPECT_EQ(l.sent.size(), 3u);
  EXPECT_EQ(l.log.queuedCount(), 0u);
  l.timers.advance(100);
  EXPECT_EQ(l.sent.size(), 3u);  // the cancelled sender sends nothing more
  l.add(row("g1", 1, 4), true);
  l.timers.advance(100);
  ASSERT_EQ(l.sent.size(), 4u);
  EXPECT_EQ(l.sent[3].second, "g10104");
}

TEST(EngineActionLog, PotTextIsOneFormForEveryDevice) {
  PotPairs p{};
  p[0] = {20, 10};
  EXPECT_EQ(potText(p), "[[20,10],[0,0],[0,0],[0,0]]");
  EXPECT_EQ(potTextFromValue(Value::parse("[[20.0, 10], [0,0],[0,0],[0,0]]")), "[[20,10],[0,0],[0,0],[0,0]]");
  EXPECT_EQ(potTextFromValue("[[20, 10],[0,0],[0,0],[0,0]]"), "[[20, 10],[0,0],[0,0],[0,0]]");  // a text stays
  EXPECT_EQ(parsePot("[[1,2],[3,4],[5,6],[7,8]]")->at(3)[1], 8);
  EXPECT_FALSE(parsePot("[[1,2]]").has_value());
  // The received message form becomes the same record.
  actionRecord r = row("g1", 2, 5, "bet");
  r.amount = 40;
  r.p1chips = 960;
  r.p2chips = 980;
  Value m = r.toMessage();
  m["pot"] = potList(r.pot);
  actionRecord back = actionRecord::fromMessage(m);
  EXPECT_EQ(back.toValue(), r.toValue());
  EXPECT_FALSE(row("g1", 1, 3, "handEnd").toMessage().contains("am"));
}

// ---------------------------------------------------------------- blinds and levels

TEST(EngineBlinds, LevelsByHandNumber) {
  auto source = std::make_shared<FixedBlinds>();
  // Rows of 10, 10 and 20 hands, given out of order.
  source->levelList = levelsFromRows({Value{{"sb", 20}, {"bb", 40}, {"hands", 20}},
                                      Value{{"sb", 10}, {"bb", 20}, {"hands", 10}},
                                      Value{{"sb", 15}, {"bb", 30}, {"hands", 10}}});
  BlindsModule b(source);
  const int& reads = source->reads;
  struct C {
    int hand;
    long long sb, bb;
  };
  for (C c : {C{1, 10, 20}, C{10, 10, 20}, C{11, 15, 30}, C{20, 15, 30}, C{21, 20, 40}, C{5000, 20, 40}}) {
    auto got = b.getBlinds(2, c.hand);
    ASSERT_TRUE(got) << c.hand;
    EXPECT_EQ(*got, std::make_pair(c.sb, c.bb)) << c.hand;
  }
  EXPECT_EQ(reads, 1);  // read once and kept
  source->map = std::make_shared<BlindStructures>();
  b.init();
  b.getBlinds(2, 1);
  EXPECT_EQ(reads, 2);  // read afresh after init
  source->custom = std::make_pair(1LL, 2LL);
  EXPECT_EQ(*b.getBlinds(2, 30), std::make_pair(1LL, 2LL));
  BlindsModule none(std::make_shared<FixedBlinds>());
  EXPECT_FALSE(none.getBlinds(9, 1).has_value());
}

TEST(EngineBlinds, TheStructureMapIsSharedWithItsOwner) {
  auto source = std::make_shared<FixedBlinds>(std::vector<blindLevel>{{5, 10, 1}});
  (*source->map)[2].id = 2;
  BlindsModule b(source);
  b.init();
  b.getBlinds(2, 1);
  EXPECT_EQ(source->map->at(2).blinds.size(), 1u);
}

TEST(EngineBlinds, StructureWithoutLevelsDealsNothing) {
  Table t(std::vector<blindLevel>{});
  auto made = Game::create(t.bob.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1");
  made.game->readyGame(1, &t.bob.view, false, true);
  EXPECT_TRUE(t.bob.store.rows.empty());
  EXPECT_FALSE(made.game->previouslyCreated);
  EXPECT_TRUE(made.game->lastMoveRefused());
}

TEST(EngineLevels, CurrentLevelBuyinsAndNames) {
  struct Source : LevelSource {
    int reads = 0;
    std::map<int, levelRecord> levels() override {
      ++reads;
      std::map<int, levelRecord> m;
      m[1] = {"Rookie", 100, {10, 20}};
      m[2] = {"Regular", 500, {50, 20}};
      m[3] = {"Shark", 2000, {100}};
      m[4] = {"Pro", 10000, {}};
      m[5] = {"Legend", 50000, {1000}};
      m[6] = {"Hidden", 90000, {7}};
      return m;
    }
    void console(const std::string&) override {}
  };
  auto source = std::make_shared<Source>();
  LevelsModule lv(source);
  const int& reads = source->reads;
  struct C {
    double balance;
    int level;
  };
  for (C c : {C{-5, 0}, C{0, 0}, C{50, 0}, C{100, 1}, C{1999, 2}, C{2000, 3}, C{60000, 5}, C{1e12, 5}})
    EXPECT_EQ(lv.getCurrentLevel(c.balance), c.level) << c.balance;
  EXPECT_EQ(lv.getBuyinLevel(20), 1);  // listed by two levels: the lower one
  EXPECT_EQ(lv.getBuyinName(100), "Shark");
  EXPECT_EQ(lv.getBuyinLevel(7), 0);  // only above the highest level
  EXPECT_EQ(lv.getBuyinName(33), "");
  EXPECT_EQ(lv.getLevelName(4), "Pro");
  EXPECT_EQ(lv.getLevelName(9), "");
  EXPECT_EQ(&lv.getLevels().at(1), &lv.getLevels().at(1));
  EXPECT_EQ(reads, 1);
}

}  // namespace
