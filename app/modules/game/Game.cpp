// One heads-up table: seats, pot, the betting operations, the hand flow and
// the rows they write (the replay is in GameReplay.cpp).

#include "modules/game/Game.h"

#include "config.h"
#include "modules/Cryption.h"

#include <algorithm>

#include "modules/game/GameRows.h"

namespace vantor {

using platform::Value;
using namespace gamedetail;


bool closesBettingRound(ActionKind kind, int seat, int round, ActionKind before, long long chips1, long long chips2) {
  if (kind == ActionKind::check) return seat == 2 || round == 1;
  if (kind == ActionKind::call) return !(before == ActionKind::bb && chips1 > 0 && chips2 > 0);
  return false;
}

// Whether the device that made this row adds nothing after it in the same
// move, judged from the row, the kind of the row before it, the pot pairs
// and both stacks after it. It mirrors how a move is made: a call or check
// that closes a round is followed by the next round's deal or the showdown;
// a deal or a big blind with a player all-in by the run-out; a fold by the
// win, the hand's end and the next hand. Rows in flight must not let the
// other player act, or his row would take an id the mover is still sending.
bool endsMove(const actionRecord& r, ActionKind before, const PotPairs& pot, long long chips1, long long chips2) {
  switch (r.kind()) {
    case ActionKind::bet:
    case ActionKind::gameWin:
      return true;
    case ActionKind::check:
    case ActionKind::call:
      return !closesBettingRound(r.kind(), r.position, r.round, before, chips1, chips2);
    case ActionKind::deal:
      return r.round > 1 && chips1 > 0 && chips2 > 0;
    case ActionKind::bb:
      // Blinds that leave the small blind all-in, or the big blind all-in for
      // no more than the small blind, run the board out at once.
      return chips2 > 0 && !(chips1 == 0 && pot[0][0] <= pot[0][1]);
    default:
      return false;
  }
}

bool rowEndsMove(ActionsModule& log, const actionRecord& r) {
  ActionKind before = ActionKind::unknown;
  if (r.kind() == ActionKind::call && r.actioncounter > 1)
    if (const actionRecord* p = log.getAction(r.gameid, r.hand, r.actioncounter - 1)) before = p->kind();
  // Rows without an amount carry no stacks: the latest earlier row of the hand that does tells them.
  std::optional<long long> chips1 = r.p1chips, chips2 = r.p2chips;
  for (int c = r.actioncounter - 1; c >= 1 && r.kind() == ActionKind::deal && !(chips1 && chips2); --c) {
    const actionRecord* p = log.getAction(r.gameid, r.hand, c);
    if (!p) break;
    if (!chips1) chips1 = p->p1chips;
    if (!chips2) chips2 = p->p2chips;
  }
  return endsMove(r, before, parsePot(r.pot).value_or(PotPairs{}), chips1.value_or(0), chips2.value_or(0));
}

Game::Game(GameServices services) : svc_(std::move(services)) {}

Link& Game::link() const { return svc_.link ? *svc_.link : contextLink(); }

Game::~Game() {
  *alive_ = false;
  if (Kvk_) unhookListeners();
}

Game::Made Game::create(GameServices services, std::vector<std::string> playersInSNG, int hand, int gameType,
                        int structure, long long bet, std::string tournamentID, std::optional<std::string> id,
                        std::string winner, std::string surrendered, std::optional<int> timedout) {
  const bool madeHere = !id.has_value();
  std::unique_ptr<Game> g(new Game(std::move(services)));
  playersInSNG.resize(2);
  g->playersInSNG = playersInSNG;
  g->players[0].name = playersInSNG[0];
  g->players[1].name = playersInSNG[1];
  g->name = "";
  g->id = id ? *id : g->svc_.frame->uniqueId();
  g->tournamentID = std::move(tournamentID);
  g->gameBet = bet;
  g->hand = hand;
  g->structure = structure;
  g->startingChips = g->svc_.store->startingChips(structure).value_or(0);
  g->position = g->getPosition(hand);
  g->p2Position = 3 - g->position;
  g->gameType = 1;  // the only game type; the argument is not used
  const std::string me = g->user();
  g->p2 = playersInSNG[0] == me ? playersInSNG[1] : playersInSNG[0];
  g->previouslyCreated = !madeHere;
  g->winner = std::move(winner);
  g->surrendered = std::move(surrendered);
  g->timedout = timedout.value_or(0);
  if (timedout.has_value() && g->winner == me) g->gameWon = true;
  if (madeHere) {
    Value players = Value::array({Value{{"name", playersInSNG[0]}}, Value{{"name", playersInSNG[1]}}});
    Value row{{"id", g->id},       {"tid", g->tournamentID}, {"bet", bet},    {"hand", hand},
              {"name", ""},        {"players", players},     {"gametype", 1}, {"structureid", structure},
              {"ended", 0},        {"winner", ""},           {"surrendered", ""},
              {"timedout", 0},     {"status", 0},            {"isnew", 0}};
    bool stored = g->svc_.store->insertGame(row);
    if (!stored) {
      // A table that exists only in memory would deal hands that no store
      // and no opponent ever sees: the caller gets none.
      g->console("Game row could not be stored: " + g->id);
      return {nullptr, g->id};
    }
    g->link().sendGameRow(g->id, row);
  }
  std::string gid = g->id;
  return {std::move(g), gid};
}

// ---------------------------------------------------------------- seats, pot

int Game::getPosition(int h) const {
  const bool first = !playersInSNG.empty() && playersInSNG[0] == user();
  const bool odd = h % 2 != 0;
  return first ? (odd ? 1 : 2) : (odd ? 2 : 1);
}

void Game::setPlayers(long long myChips, long long opponentChips) {
  position = getPosition(hand);
  p2Position = 3 - position;
  seat(position) = seatRecord{user(), myChips, "bottom", std::nullopt};
  seat(p2Position) = seatRecord{p2, opponentChips, "top", std::nullopt};
}

long long Game::callAmount() const {
  if (round < 1 || round > 4) return 0;
  const auto& r = inPot[round - 1];
  long long c = r[p2Position - 1] - r[position - 1];
  long long mine = seat(position).chips;
  return mine < c ? mine : c;
}

long long Game::verifyAmount(std::optional<long long> amount, int s) const {
  long long a = amount.value_or(bet);
  long long chips = seat(s).chips;
  return chips < a ? chips : a;
}

long long Game::getPot() const {
  long long t = 0;
  for (const auto& r : inPot) t += r[0] + r[1];
  return t;
}

long long Game::getInPotInHand(int s) const {
  long long t = 0;
  for (const auto& r : inPot) t += r[s - 1];
  return t;
}

// ---------------------------------------------------------------- moves

// Inside a move every effect outside the table (the view, the store's seen
// marks, the tourney manager, events) waits until the move's rows are
// committed; a refused move drops them and puts the table back.
void Game::effect(std::function<void()> fn) {
  if (moveDepth_ > 0) {
    deferred_.push_back(std::move(fn));
  } else {
    fn();
  }
}

void Game::onView(std::function<void(Kvk&)> fn) {
  effect([this, fn = std::move(fn)] {
    if (Kvk_) fn(*Kvk_);
  });
}

void Game::beginMove() {
  if (moveDepth_++ > 0) return;
  moveStart_ = static_cast<const GameData&>(*this);
  deferred_.clear();
  moveFailed_ = false;
  svc_.actions->beginMove();
}

bool Game::endMove() {
  if (--moveDepth_ > 0) return true;
  const bool ok = svc_.actions->endMove(!moveFailed_);
  std::vector<std::function<void()>> effects;
  effects.swap(deferred_);
  lastMoveRefused_ = !ok;
  if (!ok) {
    static_cast<GameData&>(*this) = moveStart_;
    console("Move refused, its rows were not stored: " + id);
    // The press hides the bar once it has been handled; offer the same
    // choice again after that.
    std::weak_ptr<bool> alive = alive_;
    svc_.frame->after(0, [this, alive] {
      if (!alive.expired()) setButtonStates();
    });
    return false;
  }
  std::weak_ptr<bool> alive = alive_;
  for (auto& fn : effects) {
    if (alive.expired()) return true;
    fn();
  }
  return true;
}

// ---------------------------------------------------------------- the user's operations

void Game::onRaise(bool isStack, std::optional<long long> amount) {
  if (!usersTurn()) return;
  if (!amount) {
    long long base = minimumRaise + callAmount();
    if (isStack) {
      if (Kvk_) Kvk_->enableChipButtons();
      bet = bet == 0 ? base : bet + bb;
    } else {
      bet = base;
    }
  } else {
    bet += *amount;
  }
  const long long mine = seat(position).chips;
  bool allIn = false;
  if (mine <= bet) {
    bet = mine;
    allIn = true;
  }
  const long long ca = callAmount();
  if (Kvk_) {
    if (ca > 0) {
      Kvk_->broadcastAction(false, allIn ? "All in?" : "Raise?", "bottom", "+ " + num(bet - ca), true,
                            num(ca) + " CALL");
    } else {
      Kvk_->broadcastAction(false, allIn ? "All in?" : "Bet?", "bottom", num(bet - ca), true, std::nullopt);
    }
    Kvk_->writeMyStack(mine - bet, true);
  }
  svc_.frame->playSound("poker", "bet");
}

void Game::showChips() {
  if (Kvk_) Kvk_->enableChipButtons();
  onRaise(false, std::nullopt);
}

void Game::cancelRaise() {
  if (bet > 0) {
    if (Kvk_) {
      Kvk_->writePot(getPot());
      Kvk_->writeMyStack(seat(position).chips, true);
    }
    bet = 0;
  }
}

void Game::onCheck() {
  if (!usersTurn() || !Kvk_ || !Kvk_->isEnabled(ViewButton::check)) return;
  Kvk_->disableAll();
  cancelRaise();
  onBet(0, ActionKind::check);
}

void Game::onCall() {
  if (!usersTurn() || !Kvk_ || !Kvk_->isEnabled(ViewButton::call)) return;
  Kvk_->disableAll();
  cancelRaise();
  onBet(callAmount(), ActionKind::call);
}

bool Game::onBet(std::optional<long long> amount, ActionKind kind) {
  if (Kvk_) Kvk_->broadcastActionHide();
  if (!usersTurn() || replayStopped_) return false;
  const bool write = !(kind == ActionKind::call && round >= 2 && round <= 4);
  const long long stake = verifyAmount(amount, position);
  const long long mine = seat(position).chips;
  const long long theirs = seat(p2Position).chips;
  // A bet raises by at least the minimum raise over the call; only the whole
  // stack may raise by less. A bet that raises nothing would re-open the
  // round without a raise.
  if (kind == ActionKind::bet) {
    const long long raise = stake - callAmount();
    if (raise <= 0 || (raise < minimumRaise && stake < mine)) return false;
  }
  beginMove();
  bet = 0;
  onView([](Kvk& k) { k.disableAll(); });
  int next = p2Position;
  if (position == 1 && round == 1 && kind != ActionKind::bet) next = position;
  const ActionKind prev = lastKind();
  addAction(position, kind, stake, next, write);
  const long long after = mine - stake;
  if (closesBettingRound(kind, position, round, prev, position == 1 ? after : theirs, position == 1 ? theirs : after)) startBettingRound(theirs == 0 || mine - stake == 0);
  readActions(true);
  play("onBet");
  return endMove();
}

void Game::onFold() {
  if (!usersTurn() || replayStopped_ || !Kvk_ || !Kvk_->isEnabled(ViewButton::fold)) return;
  beginMove();
  onView([](Kvk& k) { k.disableAll(); });
  addAction(position, ActionKind::fold, 0, 0, false);
  addAction(p2Position, ActionKind::win, getPot(), 0, false);
  addAction(0, ActionKind::handEnd, std::nullopt, 0, false);
  readActions(true);
  newHand();
  play("onFold");
  endMove();
}

void Game::setButtonStates() {
  if (!Kvk_) return;
  const bool tips = svc_.frame->tutorialEnabled() && svc_.tourney->tableInFocus() == id;
  auto frame = svc_.frame;
  if (tips) frame->after(1000, [frame] { frame->dispatch(Value{{"name", "tutorial"}, {"id", "gameView_animationOver"}}); });
  Kvk_->showReplayButton();
  Kvk_->hideFastForwardButton(true);
  if (!usersTurn() || round == 0 || round == 5) {
    Kvk_->disableAll();
    if (tips) {
      std::string shown = replaceAll(p2, "_random", text("random_substitute_name2"));
      frame->after(500, [frame, shown] {
        frame->dispatch(Value{{"name", "tutorial"}, {"id", "gameView_waitingForP2"}, {"params", {{"p2", shown}}}});
      });
    }
    return;
  }
  const auto& r = inPot[round - 1];
  const long long mineIn = r[position - 1], theirsIn = r[p2Position - 1];
  const long long myChips = seat(position).chips, theirChips = seat(p2Position).chips;
  auto set = [&](ViewButton b, bool on) { on ? Kvk_->enable(b) : Kvk_->disable(b); };
  set(ViewButton::check, mineIn == theirsIn || (theirsIn < mineIn && theirChips == 0));
  set(ViewButton::call, theirsIn > mineIn);
  set(ViewButton::fold, myChips > 0);
  set(ViewButton::bet, myChips > 0 && theirChips > 0 && callAmount() < myChips);
}

// ---------------------------------------------------------------- hand flow

void Game::startBettingRound(bool allIn) {
  round += 1;
  if (round == 1) {
    auto blinds = svc_.blinds ? svc_.blinds->getBlinds(structure, hand) : std::nullopt;
    if (!blinds) {
      // A structure without blind levels cannot be dealt; the move is refused.
      console("No blinds for structure " + std::to_string(structure));
      round -= 1;
      moveFailed_ = true;
      return;
    }
    actionCounter = 0;
    cardsByCode = svc_.cards->newDeal();
    long long mine = startingChips, theirs = startingChips;
    if (hand > 1) {
      mine = seat(position).chips;
      theirs = seat(p2Position).chips;
    }
    setPlayers(mine, theirs);
    addAction(2, ActionKind::deal, std::nullopt, 0, false);
    const long long sbAmount = verifyAmount(blinds->first, 2);
    const long long bbAmount = verifyAmount(blinds->second, 1);
    addAction(2, ActionKind::sb, sbAmount, 0, false);
    seat(2).chips -= sbAmount;
    addAction(1, ActionKind::bb, bbAmount, 2, true);
    readActions(true);
    if (seat(2).chips == 0 || (seat(1).chips == 0 && bbAmount <= sbAmount)) startBettingRound(true);
    return;
  }
  if (round <= 4) {
    addAction(2, ActionKind::deal, std::nullopt, 1, true);
    if (allIn) {
      if (round < 4) {
        startBettingRound(true);
      } else {
        startBettingRound();
      }
    }
    return;
  }
  // Showdown: bring every row of the hand onto the table first; the rows that
  // settle it then carry round 4 again.
  readActions(true);
  const int w = cards ? cards->winner : 0;
  bool decided = false;
  if (w != 0) {
    const int l = 3 - w;
    const long long pot = getPot();
    long long payout = pot;
    const long long cover = 2 * seat(w).chipsStartOfHand.value_or(0);
    if (cover < pot) {
      payout = cover;
      addAction(l, ActionKind::returned, pot - payout, 0, false);
      readActions(true);
    }
    addAction(w, ActionKind::win, payout, 0, false);
    decided = seat(l).chips == 0 && payout == pot;
    if (decided) decideTable(w);
  } else {
    addAction(1, ActionKind::win, getInPotInHand(1), 0, false);
    readActions(true);
    addAction(2, ActionKind::win, getInPotInHand(2), 0, false);
  }
  addAction(0, ActionKind::handEnd, std::nullopt, 0, false);
  if (decided) addAction(w, ActionKind::gameWin, std::nullopt, 0, true);
  readActions(true);
  if (!decided) newHand();
}

void Game::decideTable(int winnerSeat) {
  const std::string name = seat(winnerSeat).name;
  winner = name;
  effect([this, name] {
    svc_.tourney->setEndGame(id, name);
    std::optional<std::string> tourneyWinner =
svc_.tourney->checkTourneyWinner(tournamentID);
    if (!tourneyWinner) return;
    svc_.tourney->setTourneyEnd(tournamentID, *tourneyWinner);
    Value info = svc_.tourney->tourneyInfo(tournamentID);
    const bool random = info.value("isRandom", false);
    svc_.frame->analyticsEvent("Tournament", "Ending", std::string("Is random ") + (random ? "true" : "false"),
                               platform::getInt(info, "number"),
                               Value{{"cd6", gameType},
                                     {"cd3", gameBet},
                                     {"cd4", structure},
                                     {"cd5", platform::getInt(info, "gameCount")}});
  });
}

void Game::newHand() {
  bet = 0;
  hand += 1;
  inPot = PotPairs{};
  round = 0;
  startBettingRound();
  readActions(true);
}

void Game::showCards(const std::vector<int>& seats, bool skip) {
  if (!cardsByCode || !cards) return;
  for (int s : seats) {
    const auto& codes = (*cardsByCode)[s - 1];
    std::string line = s == position ? "You show " + codes[0] + " " + codes[1] : seat(s).name + " shows...";
    std::string side = seat(s).screenPosition;
    CardKeys keys = cards->hole[s - 1];
    onView([line, skip, side, keys](Kvk& k) {
      k.broadcast(line, true, skip);
      k.showCards(side, keys);
    });
  }
}

// ---------------------------------------------------------------- action rows

void Game::addAction(int s, ActionKind kind, std::optional<long long> amount, int nextSeat, bool write) {
  actionRecord r;
  const bool firstDeal = kind == ActionKind::deal && round == 1;
  const bool payout = kind == ActionKind::win || kind == ActionKind::returned;
  if (firstDeal) {
    r.p1chips = seat(1).chips;
    r.p2chips = seat(2).chips;
  } else if (amount && (s == 1 || s == 2)) {
    const long long actor = seat(s).chips + (payout ? *amount : -*amount);
    const long long other = seat(3 - s).chips;
    r.p1chips = s == 1 ? actor : other;
    r.p2chips = s == 1 ? other : actor;
  }
  if (amount && !payout && (s == 1 || s == 2) && round >= 1 && round <= 4) inPot[round - 1][s - 1] += *amount;
  actionCounter += 1;
  if (firstDeal && cardsByCode) {
    r.cards = svc_.cards->enCrypt(dealJson(*cardsByCode));
    if (dealMemo_.size() > 64) dealMemo_.clear();
    dealMemo_[r.cards] = *cardsByCode;
  }
  r.pot = potText(inPot);
  r.id = ActionsModule::createActionID(id, hand, actionCounter);
  r.hand = hand;
  r.gameid = id;
  r.tid = tournamentID;
  r.actioncounter = actionCounter;
  r.position = s;
  r.action = actionKindName(kind);
  r.amount = amount;
  r.round = round;
  r.nextturn = nextSeat;
  r.status = 0;
  r.isnew = 1;
  r.k = svc_.cards->actionRowKey({tournamentID, id, nextSeat, amount, r.p1chips, r.p2chips, r.cards, r.pot});
  r.stime = svc_.frame->serverTime();
  Value message = r.toMessage();
  if (nextSeat == p2Position && p2 != "_random") {
    const std::string me = user();
    message["notify"] = Value{{"to", p2}, {"noteType", "turn_" + me},
                              {"msg", text("notifications_your_turn", {me})}};
  }
  actionPacket packet{std::move(message), {playersInSNG[0], playersInSNG[1]}};
  svc_.actions->insertAction(true, write, std::move(packet), std::move(r));
}

}  // namespace vantor
