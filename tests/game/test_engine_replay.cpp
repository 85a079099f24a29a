// Replaying stored rows on another device, the key check that stops a table,
// and moves whose rows could not be stored.
#include <gtest/gtest.h>

#include <random>

#include "engine_table.h"
#include "functions/PokerFunctions.h"

using namespace enginetest;

namespace {

// A device that opens the table from rows another device stored, as the
// opponent's device does after a sync. `seenUpTo`: rows up to that index are
// already seen here, the rest are new.
std::unique_ptr<Device> openElsewhere(Table& t, const std::string& user, size_t seenUpTo, bool real,
                                      const std::string& winner = "") {
  auto d = std::make_unique<Device>(user, &t.dealer, t.levels);
  d->real = real;
  size_t i = 0;
  for (auto r : t.bob.rows()) {
    r.status = 2;
    r.isnew = i++ < seenUpTo ? 0 : 1;
    d->store.rows[r.id] = r;
    d->store.order.push_back(r.id);
  }
  d->game = Game::create(d->services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", std::string("g1"), winner).game;
  return d;
}

class EngineReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 gen(77);
    PokerLib.setGenerator([gen]() mutable { return static_cast<std::uint32_t>(gen()); });
  }
};

TEST_F(EngineReplay, OpponentDeviceRebuildsStacksPotAndWinnerFromStoredRows) {
  // Real cipher, keys and cards: bob folds hand 1, then both go all-in until
  // one of them has every chip.
  Table t({{10, 20, 1}}, 1000, nullptr, true);
  t.start();
  ASSERT_TRUE(t.act("bob", "fold"));
  for (int i = 0; i < 200 && t.bob.game->winner.empty(); ++i) {
    Device& d = t.amy.view.enabled[ViewButton::fold] ? t.amy : t.bob;
    ASSERT_TRUE(d.view.enabled[ViewButton::fold]) << i;
    ASSERT_TRUE(t.act(d.user, d.view.enabled[ViewButton::bet] ? "bet 100000" : "call")) << i;
  }
  ASSERT_FALSE(t.bob.game->winner.empty());
  auto replay = openElsewhere(t, "amy", t.bob.rows().size(), true);
  replay->game->readyGame(1, &replay->view, false, true);
  Game& g = *replay->game;
  EXPECT_TRUE(replay->logErrors.empty());
  EXPECT_EQ(g.hand, t.bob.game->hand);
  EXPECT_EQ(g.seat(1).chips, t.bob.game->seat(1).chips);
  EXPECT_EQ(g.seat(2).chips, t.bob.game->seat(2).chips);
  EXPECT_EQ(g.seat(1).chips + g.seat(2).chips, 2000);
  EXPECT_EQ(g.getPot(), t.bob.game->getPot());
  EXPECT_EQ(g.winner, t.bob.game->winner);
  EXPECT_EQ(g.gameWon, std::optional<bool>(t.bob.game->winner == "amy"));
  // Its end was seen before: the game-over bar at once, the rest at speed 0.
  EXPECT_TRUE(g.gameOverKnown);
  EXPECT_TRUE(replay->view.has(std::string("showGameOver(") + (t.bob.game->winner == "amy" ? "1" : "0") + ",0)"));
  EXPECT_EQ(replay->view.count("startSequence"), 1);
  EXPECT_TRUE(replay->view.has("setSpeed(0)"));
  EXPECT_TRUE(replay->view.has("disableEndGameAssets"));
  // Every deal was deciphered into the cards the dealer's device dealt.
  EXPECT_EQ(replay->view.count("deal("), t.bob.view.count("deal("));
}

