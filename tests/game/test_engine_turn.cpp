// The receiving table offers its buttons only once the opponent's whole move
// has arrived: the rows of a move reach the other device one at a time, and
// an answer made while some are still on their way would take the id of a
// row in flight.
#include <gtest/gtest.h>

#include "engine_table.h"

using namespace enginetest;

namespace {

using Moves = std::vector<std::pair<std::string, std::string>>;  // who, move

DealCodes someDeal() { return {{{"AH", "KD"}, {"2C", "7S"}, {"9H", "9D", "4C", "JS", "3H"}}}; }

bool anyUp(const RecordingView& v) {
  for (auto& [b, on] : v.enabled)
    if (on) return true;
  return false;
}

// The table as it opens on another device of the same player from what the
// receiver has stored so far (the table screen opens the stored hand).
std::unique_ptr<Device> openFromStore(Table& t, Device& receiver) {
  auto d = std::make_unique<Device>(receiver.user, &t.dealer, t.levels);
  d->store = receiver.store;
  const int hand = d->store.hands.count("g1") ? d->store.hands["g1"] : 1;
  d->game = Game::create(d->services(), {"amy", "bob"}, hand, 1, 2, 100, "t1", std::string("g1")).game;
  d->game->readyGame(hand, &d->view, false, true);
  d->game->play();
  return d;
}

std::vector<std::string> allRows(const Device& d) {
  std::vector<std::string> out;
  for (auto& r : d.rows()) out.push_back(fmt(r));
  return out;
}

struct MoveCase {
  const char* name;
  std::vector<blindLevel> levels;
  std::vector<int> winners;  // of the scripted deals, hand by hand
  Moves before;              // played and relayed whole
  std::pair<std::string, std::string> move;
  std::vector<std::string> kinds;  // the rows the move makes, in order
  bool upAtEnd;                    // the receiver is to act after the move
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveArrivesRowByRow : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveArrivesRowByRow, ButtonsWaitForTheMovesLastRow) {
  const MoveCase& c = GetParam();
  Table t(c.levels);
  t.dealer.add(someDeal(), c.winners.at(0));
  if (c.winners.size() > 1)
    t.dealer.add({{{"QH", "QD"}, {"JC", "JS"}, {"2H", "5D", "8C", "TS", "KH"}}}, c.winners[1]);
  if (c.winners.size() > 2)
    t.dealer.add({{{"3H", "4D"}, {"6C", "7S"}, {"2D", "5H", "8D", "TC", "KC"}}}, c.winners[2]);
  t.start();
  for (auto& [who, m] : c.before) ASSERT_TRUE(t.act(who, m)) << who << " " << m;

  Device& mover = t.dev(c.move.first);
  Device& receiver = t.dev(c.move.first == "amy" ? "bob" : "amy");
  ASSERT_TRUE(t.press(c.move.first, c.move.second));
  std::vector<std::string> kinds;
  const int turnsBefore = receiver.view.count("setMyTurn(1)");
  const size_t& cursor = &mover == &t.bob ? t.fromBob : t.fromAmy;
  while (auto row = t.deliverOne(mover)) {
    kinds.push_back(row->action);
    SCOPED_TRACE("after row " + std::to_string(kinds.size()) + " " + fmt(*row));
    if (cursor < mover.sent.size()) {
      EXPECT_FALSE(anyUp(receiver.view));
      EXPECT_FALSE(receiver.game->usersTurn());
      EXPECT_EQ(receiver.view.count("setMyTurn(1)"), turnsBefore);
    }
    // A table opened from the rows stored so far shows the same.
    auto opened = openFromStore(t, receiver);
    EXPECT_EQ(opened->view.enabled, receiver.view.enabled);
  }
  EXPECT_EQ(kinds, c.kinds);
  EXPECT_EQ(anyUp(receiver.view), c.upAtEnd);
  EXPECT_EQ(receiver.game->usersTurn(), c.upAtEnd);
  EXPECT_EQ(allRows(receiver), allRows(mover));

  // Answering at once keeps both tables together.
  if (c.upAtEnd) {
    const bool check = receiver.view.enabled[ViewButton::check];
    ASSERT_TRUE(t.act(receiver.user, check ? "check" : "call"));
    EXPECT_EQ(allRows(t.amy), allRows(t.bob));
    EXPECT_EQ(t.amy.game->seat(1).chips, t.bob.game->seat(1).chips);
    EXPECT_EQ(t.amy.game->seat(2).chips, t.bob.game->seat(2).chips);
    EXPECT_EQ(t.amy.game->nextTurn, t.bob.game->nextTurn);
  }
}

const std::vector<blindLevel> kFlat{{10, 20, 1}};

INSTANTIATE_TEST_SUITE_P(
    Engine, MoveArrivesRowByRow,
    ::testing::Values(
        MoveCase{"SmallBlindCallsBeforeTheFlop", kFlat, {1}, {}, {"bob", "call"}, {"call"}, true},
        MoveCase{"SmallBlindCallsARaiseAndClosesThePreFlopRound",
                 kFlat,
                 {1},
                 {{"bob", "bet 50"}, {"amy", "bet 120"}},
                 {"bob", "call"},
                 {"call", "deal"},
                 true},
        MoveCase{"CallClosesTheFlop",
                 kFlat,
                 {1},
                 {{"bob", "call"}, {"amy", "check"}, {"amy", "bet 40"}},
                 {"bob", "call"},
                 {"call", "deal"},
                 true},
        MoveCase{"Bet", kFlat, {1}, {}, {"bob", "bet 50"}, {"bet"}, true},
        MoveCase{"Raise", kFlat, {1}, {{"bob", "bet 50"}}, {"amy", "bet 120"}, {"bet"}, true},
        MoveCase{"FirstToActChecksTheFlop",
                 kFlat,
                 {1},
                 {{"bob", "call"}, {"amy", "check"}},
                 {"amy", "check"},
                 {"check"},
                 true},
        MoveCase{"DealerChecksAndClosesTheFlop",
                 kFlat,
                 {1},
                 {{"bob", "call"}, {"amy", "check"}, {"amy", "check"}},
                 {"bob", "check"},
                 {"check", "deal"},
                 true},
        // The big blind's check names her own seat and she acts first on the flop.
        MoveCase{"BigBlindChecksAndClosesThePreFlopRound",
                 kFlat,
                 {1},
                 {{"bob", "call"}},
                 {"amy", "check"},
                 {"check", "deal"},
                 false},
        MoveCase{"DealerChecksTheRiverAndTheNextHandIsDealt",
                 kFlat,
                 {1},
                 {{"bob", "call"},
                  {"amy", "check"},
                  {"amy", "check"},
                  {"bob", "check"},
                  {"amy", "check"},
                  {"bob", "check"},
                  {"amy", "check"}},
                 {"bob", "check"},
                 {"check", "win", "handEnd", "deal", "sb", "bb"},
                 true},
        MoveCase{"FoldEndsTheHandAndTheNextHandsBlindsFollow",
                 kFlat,
                 {1},
                 {},
                 {"bob", "fold"},
                 {"fold", "win", "handEnd", "deal", "sb", "bb"},
                 true},
        MoveCase{"AllInCalledRunsOutToTheTableEnd",
                 kFlat,
                 {1},
                 {{"bob", "call"}, {"amy", "bet 100000000"}},
                 {"bob", "call"},
                 {"call", "deal", "deal", "deal", "win", "handEnd", "gameWin"},
                 false},
        // Bob wins hand 2 but covers only 990 of amy's chips; hand 3's big
        // blind leaves amy all-in for less than the small blind, so its
        // board runs out too, and only hand 4's blinds end the move.
        MoveCase{"AllInCalledThenTheNextHandsBlindsRunOutToo",
                 {{10, 20, 1}, {30, 60, 3}},
                 {1, 1, 1},
                 {{"bob", "fold"}, {"amy", "bet 990"}},
                 {"bob", "call"},
                 {"call", "deal", "deal", "deal", "return", "win", "handEnd", "deal", "sb", "bb", "deal", "deal",
                  "deal", "return", "win", "handEnd", "deal", "sb", "bb"},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineTurn, TableOpenedOnAMoveCutAfterItsFirstRowOffersNothing) {
  Table t;
  t.dealer.add(someDeal(), 1);
  t.start();
  for (auto [who, m] : Moves{{"bob", "call"}, {"amy", "check"}, {"amy", "check"}}) ASSERT_TRUE(t.act(who, m));
  // Bob's check closes the flop: his check and the turn's deal. Amy's store
  // got the check from a sync while her table was closed; the deal is late.
  ASSERT_TRUE(t.press("bob", "check"));
  auto msgs = t.bob.actionMessages();
  ASSERT_EQ(msgs.size(), 6u);
  auto store = [&](Device& d, const Value& m) {
    actionRecord r = actionRecord::fromMessage(m);
    r.status = 2;
    r.isnew = 1;
    d.actions.insertAction(true, true, std::nullopt, r);
  };
  store(t.amy, msgs[4]);
  ASSERT_EQ(msgs[4]["a"], "check");
  ASSERT_EQ(msgs[4]["n"], 1);  // names amy's seat
  auto cut = openFromStore(t, t.amy);
  EXPECT_EQ(cut->game->lastAction, "check");
  EXPECT_EQ(cut->game->nextTurn, cut->game->position);
  EXPECT_FALSE(anyUp(cut->view));
  EXPECT_FALSE(cut->game->usersTurn());
  EXPECT_EQ(cut->view.count("setMyTurn(1)"), 0);
  // A press that reaches the table anyway does nothing.
  cut->game->onCheck();
  EXPECT_FALSE(cut->game->onBet(40));
  EXPECT_EQ(cut->store.rows.size(), 8u);

  // With the deal stored too the same opening offers amy the turn.
  store(t.amy, msgs[5]);
  auto whole = openFromStore(t, t.amy);
  EXPECT_EQ(whole->game->lastAction, "deal");
  EXPECT_TRUE(whole->view.enabled[ViewButton::check]);
  EXPECT_TRUE(whole->view.enabled[ViewButton::bet]);
  EXPECT_TRUE(whole->game->usersTurn());
  EXPECT_EQ(whole->view.matching("setMyTurn").back(), "setMyTurn(1)");
  // And the cut table, once the deal reaches it, catches up.
  store(*cut, msgs[5]);
  cut->game->readActions(true);
  cut->game->play();
  EXPECT_EQ(cut->view.enabled, whole->view.enabled);
}

}  // namespace
