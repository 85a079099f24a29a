// Whole hands played by two devices through the recording view: blinds,
// checks, calls, bets and raises, folds, all-ins, showdowns and table ends,
// with every stored row checked.
#include <gtest/gtest.h>

#include "engine_table.h"

using namespace enginetest;

namespace {

using Rows = std::vector<std::string>;

DealCodes someDeal() { return {{{"AH", "KD"}, {"2C", "7S"}, {"9H", "9D", "4C", "JS", "3H"}}}; }

TEST(EngineHands, FirstHandPostsBlindsInOneTransactionAndSeatTwoActs) {
  Table t;
  t.dealer.add(someDeal(), 1);
  t.start();
  EXPECT_EQ(t.handRows(1), (Rows{"1.1 deal s2 - 1000/1000 n0 r1", "1.2 sb s2 10 1000/990 n0 r1",
                                 "1.3 bb s1 20 980/990 n2 r1"}));
  EXPECT_EQ(t.bob.store.transactions, 1);
  auto rows = t.bob.rows();
  EXPECT_FALSE(rows[0].cards.empty());
  EXPECT_EQ(rows[1].cards, "");
  EXPECT_EQ(rows[2].cards, "");
  EXPECT_EQ(rows[2].pot, "[[20,10],[0,0],[0,0],[0,0]]");
  EXPECT_EQ(rows[0].id, "g10101");
  EXPECT_EQ(rows[2].id, "g10103");
  for (auto& r : rows) {
    EXPECT_EQ(r.k, rowKey({"t1", "g1", r.nextturn, r.amount, r.p1chips, r.p2chips, r.cards, r.pot})) << fmt(r);
    EXPECT_EQ(r.status, 0);
  }
  // Seat 2 (bob, dealer and small blind) acts first before the flop.
  EXPECT_TRUE(t.bob.view.enabled[ViewButton::call]);
  EXPECT_FALSE(t.bob.view.enabled[ViewButton::check]);
  EXPECT_TRUE(t.bob.view.enabled[ViewButton::bet]);
  EXPECT_TRUE(t.bob.view.enabled[ViewButton::fold]);
  for (auto& [b, on] : t.amy.view.enabled) EXPECT_FALSE(on);
  // The opponent's device replayed the same three rows and knows its seat.
  EXPECT_EQ(t.amy.game->position, 1);
  EXPECT_EQ(t.amy.game->seat(1).chips, 980);
  EXPECT_EQ(t.amy.game->getPot(), 30);
  EXPECT_TRUE(t.amy.view.has("setMyTurn(0)"));
  EXPECT_TRUE(t.amy.view.has("deal(top,[1,6],[51,32],[21,22,43,16,45],0)"));
}

TEST(EngineHands, MessagesCarryTheRowAndNotifyOnlyWhenTheOpponentActsNext) {
  Table t;
  t.dealer.add(someDeal(), 1);
  t.start();
  EXPECT_EQ(t.bob.actionMessages().size(), 3u);
  for (auto& m : t.bob.actionMessages()) EXPECT_FALSE(m.contains("notify")) << m.dump();
  ASSERT_TRUE(t.act("bob", "call"));
  auto msgs = t.bob.actionMessages();
  ASSERT_EQ(msgs.size(), 4u);
  const Value& call = msgs[3];
  EXPECT_EQ(call["a"], "call");
  EXPECT_EQ(call["am"], 10);
  EXPECT_EQ(call["n"], 1);
  EXPECT_EQ(call["pot"], Value::parse("[[20,20],[0,0],[0,0],[0,0]]"));  // sent as the list of pairs
  EXPECT_EQ(call["notify"]["noteType"], "turn_bob");
  EXPECT_EQ(call["notify"]["to"], "amy");
  EXPECT_EQ(call["notify"]["msg"], "notifications_your_turn:bob");
  EXPECT_EQ(t.bob.sent.back().second, (std::vector<std::string>{"amy", "bob"}));
  // Amy's check before the flop names her own seat: no notification for it.
  ASSERT_TRUE(t.act("amy", "check"));
  auto amyMsgs = t.amy.actionMessages();
  ASSERT_EQ(amyMsgs.size(), 2u);
  EXPECT_EQ(amyMsgs[0]["a"], "check");
  EXPECT_FALSE(amyMsgs[0].contains("notify"));
  EXPECT_EQ(amyMsgs[1]["a"], "deal");
  EXPECT_FALSE(amyMsgs[1].contains("am"));
  EXPECT_FALSE(amyMsgs[1].contains("p1c"));
}

struct HandCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> moves;  // who, move
  int winner;
  Rows hand1;
  Rows hand2Start;
};

class WholeHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(WholeHand, RowsAndNextHand) {
  const HandCase& c = GetParam();
  Table t;
  t.dealer.add(someDeal(), c.winner);
  t.start();
  for (auto& [who, move] : c.moves) ASSERT_TRUE(t.act(who, move)) << who << " " << move;
  EXPECT_EQ(t.handRows(1), c.hand1);
  Rows start2 = t.handRows(2);
  start2.resize(std::min(start2.size(), c.hand2Start.size()));
  EXPECT_EQ(start2, c.hand2Start);
  // Both devices hold the same rows and agree on stacks and pot.
  std::vector<std::string> a, b;
  for (auto& r : t.amy.rows()) a.push_back(fmt(r));
  for (auto& r : t.bob.rows()) b.push_back(fmt(r));
  EXPECT_EQ(a, b);
  EXPECT_EQ(t.amy.game->seat(1).chips, t.bob.game->seat(1).chips);
  EXPECT_EQ(t.amy.game->seat(2).chips, t.bob.game->seat(2).chips);
  EXPECT_EQ(t.amy.game->getPot(), t.bob.game->getPot());
  EXPECT_EQ(t.amy.game->hand, 2);
  // Hand 2 swaps the seats: bob posts the big blind, amy deals and acts.
  EXPECT_EQ(t.amy.game->position, 2);
  EXPECT_EQ(t.bob.game->position, 1);
  EXPECT_TRUE(t.amy.view.enabled[ViewButton::call]);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, WholeHand,
    ::testing::Values(
        HandCase{"CheckedDownSeatOneWins",
                 {{"bob", "call"}, {"amy", "check"}, {"amy", "check"}, {"bob", "check"}, {"amy", "check"},
                  {"bob", "check"}, {"amy", "check"}, {"bob", "check"}},
                 1,
                 {"1.1 deal s2 - 1000/1000 n0 r1", "1.2 sb s2 10 1000/990 n0 r1", "1.3 bb s1 20 980/990 n2 r1",
                  "1.4 call s2 10 980/980 n1 r1", "1.5 check s1 0 980/980 n1 r1", "1.6 deal s2 - -/- n1 r2",
                  "1.7 check s1 0 980/980 n2 r2", "1.8 check s2 0 980/980 n1 r2", "1.9 deal s2 - -/- n1 r3",
                  "1.10 check s1 0 980/980 n2 r3", "1.11 check s2 0 980/980 n1 r3", "1.12 deal s2 - -/- n1 r4",
                  "1.13 check s1 0 980/980 n2 r4", "1.14 check s2 0 980/980 n1 r4", "1.15 win s1 40 1020/980 n0 r4",
                  "1.16 handEnd s0 - -/- n0 r4"},
                 {"2.1 deal s2 - 980/1020 n0 r1", "2.2 sb s2 10 980/1010 n0 r1", "2.3 bb s1 20 960/1010 n2 r1"}},
        HandCase{"SmallBlindFolds",
                 {{"bob", "fold"}},
                 1,
                 {"1.1 deal s2 - 1000/1000 n0 r1", "1.2 sb s2 10 1000/990 n0 r1", "1.3 bb s1 20 980/990 n2 r1",
                  "1.4 fold s2 0 980/990 n0 r1", "1.5 win s1 30 1010/990 n0 r1", "1.6 handEnd s0 - -/- n0 r1"},
                 {"2.1 deal s2 - 990/1010 n0 r1", "2.2 sb s2 10 990/1000 n0 r1", "2.3 bb s1 20 970/1000 n2 r1"}},
        HandCase{"RaiseReraiseCallThenFoldToAFlopBet",
                 {{"bob", "bet 50"}, {"amy", "bet 120"}, {"bob", "call"}, {"amy", "bet 100"}, {"bob", "fold"}},
                 2,
                 {"1.1 deal s2 - 1000/1000 n0 r1", "1.2 sb s2 10 1000/990 n0 r1", "1.3 bb s1 20 980/990 n2 r1",
                  "1.4 bet s2 50 980/940 n1 r1", "1.5 bet s1 120 860/940 n2 r1", "1.6 call s2 80 860/860 n1 r1",
                  "1.7 deal s2 - -/- n1 r2", "1.8 bet s1 100 760/860 n2 r2", "1.9 fold s2 0 760/860 n0 r2",
                  "1.10 win s1 380 1140/860 n0 r2", "1.11 handEnd s0 - -/- n0 r2"},
                 {"2.1 deal s2 - 860/1140 n0 r1"}},
        HandCase{"BigBlindRaisesAfterTheLimpAndTheCallShowsDown",
                 {{"bob", "call"}, {"amy", "bet 40"}, {"bob", "call"}, {"amy", "check"}, {"bob", "check"},
                  {"amy", "check"}, {"bob", "check"}, {"amy", "bet 60"}, {"bob", "call"}},
                 2,
                 {"1.1 deal s2 - 1000/1000 n0 r1", "1.2 sb s2 10 1000/990 n0 r1", "1.3 bb s1 20 980/990 n2 r1",
                  "1.4 call s2 10 980/980 n1 r1", "1.5 bet s1 40 940/980 n2 r1", "1.6 call s2 40 940/940 n1 r1",
                  "1.7 deal s2 - -/- n1 r2", "1.8 check s1 0 940/940 n2 r2", "1.9 check s2 0 940/940 n1 r2",
                  "1.10 deal s2 - -/- n1 r3", "1.11 check s1 0 940/940 n2 r3", "1.12 check s2 0 940/940 n1 r3",
                  "1.13 deal s2 - -/- n1 r4", "1.14 bet s1 60 880/940 n2 r4", "1.15 call s2 60 880/880 n1 r4",
                  "1.16 win s2 240 880/1120 n0 r4", "1.17 handEnd s0 - -/- n0 r4"},
                 {"2.1 deal s2 - 1120/880 n0 r1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineHands, ShowdownRevealsTheBettorAndAWinningCallerOnly) {
  // Seat 2 (bob) calls the river bet and wins: both hands are shown.
  Table t;
  t.dealer.add(someDeal(), 2);
  t.start();
  for (auto m : {"call", "check"}) t.act(m == std::string("call") ? "bob" : "amy", m);
  for (int street = 0; street < 2; ++street) {
    t.act("amy", "check");
    t.act("bob", "check");
  }
  t.act("amy", "bet 60");
  t.act("bob", "call");
  // On amy's device: her own cards first ("You show"), then bob's.
  auto lines = t.amy.view.matching("broadcast(You show");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "broadcast(You show AH KD,1,0)");
  EXPECT_TRUE(t.amy.view.has("broadcast(bob shows...,1,0)"));
  EXPECT_TRUE(t.amy.view.has("showCards(top,[51,32])"));
  EXPECT_TRUE(t.amy.view.has("win(top,bottom,1,1,4)"));

  // A losing caller keeps his cards hidden.
  Table u;
  u.dealer.add(someDeal(), 1);
  u.start();
  u.act("bob", "call");
  u.act("amy", "check");
  for (int street = 0; street < 2; ++street) {
    u.act("amy", "check");
    u.act("bob", "check");
  }
  u.act("amy", "bet 60");
  u.act("bob", "call");
  EXPECT_EQ(u.amy.view.count("showCards(top"), 0);
  EXPECT_EQ(u.bob.view.count("showCards(top"), 1);  // bob sees amy's winning hand
  EXPECT_EQ(u.bob.view.count("broadcast(You show"), 0);
}

// The hand after a fold: amy (small blind) raises almost all in, bob calls
// all-in for less, the board runs out and the showdown settles it.
struct AllInCase {
  const char* name;
  int winner2;  // hand 2 showdown: 1 bob, 2 amy, 0 split
  Rows hand2Tail;
  Rows hand3;
  bool decided;
};

class AllIn : public ::testing::TestWithParam<AllInCase> {};

TEST_P(AllIn, RunsOutAndSettles) {
  const AllInCase& c = GetParam();
  // From hand 3 on the blinds are 30/60.
  Table t({{10, 20, 1}, {30, 60, 3}});
  t.dealer.add(someDeal(), 1);
  t.dealer.add({{{"QH", "QD"}, {"JC", "JS"}, {"2H", "5D", "8C", "TS", "KH"}}}, c.winner2);
  t.dealer.add({{{"3H", "4D"}, {"6C", "7S"}, {"2D", "5H", "8D", "TC", "KC"}}}, 1);
  t.start();
  ASSERT_TRUE(t.act("bob", "fold"));
  ASSERT_TRUE(t.act("amy", "bet 990"));
  ASSERT_TRUE(t.act("bob", "call"));
  Rows hand2 = t.handRows(2);
  Rows head{"2.1 deal s2 - 990/1010 n0 r1", "2.2 sb s2 10 990/1000 n0 r1", "2.3 bb s1 20 970/1000 n2 r1",
            "2.4 bet s2 990 970/10 n1 r1", "2.5 call s1 970 0/10 n1 r1", "2.6 deal s2 - -/- n1 r2",
            "2.7 deal s2 - -/- n1 r3", "2.8 deal s2 - -/- n1 r4"};
  head.insert(head.end(), c.hand2Tail.begin(), c.hand2Tail.end());
  EXPECT_EQ(hand2, head);
  EXPECT_EQ(t.handRows(3), c.hand3);
  if (c.decided) {
    EXPECT_EQ(t.bob.endGames, (std::vector<std::pair<std::string, std::string>>{{"g1", "amy"}}));
    EXPECT_TRUE(t.amy.endGames.empty());  // the device that settles stores the table's end
    EXPECT_EQ(t.amy.game->winner, "amy");
    EXPECT_EQ(t.bob.game->winner, "amy");
    EXPECT_EQ(t.amy.game->gameWon, std::optional<bool>(true));
    EXPECT_EQ(t.bob.game->gameWon, std::optional<bool>(false));
    EXPECT_TRUE(t.amy.view.has("gameEnd(1,2,1)"));
    EXPECT_TRUE(t.bob.view.has("gameEnd(0,2,1)"));
    EXPECT_TRUE(t.bob.view.has("tourneyEnd(amy)"));
    for (auto* d : {&t.amy, &t.bob})
      for (auto& [b, on] : d->view.enabled) EXPECT_FALSE(on);
  } else {
    EXPECT_TRUE(t.bob.endGames.empty());
    EXPECT_EQ(t.bob.game->winner, "");
  }
  // The call, the run-out and the settling rows travel in one transaction.
  EXPECT_EQ(t.bob.actionMessages().back()["a"], c.decided ? "gameWin" : "bb");
}

INSTANTIATE_TEST_SUITE_P(
    Engine, AllIn,
    ::testing::Values(
        // Bob (seat 1) wins but covers only 990 of amy's 1000: 10 go back first.
        // Hand 3: amy's big blind (20) is below bob's small blind (30), so the
        // board runs out at once and nobody is asked to act.
        AllInCase{"ShortStackWinsAndTheUncoveredChipsReturn",
                  1,
                  {"2.9 return s2 10 0/20 n0 r4", "2.10 win s1 1980 1980/20 n0 r4", "2.11 handEnd s0 - -/- n0 r4"},
                  {"3.1 deal s2 - 20/1980 n0 r1", "3.2 sb s2 30 20/1950 n0 r1", "3.3 bb s1 20 0/1950 n2 r1",
                   "3.4 deal s2 - -/- n1 r2", "3.5 deal s2 - -/- n1 r3", "3.6 deal s2 - -/- n1 r4",
                   "3.7 return s2 10 0/1960 n0 r4", "3.8 win s1 40 40/1960 n0 r4", "3.9 handEnd s0 - -/- n0 r4"},
                  false},
        AllInCase{"BigStackWinsTheTable",
                  2,
                  {"2.9 win s2 1990 0/2000 n0 r4", "2.10 handEnd s0 - -/- n0 r4", "2.11 gameWin s2 - -/- n0 r4"},
                  {},
                  true},
        // A split of an odd pot (990 + 1000) gives each exactly what he put in.
        AllInCase{"SplitPotReturnsEachContribution",
                  0,
                  {"2.9 win s1 990 990/10 n0 r4", "2.10 win s2 1000 990/1010 n0 r4", "2.11 handEnd s0 - -/- n0 r4"},
                  {"3.1 deal s2 - 1010/990 n0 r1", "3.2 sb s2 30 1010/960 n0 r1", "3.3 bb s1 60 950/960 n2 r1"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineHands, DealerButtonAndSeatsAlternateEveryHand) {
  Table t;
  t.start();
  // Whoever is the dealer (seat 2, first to act before the flop) folds each
  // hand; his device deals the next hand in the same move.
  std::vector<std::string> folders;
  for (int h = 1; h <= 4; ++h) {
    const bool amyActs = t.amy.view.enabled[ViewButton::fold], bobActs = t.bob.view.enabled[ViewButton::fold];
    ASSERT_NE(amyActs, bobActs) << "hand " << h;
    const std::string who = amyActs ? "amy" : "bob";
    EXPECT_EQ(t.dev(who).game->position, 2) << "hand " << h;
    folders.push_back(who);
    ASSERT_TRUE(t.act(who, "fold")) << h;
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"bob", "amy", "bob", "amy"}));
  auto moves = t.amy.view.matching("moveDealerButton");
  EXPECT_EQ(moves, (std::vector<std::string>{"moveDealerButton(top)", "moveDealerButton(bottom)",
                                             "moveDealerButton(top)", "moveDealerButton(bottom)",
                                             "moveDealerButton(top)"}));
  // Every hand's deal is written by the device whose move ended the hand
  // before (hand 1 by the tourney's creator): the device that sent it.
  std::vector<std::string> writers;
  for (int h = 1; h <= 5; ++h) {
    std::string writer;
    for (Device* d : {&t.amy, &t.bob})
      for (const Value& m : d->actionMessages())
        if (m["a"] == "deal" && m["h"] == h && m["c"] == 1) writer += d->user;
    writers.push_back(writer);
  }
  EXPECT_EQ(writers, (std::vector<std::string>{"bob", "bob", "amy", "bob", "amy"}));
  EXPECT_EQ(t.bob.game->hand, 5);
  EXPECT_EQ(t.bob.game->position, 2);
}

TEST(EngineHands, MinimumRaiseComposedThroughTheView) {
  Table t;
  t.start();
  RecordingView& bv = t.bob.view;
  // Bob (small blind, 10 in) opens the chip row: default raise 30, i.e. 40 in all.
  ASSERT_TRUE(bv.press(ViewButton::bet));
  EXPECT_EQ(bv.calls.back(), "writeMyStack(960)");
  EXPECT_TRUE(bv.has("caption(0,Raise?,bottom,+ 20,1,10 CALL)"));
  EXPECT_EQ(t.bob.game->bet, 30);
  bv.tapStack();  // each stack tap adds a big blind
  EXPECT_EQ(t.bob.game->bet, 50);
  bv.chip(500);
  EXPECT_EQ(t.bob.game->bet, 550);
  bv.chip(500);
  EXPECT_EQ(t.bob.game->bet, 990);  // cut to the stack
  EXPECT_TRUE(bv.has("caption(0,All in?,bottom,+ 980,1,10 CALL)"));
  bv.closeChips();
  EXPECT_EQ(t.bob.game->bet, 0);
  EXPECT_EQ(bv.calls.back(), "writeMyStack(990)");
  // A stake below the minimum raise that is not all-in is refused.
  bv.chip(15);
  bv.tapPot();
  EXPECT_EQ(t.bob.rows().size(), 3u);
  EXPECT_EQ(t.bob.game->bet, 15);
  EXPECT_EQ(bv.calls.back(), "captionHide");
  // With the chip row closed the first stack tap composes the default raise.
  bv.closeChips();
  bv.tapStack();
  EXPECT_EQ(t.bob.game->bet, 30);
  bv.chip(20);
  bv.tapPot();  // raise to 60
  t.relay();
  ASSERT_EQ(t.bob.rows().size(), 4u);
  EXPECT_EQ(fmt(t.bob.rows()[3]), "1.4 bet s2 50 980/940 n1 r1");
  // Amy's default re-raise puts her the same 40 above: 80 more, 100 in all.
  ASSERT_TRUE(t.amy.view.press(ViewButton::bet));
  EXPECT_EQ(t.amy.game->bet, 80);
  EXPECT_TRUE(t.amy.view.has("caption(0,Raise?,bottom,+ 40,1,40 CALL)"));
  t.amy.view.tapPot();
  t.relay();
  EXPECT_EQ(fmt(t.bob.rows()[4]), "1.5 bet s1 80 900/940 n2 r1");
  EXPECT_TRUE(t.bob.view.has("broadcast(amy raises to 100. 40 to call,1,0)"));
  EXPECT_TRUE(t.bob.view.has("caption(0,Raise,top,80,0,)"));
  // The user's own new bet row shows no caption, only its text.
  EXPECT_EQ(t.amy.view.count("caption(0,Raise,bottom"), 0);
  EXPECT_TRUE(t.amy.view.has("broadcast(You raise to 100,1,0)"));
}

// A bet handed straight to onBet, as a press the chip row cannot compose:
// the stake over the call must reach the minimum raise unless it is the
// whole stack. Blinds 10/20.
struct RaiseCase {
  const char* name;
  long long startingChips;
  std::vector<std::pair<std::string, std::string>> before;  // moves through the view
  std::string who;
  long long stake;
  bool accepted;
  std::string lastRow;  // bob's newest row afterwards
};

void PrintTo(const RaiseCase& c, std::ostream* os) { *os << c.name; }

class MinimumRaise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(MinimumRaise, StakeOverTheCallOrAllIn) {
  const RaiseCase& c = GetParam();
  Table t({{10, 20, 1}}, c.startingChips);
  t.start();
  for (auto& [who, move] : c.before) ASSERT_TRUE(t.act(who, move)) << who << " " << move;
  const size_t rowsBefore = t.bob.rows().size();
  EXPECT_EQ(t.dev(c.who).game->onBet(c.stake), c.accepted);
  t.relay();
  ASSERT_EQ(t.bob.rows().size(), rowsBefore + (c.accepted ? 1 : 0));
  EXPECT_EQ(fmt(t.bob.rows().back()), c.lastRow);
  // The other device holds and replays the same rows.
  ASSERT_EQ(t.amy.rows().size(), t.bob.rows().size());
  EXPECT_EQ(fmt(t.amy.rows().back()), c.lastRow);
  EXPECT_EQ(t.amy.game->getPot(), t.bob.game->getPot());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, MinimumRaise,
    ::testing::Values(
        RaiseCase{"RaiseTo35Refused", 1000, {}, "bob", 25, false, "1.3 bb s1 20 980/990 n2 r1"},
        RaiseCase{"RaiseTo40Accepted", 1000, {}, "bob", 30, true, "1.4 bet s2 30 980/960 n1 r1"},
        RaiseCase{"BetOfTheCallRefused", 1000, {}, "bob", 10, false, "1.3 bb s1 20 980/990 n2 r1"},
        // Bob raised to 60: amy's call is 40 and her raise must be 40 more.
        RaiseCase{"BetOfTheCallAfterARaiseRefused", 1000, {{"bob", "bet 50"}}, "amy", 40, false,
                  "1.4 bet s2 50 980/940 n1 r1"},
        RaiseCase{"ReRaiseShortByOneRefused", 1000, {{"bob", "bet 50"}}, "amy", 79, false,
                  "1.4 bet s2 50 980/940 n1 r1"},
        RaiseCase{"ReRaiseTo100Accepted", 1000, {{"bob", "bet 50"}}, "amy", 80, true, "1.5 bet s1 80 900/940 n2 r1"},
        RaiseCase{"FlopBetBelowTheBigBlindRefused", 1000, {{"bob", "call"}, {"amy", "check"}}, "amy", 19, false,
                  "1.6 deal s2 - -/- n1 r2"},
        RaiseCase{"FlopBetOfTheBigBlindAccepted", 1000, {{"bob", "call"}, {"amy", "check"}}, "amy", 20, true,
                  "1.7 bet s1 20 960/980 n2 r2"},
        // 25 chips: bob has 15 behind his small blind.
        RaiseCase{"ShortAllInAccepted", 25, {}, "bob", 15, true, "1.4 bet s2 15 5/0 n1 r1"},
        RaiseCase{"ShortStakeBelowTheStackRefused", 25, {}, "bob", 14, false, "1.3 bb s1 20 5/15 n2 r1"},
        // 90 chips: after bob's raise to 60 amy's 70 raise only 30, all she has.
        RaiseCase{"ShortAllInReRaiseAccepted", 90, {{"bob", "bet 50"}}, "amy", 70, true, "1.5 bet s1 70 0/30 n2 r1"},
        // 100 chips: bob is all-in for 100; amy's 80 only calls, so it is no bet.
        RaiseCase{"AllInForNoMoreThanTheCallRefusedAsABet", 100, {{"bob", "bet 90"}}, "amy", 80, false,
                  "1.4 bet s2 90 80/0 n1 r1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineHands, PressesOutOfTurnOrOnDisabledButtonsDoNothing) {
  Table t;
  t.start();
  // Amy is not to act: her buttons are disabled and direct calls are ignored.
  EXPECT_FALSE(t.amy.view.press(ViewButton::call));
  t.amy.game->onCheck();
  t.amy.game->onFold();
  EXPECT_FALSE(t.amy.game->onBet(500));
  // Bob may not check while a call is due.
  t.bob.game->onCheck();
  EXPECT_EQ(t.bob.rows().size(), 3u);
  EXPECT_EQ(t.amy.rows().size(), 3u);
}

TEST(EngineHands, TutorialTipsOnlyForTheTableInFocus) {
  for (bool inFocus : {true, false}) {
    Table t;
    for (Device* d : {&t.amy, &t.bob}) {
      d->tutorial = true;
      d->inFocus = inFocus ? "g1" : "g7";
    }
    t.start();
    t.amy.pump();
    t.bob.pump();
    std::vector<Value> tips;
    for (Device* d : {&t.amy, &t.bob})
      for (const auto& e : d->dispatched)
        if (platform::getString(e, "name") == "tutorial") tips.push_back(e);
    if (!inFocus) {
      EXPECT_TRUE(tips.empty());
      continue;
    }
    // Every sequence end tells the tips; amy's two (before and after bob's
    // deal reached her) also say she waits for bob, bob's does not.
    std::vector<std::string> ids;
    for (auto& e : tips) ids.push_back(platform::getString(e, "id"));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "gameView_animationOver"), 3);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), "gameView_waitingForP2"), 2);
    for (auto& e : tips) {
      if (e["id"] == "gameView_waitingForP2") {
        EXPECT_EQ(e["params"]["p2"], "bob");
      }
    }
  }
}

TEST(EngineHands, TableMadeElsewhereDealsNothingAndEnablesNoButton) {
  Table t;
  // Bob's table built from a stored row: it never deals hand 1 itself.
  auto made = Game::create(t.bob.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", std::string("g1"));
  made.game->readyGame(1, &t.bob.view, false, true);
  made.game->play();
  EXPECT_TRUE(t.bob.store.rows.empty());
  EXPECT_TRUE(t.bob.store.games.empty());
  EXPECT_EQ(made.game->round, 0);
  // Bob holds seat 2 and nextTurn starts at 2, yet no hand is there to play.
  EXPECT_EQ(made.game->position, 2);
  EXPECT_EQ(made.game->nextTurn, 2);
  EXPECT_EQ(t.bob.view.count("startSequence"), 1);
  for (auto& [b, on] : t.bob.view.enabled) EXPECT_FALSE(on);
}

}  // namespace