TEST_F(EngineReplay, SeenRowsSkipAheadAndNewRowsAnimate) {
  Table t;
  t.dealer.add({{{"AH", "KD"}, {"2C", "7S"}, {"9H", "9D", "4C", "JS", "3H"}}}, 1);
  t.start();
  for (auto [who, m] : std::vector<std::pair<std::string, std::string>>{
           {"bob", "call"}, {"amy", "check"}, {"amy", "check"}, {"bob", "check"}})
    ASSERT_TRUE(t.act(who, m));
  ASSERT_EQ(t.bob.rows().size(), 9u);  // up to the turn's deal
  // Seven rows seen on amy's device, the check and the turn's deal are new.
  auto d = openElsewhere(t, "amy", 7, false);
  d->game->readyGame(1, &d->view, false, true);
  d->game->play();
  RecordingView& v = d->view;
  // Seen rows: no captions, texts at once, no pauses; the fast-forward
  // button comes and goes; stacks and pot show their last seen values.
  EXPECT_TRUE(v.has("broadcast(bob calls 10,1,1)"));
  EXPECT_TRUE(v.has("caption(1,Call,top,10,0,)"));
  EXPECT_TRUE(v.has("pause(500,1)"));
  EXPECT_TRUE(v.has("deal(top,[1,6],[51,32],[21,22,43,16,45],1)"));
  EXPECT_EQ(v.count("showFastForward"), 1);
  EXPECT_EQ(v.count("setSpeed(0.6)"), 7);
  // New rows: speed 1 ending any fast-forward, hiding the button once, animated.
  EXPECT_EQ(v.count("addSpeed(1,1)"), 2);
  EXPECT_EQ(v.count("hideFastForward(0)"), 1);
  EXPECT_TRUE(v.has("broadcast(bob checks,1,0)"));
  EXPECT_TRUE(v.has("caption(0,Check,top,,0,)"));
  EXPECT_TRUE(v.has("dealCommunityCards(turn,0)"));
  EXPECT_TRUE(v.has("pot(40,0,1)"));
  EXPECT_TRUE(v.has("displayStacks(980,980)"));
  // The new rows are now seen; amy (seat 1) is to act on the turn.
  for (auto& [id, r] : d->store.rows) EXPECT_EQ(r.isnew, 0) << id;
  EXPECT_TRUE(v.enabled[ViewButton::check]);
  EXPECT_TRUE(v.has("setMyTurn(1)"));
  EXPECT_EQ(d->store.hands["g1"], 1);
}

struct Tamper {
  const char* name;
  std::function<void(actionRecord&)> change;
};

class TamperedRow : public EngineReplay, public ::testing::WithParamInterface<Tamper> {};

