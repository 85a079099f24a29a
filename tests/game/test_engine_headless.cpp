// Whole tables between two engine instances, both seats played by a simple
// random policy through their views, to the table's end: many seeds,
// thousands of hands, chips conserved on every row.
#include <gtest/gtest.h>

#include <random>

#include "engine_table.h"
#include "functions/PokerFunctions.h"

using namespace enginetest;

namespace {

bool anyEnabled(const RecordingView& v) {
  for (auto& [b, on] : v.enabled)
    if (on) return true;
  return false;
}

// One decision through the view, as a player would make it.
void playOnce(Table& t, Device& d, std::mt19937& rng) {
  RecordingView& v = d.view;
  std::uniform_real_distribution<double> u(0, 1);
  const double r = u(rng);
  const bool canCheck = v.enabled[ViewButton::check], canBet = v.enabled[ViewButton::bet];
  std::string move;
  if (canCheck) {
    move = r < 0.75 || !canBet ? "check" : "raise";
  } else {
    move = r < 0.15 ? "fold" : (r < 0.85 || !canBet ? "call" : "raise");
  }
  if (move != "raise") {
    ASSERT_TRUE(t.act(d.user, move));
    return;
  }
  // Open the chip row at the minimum raise, then grow it a little or go all in.
  ASSERT_TRUE(v.press(ViewButton::bet));
  const double size = u(rng);
  if (size < 0.3) {
    for (int taps = std::uniform_int_distribution<int>(1, 3)(rng); taps > 0; --taps) v.tapStack();
  } else if (size < 0.6) {
    static const long long chips[] = {10, 50, 100, 500};
    v.chip(chips[std::uniform_int_distribution<int>(0, 3)(rng)]);
  } else if (size < 0.65) {
    v.chip(1000000);
  }
  v.tapPot();
  t.relay();
}

// Every row with stacks: both stacks plus the pot less what was paid out of it
// this hand make all the table's chips.
void expectConserved(const std::vector<actionRecord>& rows, long long total, const std::string& who) {
  int hand = 0;
  long long paid = 0;
  for (const auto& r : rows) {
    if (r.hand != hand) {
      hand = r.hand;
      paid = 0;
    }
    if (r.action == "win" || r.action == "return") paid += r.amount.value_or(0);
    if (!r.p1chips || !r.p2chips) continue;
    auto pot = parsePot(r.pot);
    ASSERT_TRUE(pot) << fmt(r);
    long long inPot = 0;
    for (auto& p : *pot) inPot += p[0] + p[1];
    ASSERT_GE(*r.p1chips, 0) << who << " " << fmt(r);
    ASSERT_GE(*r.p2chips, 0) << who << " " << fmt(r);
    ASSERT_EQ(*r.p1chips + *r.p2chips + inPot - paid, total) << who << " " << fmt(r);
  }
}

TEST(EngineHeadless, WholeTablesToTheirEndOverManySeeds) {
  const std::vector<blindLevel> levels{{10, 20, 1},   {25, 50, 8},    {50, 100, 15},
                                       {100, 200, 22}, {200, 400, 29}, {400, 800, 36}};
  int hands = 0, tables = 0, splits = 0, returns = 0, runOuts = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::mt19937 deckRng(seed * 7919u);
    PokerLib.setGenerator([deckRng]() mutable { return static_cast<std::uint32_t>(deckRng()); });
    Table t(levels);
    for (Device* d : {&t.amy, &t.bob}) {
      d->view.keep = false;
      d->realCards = true;
    }
    t.start();
    std::mt19937 rng(seed);
    int moves = 0;
    while (t.bob.game->winner.empty() && moves < 20000) {
      Device* d = anyEnabled(t.amy.view) ? &t.amy : (anyEnabled(t.bob.view) ? &t.bob : nullptr);
      ASSERT_NE(d, nullptr) << "seed " << seed << ": nobody can act at hand " << t.bob.game->hand;
      ASSERT_NO_FATAL_FAILURE(playOnce(t, *d, rng)) << "seed " << seed;
      ++moves;
    }
    ASSERT_FALSE(t.bob.game->winner.empty()) << "seed " << seed;
    EXPECT_EQ(t.amy.game->winner, t.bob.game->winner) << seed;
    const auto amyRows = t.amy.rows(), bobRows = t.bob.rows();
    ASSERT_EQ(amyRows.size(), bobRows.size()) << seed;
    for (size_t i = 0; i < amyRows.size(); ++i) {
      ASSERT_EQ(fmt(amyRows[i]), fmt(bobRows[i])) << seed;
      ASSERT_EQ(amyRows[i].k, bobRows[i].k) << seed;
      const auto& r = bobRows[i];
      ASSERT_EQ(r.k, engineActionRowKey({"t1", "g1", r.nextturn, r.amount, r.p1chips, r.p2chips, r.cards, r.pot}));
      if (r.action == "return") ++returns;
      if (r.action == "win" && i > 0 && bobRows[i - 1].action == "win") ++splits;
      if (r.action == "deal" && r.round == 4 && i > 0 && bobRows[i - 1].action == "deal") ++runOuts;
    }
    ASSERT_NO_FATAL_FAILURE(expectConserved(bobRows, 2000, "bob"));
    ASSERT_NO_FATAL_FAILURE(expectConserved(amyRows, 2000, "amy"));
    // The last rows: the winner holds every chip, then the table's end.
    ASSERT_GE(bobRows.size(), 3u);
    EXPECT_EQ(bobRows.back().action, "gameWin");
    EXPECT_EQ(bobRows[bobRows.size() - 2].action, "handEnd");
    const auto& win = bobRows[bobRows.size() - 3];
    EXPECT_EQ(win.action, "win");
    EXPECT_EQ(win.position == 1 ? *win.p1chips : *win.p2chips, 2000);
    // Both sides saw the end; nobody may act any more.
    EXPECT_FALSE(anyEnabled(t.amy.view));
    EXPECT_FALSE(anyEnabled(t.bob.view));
    EXPECT_EQ(t.bob.endGames.size() + t.amy.endGames.size(), 1u);
    hands += t.bob.game->hand;
    ++tables;
  }
  EXPECT_EQ(tables, 200);
  EXPECT_GE(hands, 2000);
  // The policy reached the interesting endings, not only folds.
  EXPECT_GT(returns, 0);
  EXPECT_GT(splits, 0);
  EXPECT_GT(runOuts, 0);
  std::printf("headless: %d tables, %d hands, %d returns, %d splits, %d run-outs\n", tables, hands, returns, splits,
              runOuts);
}

}  // namespace