TEST_P(TamperedRow, StopsTheReplayAndReportsOnce) {
  Table t({{10, 20, 1}}, 1000, nullptr, true);
  t.start();
  ASSERT_TRUE(t.act("bob", "call"));
  ASSERT_TRUE(t.act("amy", "check"));
  auto d = openElsewhere(t, "amy", 0, true);
  // Row 4 (bob's call) is altered after it was stored.
  actionRecord& call = d->store.rows["g10104"];
  ASSERT_EQ(call.action, "call");
  GetParam().change(call);
  d->game->readyGame(1, &d->view, false, true);
  Game& g = *d->game;
  EXPECT_TRUE(g.replayStopped());
  EXPECT_EQ(g.actionPosition.hand, 1);
  EXPECT_EQ(g.actionPosition.count, 4);  // rows 4 on stay unplayed
  EXPECT_EQ(g.lastAction, "bb");
  ASSERT_EQ(d->logErrors.size(), 1u);
  const Value& e = d->logErrors[0];
  EXPECT_EQ(e["tid"], "t1");
  EXPECT_EQ(e["txt"].get<std::string>().rfind("Action modified t1 ", 0), 0u);
  EXPECT_NE(e["txt"].get<std::string>().find("g10104"), std::string::npos);
  EXPECT_EQ(std::count(d->events.begin(), d->events.end(), "error:Action modified"), 1);
  // The table moves on no further: another replay reports nothing new and
  // the user cannot act on it.
  g.readActions(true);
  g.play();
  EXPECT_EQ(d->logErrors.size(), 1u);
  EXPECT_TRUE(g.replayStopped());
  EXPECT_EQ(d->store.rows.size(), t.bob.rows().size());
  // The rows before it were played.
  EXPECT_EQ(d->view.count("broadcast(bob posts small blind 10"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, TamperedRow,
    ::testing::Values(Tamper{"Amount", [](actionRecord& r) { r.amount = 500; }},
                      Tamper{"Stack", [](actionRecord& r) { r.p2chips = 5000; }},
                      Tamper{"NextSeat", [](actionRecord& r) { r.nextturn = 2; }},
                      Tamper{"Pot", [](actionRecord& r) { r.pot = "[[20,30],[0,0],[0,0],[0,0]]"; }},
                      Tamper{"Cards", [](actionRecord& r) { r.cards = "x"; }},
                      Tamper{"KeyFromAnotherTable",
                             [](actionRecord& r) {
                               r.k = engineActionRowKey(
                                   {"t1", "g2", r.nextturn, r.amount, r.p1chips, r.p2chips, r.cards, r.pot});
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// A deal holding one card twice (a device that lost a card, or a forged
// one) names no true winner: both tables stop on it instead of settling it.
TEST_F(EngineReplay, ADealWithARepeatedCardStopsTheTable) {
  Table t({{10, 20, 1}}, 1000, nullptr, true);
  t.bob.fixedDeal = DealCodes{{{"AH", "AH"}, {"KS", "KD"}, {"2C", "3C", "4C", "5C", "7D"}}};
  t.start();
  EXPECT_TRUE(t.bob.game->replayStopped());
  EXPECT_TRUE(t.amy.game->replayStopped());
  EXPECT_FALSE(t.act("bob", "call"));
  for (const auto& r : t.amy.rows()) EXPECT_NE(r.action, "win") << fmt(r);
  EXPECT_EQ(std::count(t.amy.events.begin(), t.amy.events.end(), "error:Deal refused"), 1);
}

TEST_F(EngineReplay, NumbersReadBackAsFractionsStillVerify) {
  // A store may hand whole numbers back as 1000.0: the key text is the same.
  Table t({{10, 20, 1}}, 1000, nullptr, true);
  t.start();
  auto rows = t.bob.rows();
  Value stored = rows[2].toValue();
  stored["p1chips"] = 980.0;
  stored["amount"] = 20.0;
  stored["pot"] = Value::parse("[[20.0,10],[0,0],[0,0],[0,0]]");
  actionRecord back = actionRecord::fromValue(stored);
  EXPECT_EQ(back.pot, rows[2].pot);
  EXPECT_EQ(engineActionRowKey({"t1", "g1", back.nextturn, back.amount, back.p1chips, back.p2chips, back.cards,
                                back.pot}),
            rows[2].k);
}

// ---------------------------------------------------------------- refused moves

TEST(EngineRefusedMove, FailedCommitLeavesTheTableAsItWas) {
  Table t;
  t.start();
  Game& g = *t.bob.game;
  const GameData before = g;
  const size_t sent = t.bob.sent.size(), steps = t.bob.view.calls.size();
  t.bob.store.failNextWrites = 1;
  ASSERT_TRUE(t.act("bob", "call"));
  EXPECT_TRUE(g.lastMoveRefused());
  EXPECT_EQ(t.bob.rows().size(), 3u);
  EXPECT_EQ(t.bob.sent.size(), sent);
  EXPECT_EQ(t.amy.rows().size(), 3u);
  EXPECT_EQ(t.bob.actions.pendingCount(), 0u);
  EXPECT_EQ(g.actionCounter, before.actionCounter);
  EXPECT_EQ(g.inPot, before.inPot);
  EXPECT_EQ(g.nextTurn, before.nextTurn);
  EXPECT_EQ(g.lastAction, before.lastAction);
  EXPECT_EQ(t.bob.actions.getAction("g1", 1, 4), nullptr);
  // Nothing of the move was shown; the buttons are offered again.
  for (size_t i = steps; i < t.bob.view.calls.size(); ++i)
    EXPECT_EQ(t.bob.view.calls[i].find("You call"), std::string::npos) << t.bob.view.calls[i];
  EXPECT_TRUE(t.bob.view.enabled[ViewButton::call]);
  // The same press again goes through with the same row id.
  ASSERT_TRUE(t.act("bob", "call"));
  EXPECT_FALSE(g.lastMoveRefused());
  EXPECT_EQ(fmt(t.bob.rows()[3]), "1.4 call s2 10 980/980 n1 r1");
  EXPECT_EQ(t.bob.rows()[3].id, "g10104");
  EXPECT_EQ(t.amy.rows().size(), 4u);
  EXPECT_TRUE(t.bob.view.has("broadcast(You call 10,1,0)"));
}

TEST(EngineRefusedMove, AnAllInWithItsRunOutIsRefusedWhole) {
  Table t;
  t.start();
  ASSERT_TRUE(t.act("bob", "bet 990"));
  t.amy.store.failNextWrites = 1;
  ASSERT_TRUE(t.act("amy", "call"));  // would write the call, four deals' worth of rows and the next hand
  EXPECT_TRUE(t.amy.game->lastMoveRefused());
  EXPECT_EQ(t.amy.rows().size(), 4u);
  EXPECT_EQ(t.bob.rows().size(), 4u);
  EXPECT_EQ(t.amy.game->hand, 1);
  EXPECT_EQ(t.amy.game->round, 1);
  EXPECT_TRUE(t.amy.game->winner.empty());
  EXPECT_TRUE(t.amy.endGames.empty());
  EXPECT_TRUE(t.amy.view.enabled[ViewButton::call]);
  ASSERT_TRUE(t.act("amy", "call"));
  EXPECT_GT(t.bob.rows().size(), 10u);
}

TEST(EngineRefusedMove, FirstDealIsRetriedWhenItCouldNotBeStored) {
  Table t;
  auto made = Game::create(t.bob.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1");
  ASSERT_TRUE(made.game);
  t.bob.store.failNextWrites = 1;
  made.game->readyGame(1, &t.bob.view, false, true);
  EXPECT_FALSE(made.game->previouslyCreated);
  EXPECT_TRUE(t.bob.store.rows.empty());
  EXPECT_EQ(t.bob.actionMessages().size(), 0u);
  made.game->readyGame(1, &t.bob.view, false, true);
  EXPECT_TRUE(made.game->previouslyCreated);
  EXPECT_EQ(t.bob.store.rows.size(), 3u);
  EXPECT_EQ(t.bob.actionMessages().size(), 3u);
}

TEST(EngineRefusedMove, TableWhoseGameRowCannotBeStoredIsNotMade) {
  Table t;
  std::vector<Value>& sentRows = t.bob.gameRowsSent;
  GameServices s = t.bob.services();
  t.bob.store.failGameWrite = true;
  auto failed = Game::create(s, {"amy", "bob"}, 1, 1, 2, 100, "t1");
  EXPECT_EQ(failed.game, nullptr);
  EXPECT_TRUE(sentRows.empty());
  t.bob.store.failGameWrite = false;
  auto made = Game::create(s, {"amy", "bob"}, 1, 1, 2, 100, "t1");
  ASSERT_TRUE(made.game);
  ASSERT_EQ(sentRows.size(), 1u);
  EXPECT_EQ(sentRows[0]["status"], 0);
  EXPECT_EQ(sentRows[0]["isnew"], 0);
  EXPECT_EQ(sentRows[0]["players"], Value::parse(R"([{"name":"amy"},{"name":"bob"}])"));
  // A table built from a row writes nothing; a stored winner who is the user starts as won.
  auto built = Game::create(s, {"amy", "bob"}, 4, 1, 2, 100, "t1", std::string("g1"), "bob", "", 0);
  EXPECT_EQ(sentRows.size(), 1u);
  EXPECT_EQ(built.game->gameWon, std::optional<bool>(true));
  auto other = Game::create(s, {"amy", "bob"}, 4, 1, 2, 100, "t1", std::string("g1"), "bob");
  EXPECT_EQ(other.game->gameWon, std::nullopt);
}

}  // namespace

namespace {

TEST(EngineReplayButton, ReplaysOneHandOnTheSameBindingFromItsFirstStacks) {
  Table t;
  const int& deciphered = t.bob.deciphered;
  t.start();
  ASSERT_TRUE(t.act("bob", "call"));
  ASSERT_TRUE(t.act("amy", "bet 100"));
  ASSERT_TRUE(t.act("bob", "fold"));
  ASSERT_EQ(t.bob.game->hand, 2);
  const size_t listeners = t.bob.view.listeners.size();
  t.bob.view.calls.clear();
  // The replay button: the same view stays bound, nothing is hooked again.
  t.bob.game->readyGame(1, nullptr, true, false);
  RecordingView& v = t.bob.view;
  EXPECT_EQ(v.listeners.size(), listeners);
  EXPECT_EQ(v.count("setGame"), 0);
  EXPECT_EQ(v.count("resetPot"), 0);
  EXPECT_TRUE(v.has("displayStacks(1000,1000)"));  // hand 1's first row, bob's seat first
  EXPECT_TRUE(v.has("broadcast(You call 10,1,0)"));
  EXPECT_TRUE(v.has("broadcast(amy bets 100,1,0)"));
  EXPECT_TRUE(v.has("broadcast(You fold,1,0)"));
  // The rows go on into hand 2, which the table is in.
  EXPECT_EQ(t.bob.game->hand, 2);
  EXPECT_EQ(t.bob.game->actionPosition.hand, 2);
  // Every deal this device dealt itself is known without deciphering it.
  EXPECT_EQ(deciphered, 0);
  // The opponent's device deciphers each deal once, however often it replays.
  auto d = std::make_unique<Device>("amy", &t.dealer, t.levels);
  const int& amyDeciphered = d->deciphered;
  for (auto r : t.bob.rows()) {
    d->store.rows[r.id] = r;
    d->store.order.push_back(r.id);
  }
  d->game = Game::create(d->services(), {"amy", "bob"}, 2, 1, 2, 100, "t1", std::string("g1")).game;
  d->game->readyGame(1, &d->view, false, true);
  d->game->readyGame(1, nullptr, true, false);
  EXPECT_EQ(amyDeciphered, 2);
}

}  // namespace

namespace {

TEST(EngineReplayEdges, AGameWinArrivingAfterItsHandEndIsStillReplayed) {
  Table t;
  t.dealer.add({{{"AH", "KD"}, {"2C", "7S"}, {"9H", "9D", "4C", "JS", "3H"}}}, 1);
  t.dealer.add({{{"QH", "QD"}, {"JC", "JS"}, {"2H", "5D", "8C", "TS", "KH"}}}, 2);
  t.start();
  ASSERT_TRUE(t.act("bob", "fold"));
  ASSERT_TRUE(t.act("amy", "bet 990"));
  ASSERT_TRUE(t.act("bob", "call"));
  ASSERT_EQ(t.bob.rows().back().action, "gameWin");
  // Amy's other device got every row but the last one so far.
  auto d = std::make_unique<Device>("amy", &t.dealer, t.levels);
  auto rows = t.bob.rows();
  const actionRecord last = rows.back();
  rows.pop_back();
  for (auto r : rows) {
    r.status = 2;
    r.isnew = 1;
    d->store.rows[r.id] = r;
    d->store.order.push_back(r.id);
  }
  d->game = Game::create(d->services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", std::string("g1")).game;
  d->game->readyGame(1, &d->view, false, true);
  d->game->play();
  EXPECT_EQ(d->game->lastAction, "handEnd");
  EXPECT_EQ(d->game->actionPosition.hand, 3);
  auto tail = d->view.matching("pause(");
  EXPECT_EQ(tail.back(), "pause(3000,0)");  // no row after the hand's end yet: the next-hand pause
  EXPECT_TRUE(d->game->winner.empty());
  actionRecord r = last;
  r.status = 2;
  r.isnew = 1;
  d->actions.insertAction(true, true, std::nullopt, r);
  d->game->readActions(true);
  EXPECT_EQ(d->game->winner, "amy");
  EXPECT_EQ(d->game->gameWon, std::optional<bool>(true));
  EXPECT_TRUE(d->view.has("gameEnd(1,2,1)"));
  EXPECT_EQ(d->store.rows[last.id].isnew, 0);
}

TEST(EngineReplayEdges, TimedOutTableShowsItsEndWithoutAnEndRow) {
  Table t;
  t.start();
  auto d = std::make_unique<Device>("amy", &t.dealer, t.levels);
  for (auto r : t.bob.rows()) {
    r.isnew = 0;
    d->store.rows[r.id] = r;
    d->store.order.push_back(r.id);
  }
  d->game = Game::create(d->services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", std::string("g1"), "amy", "", 1).game;
  d->game->readyGame(1, &d->view, false, true);
  EXPECT_TRUE(d->game->gameOverKnown);
  EXPECT_TRUE(d->view.has("showGameOver(1,1)"));
  EXPECT_TRUE(d->view.has("disableEndGameAssets"));
  EXPECT_EQ(d->view.matching("setMyTurn").back(), "setMyTurn(1)");
  // A seen deal tells the header the user's cards.
  EXPECT_EQ(std::count(d->events.begin(), d->events.end(), "event_knownCards"), 1);
  EXPECT_EQ(d->game->getKnownCards(), t.bob.game->cards->hole[0]);
  EXPECT_EQ(d->game->getKnownChipCount(), 980);
}

TEST(EngineReplayEdges, RandomOpponentJoinsLater) {
  Table t;
  auto made = Game::create(t.bob.services(), {"_random", "bob"}, 1, 1, 2, 100, "t1");
  made.game->readyGame(1, &t.bob.view, false, true);
  made.game->play();
  EXPECT_TRUE(t.bob.view.has("setP2Name(_random)"));
  ASSERT_TRUE(t.bob.view.press(ViewButton::call));
  // Rows whose next seat is a random opponent not yet matched carry no push text.
  for (auto& m : t.bob.actionMessages()) EXPECT_FALSE(m.contains("notify"));
  made.game->updateRandomPlayerName("zed");
  EXPECT_EQ(made.game->p2, "zed");
  EXPECT_EQ(made.game->playersInSNG[0], "zed");
  EXPECT_EQ(made.game->seat(1).name, "zed");
}

}  // namespace
