// The view binding (listeners, readying and playing a table on its view)
// and the replay of stored and received rows onto the table's state and its
// view: keys checked, deals deciphered once, each row's steps queued.

#include "modules/game/Game.h"

#include "config.h"
#include "modules/Cryption.h"

#include <algorithm>

#include "modules/game/GameRows.h"

namespace vantor {

using platform::Value;
using namespace gamedetail;

// ---------------------------------------------------------------- replay

std::string Game::text(const std::string& key, const std::vector<std::string>& args) const {
  return svc_.frame->text(key, args);
}

void Game::hookListeners() {
  unhookListeners();
  if (!Kvk_) return;
  std::weak_ptr<bool> alive = alive_;
  auto add = [&](ViewWidget w, const char* name, std::function<bool(const Value&)> fn) {
    listeners_.push_back(Kvk_->addListener(w, name, [alive, fn](const Value& e) {
      if (alive.expired()) return false;
      return fn(e);
    }));
  };
  add(ViewWidget::call, "userCalled", [this](const Value&) { onCall(); return false; });
  add(ViewWidget::check, "userChecked", [this](const Value&) { onCheck(); return false; });
  add(ViewWidget::bet, "userRaised", [this](const Value& e) {
    onRaise(e.is_object() && e.value("isStack", false), std::nullopt);
    return true;
  });
  add(ViewWidget::bet, "userBet", [this](const Value&) { onBet(std::nullopt); return true; });
  add(ViewWidget::bet, "userShowChips", [this](const Value&) { showChips(); return true; });
  add(ViewWidget::fold, "userFolded", [this](const Value&) { onFold(); return false; });
  add(ViewWidget::chipRow, "userChiped", [this](const Value& e) {
    onRaise(false, platform::getInt(e, "amount"));
    return true;
  });
  add(ViewWidget::chipRow, "userClosedChips", [this](const Value&) { cancelRaise(); return true; });
}

void Game::unhookListeners() {
  if (Kvk_)
    for (int h : listeners_) Kvk_->removeListener(h);
  listeners_.clear();
}

bool Game::removeGameFromKvk() {
  unhookListeners();
  Kvk_ = nullptr;
  return true;
}

void Game::updateRandomPlayerName(const std::string& newName) {
  p2 = newName;
  for (auto& s : players)
    if (s.name == "_random") s.name = newName;
  for (auto& n : playersInSNG)
    if (n == "_random") n = newName;
}

void Game::readyGame(int h, Kvk* view, bool rep, bool skip) {
  skipAhead = skip;
  const int fromHand = h > 0 ? h : 1;
  actionPosition = {fromHand, 1};
  if (view) Kvk_ = view;
  if (Kvk_) Kvk_->setVignetteAlpha(0);
  replaying = rep;
  if (!rep && Kvk_) {
    Kvk_->setGame(tournamentID, id, svc_.tourney->gameName(gameType, structure, true), gameBet);
    hookListeners();
    Kvk_->resetPot(2 * startingChips);
  }
  int seen = 0;
  if (previouslyCreated) {
    if (Kvk_) Kvk_->setP2Name(p2);
    seen = readActions().first;
  } else {
    beginMove();
    startBettingRound();
    previouslyCreated = true;
    endMove();
    if (Kvk_) Kvk_->setP2Name(p2);
  }
  std::optional<long long> mine = seat(position).chipsStartOfHand;
  std::optional<long long> theirs = seat(p2Position).chipsStartOfHand;
  if (skipAhead && seen > 0) {
    if (knownChipCount) mine = knownChipCount;
    if (knownChipCountP2) theirs = knownChipCountP2;
    if (Kvk_) Kvk_->updatePotAmount(knownPot.value_or(0), 2 * startingChips, false, true);
  } else if (replaying) {
    if (const actionRecord* first = svc_.actions->getAction(id, fromHand, 1)) {
      const int mySeat = getPosition(fromHand);
      mine = mySeat == 1 ? first->p1chips : first->p2chips;
      theirs = mySeat == 1 ? first->p2chips : first->p1chips;
    }
  }
  if (Kvk_) Kvk_->displayStacks(2 * startingChips, mine.value_or(startingChips), theirs.value_or(startingChips));
  skipAhead = false;
}

void Game::play(const std::string& label) {
  std::weak_ptr<bool> alive = alive_;
  effect([this, alive, label] {
    if (!Kvk_) {
      console("play without a view: " + label);
      return;
    }
    Kvk_->startSequence([this, alive] {
      if (alive.expired()) return;
      setButtonStates();
      if (Kvk_ && Kvk_->vignetteAlpha() > 0) Kvk_->fadeVignette(0, 300);
    });
  });
}

std::pair<int, int> Game::readActions(bool, std::optional<int>) {
  int seen = 0, fresh = 0;
  bool ffShown = false;
  onView([](Kvk& k) { k.pause(100, false, "readActions"); });
  ActionsModule& log = *svc_.actions;
  while (true) {
    const actionRecord* row = log.getAction(id, actionPosition.hand, actionPosition.count);
    if (!row && lastKind() == ActionKind::handEnd && lastCount) row = log.getAction(id, actionPosition.hand - 1, *lastCount);
    if (!row) break;
    const actionRecord* after = log.getAction(id, row->hand, row->actioncounter + 1);
    const ActionKind nextKind = after ? after->kind() : ActionKind::unknown;
    if (!applyRow(*row, nextKind, seen, fresh, ffShown)) break;
  }
  if (usersTurn()) {
    onView([gid = id](Kvk& k) { k.setMyTurn(true, gid); });
  } else if (nextTurn == position || nextTurn == p2Position) {
    // A row naming the user's seat while the rest of the opponent's move is
    // still on its way: it is still the opponent's move.
    onView([gid = id](Kvk& k) { k.setMyTurn(false, gid); });
  }
  if (lastKind() == ActionKind::gameWin || timedout == 1 || surrendered.size() > 1) {
    onView([gid = id](Kvk& k) { k.setMyTurn(true, gid); });
    if (!lastActionIsNew || timedout == 1) {
      gameOverKnown = true;
      const bool won = gameWon.value_or(false), out = timedout == 1, rep = replaying;
      onView([won, out, rep](Kvk& k) {
        k.showGameOver(won, out);
        k.setSpeedModifier(0);
        if (!rep) k.disableEndGameAssets();
      });
      play("gameOver");
    }
  }
  return {seen, fresh};
}

bool Game::applyRow(const actionRecord& rowRef, ActionKind nextKind, int& seen, int& fresh, bool& ffShown) {
  const actionRecord r = rowRef;
  const std::string expected =
      svc_.cards->actionRowKey({tournamentID, id, r.nextturn, r.amount, r.p1chips, r.p2chips, r.cards, r.pot});
  if (expected != r.k) {
    replayStopped_ = true;
    if (!badKeyReported_) {
      badKeyReported_ = true;
      svc_.frame->analyticsError("Action modified");
      std::string dump = platform::compactJson(r.toValue());
      link().send(Value{{"_name", "logError"}, {"txt", "Action modified " + tournamentID + " " + dump},
                        {"tid", tournamentID}},
                  std::nullopt);
    }
    return false;
  }
  const bool firstDeal = r.kind() == ActionKind::deal && r.round == 1;
  std::optional<DealCodes> deal;
  if (firstDeal) {
    auto known = dealMemo_.find(r.cards);
    if (known != dealMemo_.end()) {
      deal = known->second;
    } else {
      deal = dealFromJson(svc_.cards->deCrypt(r.cards));
      if (deal) {
        if (dealMemo_.size() > 64) dealMemo_.clear();
        dealMemo_[r.cards] = *deal;
      }
    }
    if (!deal) {
      // A deal that passes its key but does not decipher cannot be shown.
      replayStopped_ = true;
      console("Deal could not be read: " + r.id);
      svc_.frame->analyticsError("Deal unreadable");
      return false;
    }
  }
  actionPosition = {r.hand, r.actioncounter + 1};
  hand = r.hand;
  inPot = parsePot(r.pot).value_or(PotPairs{});
  const bool isNew = r.isnew == 1;
  if (isNew) {
    ++fresh;
    onView([](Kvk& k) { k.addSpeedModifier(_playbackSpeed, true); });
    if (ffShown) {
      onView([](Kvk& k) { k.hideFastForwardButton(false); });
      ffShown = false;
    }
  } else {
    ++seen;
    if (!ffShown) {
      onView([](Kvk& k) { k.showFastForwardButton(); });
      ffShown = true;
    }
    onView([](Kvk& k) { k.setSpeedModifier(_replayPlaybackSpeed); });
  }
  if (firstDeal) {
    takenFromPot = 0;
    const int mySeat = getPosition(r.hand);
    const long long p1 = r.p1chips.value_or(0), p2c = r.p2chips.value_or(0);
    setPlayers(mySeat == 1 ? p1 : p2c, mySeat == 1 ? p2c : p1);
    seat(1).chipsStartOfHand = p1;
    seat(2).chipsStartOfHand = p2c;
    auto blinds = svc_.blinds ? svc_.blinds->getBlinds(structure, r.hand) : std::nullopt;
    sb = blinds ? blinds->first : 0;
    bb = blinds ? blinds->second : 0;
    effect([this, h = r.hand] {
      svc_.store->updateGameHand(id, h);
    });
    cardsByCode = deal;
    cards = svc_.cards->rateDeal(*deal);
    if (cards && cards->refused) {
      // A deal that is not nine different cards has no true winner: the
      // table stops here rather than settle a hand nobody could have dealt.
      replayStopped_ = true;
      console("Deal refused: " + r.id);
      svc_.frame->analyticsError("Deal refused");
      return false;
    }
  }
  if (r.p1chips) {
    seat(1).chips = *r.p1chips;
    if (position == 1 && !isNew) {
      knownChipCount = *r.p1chips;
      if (r.p2chips) knownChipCountP2 = *r.p2chips;
    }
  }
  if (r.p2chips) {
    seat(2).chips = *r.p2chips;
    if (position == 2 && !isNew) {
      knownChipCount = *r.p2chips;
      if (r.p1chips) knownChipCountP2 = *r.p1chips;
    }
  }
  round = r.round;
  hand = r.hand;
  actionCounter = r.actioncounter;
  const bool skip = shouldSkipAhead(r.isnew);
  onView([isNew](Kvk& k) { k.setIsNew(isNew); });
  queueRowSteps(r, nextKind, skip);
  updateMinimumRaise(r);
  if (isBlindOrBet(r.kind()) || (r.kind() == ActionKind::check && r.position == 2 && r.round == 4)) applyCardShowing(r, skip);
  if (r.kind() == ActionKind::gameWin) {
    winner = seat(r.position).name;
    gameWon = r.position == position;
    const bool won = *gameWon;
    const int h = hand;
    onView([won, h, isNew](Kvk& k) { k.gameEnd(won, h, isNew); });
    if (isNew) {
      effect([this] {
        std::optional<std::string> tw =
            svc_.tourney->checkTourneyWinner(tournamentID);
        if (tw && Kvk_) {
          Kvk_->pause(5000, false, "tourneyEnd");
          Kvk_->tourneyEnd(*tw, p2);
        }
      });
    }
  }
  lastRowEndsMove = endsMove(r, lastKind(), inPot, seat(1).chips, seat(2).chips);
  lastAction = r.action;
  lastActionIsNew = isNew;
  nextTurn = r.nextturn;
  if (!isNew) knownPot = getPot();
  if (r.kind() == ActionKind::handEnd && nextKind == ActionKind::unknown) {
    lastCount = actionPosition.count;
    actionPosition = {hand + 1, 1};
  }
  if (isNew) {
    // A new row becomes seen when its steps have played on the view, so a
    // move the player never watched (the table left, reset or replaced
    // first) is shown as new the next time.
    std::weak_ptr<bool> alive = alive_;
    onView([this, alive, h = r.hand, c = r.actioncounter](Kvk& k) {
      k.whenPlayed([this, alive, h, c] {
        if (!alive.expired()) svc_.actions->markActionAsNotNew(id, h, c);
      });
    });
  }
  return true;
}

void Game::updateMinimumRaise(const actionRecord& r) {
  if (r.kind() == ActionKind::deal) {
    bet = 0;
    minimumRaise = bb;
  } else if (r.kind() == ActionKind::sb || r.kind() == ActionKind::bb || r.kind() == ActionKind::call) {
    minimumRaise = bb;
  } else if (r.kind() == ActionKind::bet) {
    minimumRaise = callAmount();
  } else {
    return;
  }
  if (minimumRaise == 0) minimumRaise = bb;
}

void Game::applyCardShowing(const actionRecord& r, bool skip) {
  const int w = cards ? cards->winner : -1;
  if (r.kind() == ActionKind::check) {
    std::vector<int> seats{1};
    if (w == 2 || w == 0) seats.push_back(2);
    showCards(seats, skip);
    return;
  }
  const int a = r.position, o = 3 - a;
  if (a != 1 && a != 2) return;
  const long long actorChips = (a == 1 ? r.p1chips : r.p2chips).value_or(-1);
  const long long otherChips = (o == 1 ? r.p1chips : r.p2chips).value_or(-1);
  if (otherChips == 0) {
    showCards({o, a}, skip);
  } else if (actorChips == 0 && r.kind() == ActionKind::call) {
    showCards({o, a}, skip);
  } else if (actorChips == 0 && r.kind() == ActionKind::bb && seat(a).chipsStartOfHand.value_or(0) <= sb) {
    showCards({o, a}, skip);
  } else if (r.kind() == ActionKind::call && r.round == 4) {
    std::vector<int> seats{o};
    if (w == a || w == 0) seats.push_back(a);
    showCards(seats, skip);
  }
}

void Game::queueRowSteps(const actionRecord& r, ActionKind nextKind, bool skip) {
  const int s = r.position;
  const bool mine = s == position;
  const std::string nm = (s == 1 || s == 2) ? seat(s).name : "";
  const std::string side = (s == 1 || s == 2) ? seat(s).screenPosition : "";
  const std::string amt = r.amount ? num(*r.amount) : "";
  const long long maxPot = 2 * startingChips;
  const long long seatChips = (s == 1 || s == 2) ? seat(s).chips : 0;
  auto stack = [&] { onView([side, seatChips, skip](Kvk& k) { k.updatePlayerChipCount(side, seatChips, skip); }); };
  auto pot = [&](long long value) {
    onView([value, maxPot, skip](Kvk& k) { k.updatePotAmount(value, maxPot, skip, false); });
  };
  auto caption = [&](const std::string& c, const std::string& amount) {
    onView([c, side, amount, skip](Kvk& k) { k.broadcastAction(skip, c, side, amount, false, std::nullopt); });
  };
  auto line = [&](const std::string& t, bool pauseAfter) {
    onView([t, pauseAfter, skip](Kvk& k) { k.broadcast(t, pauseAfter, skip); });
  };
  auto pause = [&](int ms, const std::string& label) {
    onView([ms, skip, label](Kvk& k) { k.pause(ms, skip, label); });
  };
  const ActionKind kind = r.kind();
  if (kind == ActionKind::deal && r.round == 1) {
    const std::string dealerSide = seat(2).screenPosition;
    CardKeys myCards = cards ? cards->hole[position - 1] : CardKeys{};
    CardKeys theirCards = cards ? cards->hole[p2Position - 1] : CardKeys{};
    CardKeys board = cards ? cards->board : CardKeys{};
    if (lastKind() == ActionKind::handEnd) onView([dealerSide](Kvk& k) { k.gatherCards(dealerSide); });
    onView([](Kvk& k) { k.handStart(); });
    caption(text("actionText_dealing"), "");
    line(text("game_text_hand_number", {num(r.hand)}) + " " +
             (position == 2 ? text("game_text_you_deal") : text("game_text_p2_deal", {seat(2).name})),
         false);
    onView([dealerSide](Kvk& k) { k.moveDealerButton(dealerSide); });
    pause(500, "dealerButton");
    const long long sbNow = sb, bbNow = bb;
    onView([sbNow, bbNow](Kvk& k) { k.updateBlinds(sbNow, bbNow); });
    onView([=](Kvk& k) { k.deal(dealerSide, myCards, theirCards, board, skip); });
    if (r.isnew != 1) {
      knownCards = myCards;
      effect([this, myCards] {
        svc_.frame->dispatch(Value{{"name", "event_knownCards"},
                                   {"id", "reconnect"},
                                   {"cards", myCards},
                                   {"tableNo", Kvk_ ? Kvk_->tableNo() : 0}});
      });
    }
  } else if (kind == ActionKind::deal) {
    static const char* streets[] = {"", "", "flop", "turn", "river"};
    const int rr = std::clamp(r.round, 2, 4);
    const std::string street = streets[rr];
    if (rr > 2 && lastKind() == ActionKind::deal) pause(1500, "street");
    caption(text("actionText_dealing_" + street), "");
    line(text("game_text_showing_" + street), false);
    onView([side, street, skip](Kvk& k) { k.dealCommunityCards(side, street, skip); });
  } else if (kind == ActionKind::sb) {
    onView([](Kvk& k) { k.showPot(false); });
    pause(500, "showPot");
    stack();
    pot(getPot());
    caption(text("actionText_sb"), amt);
    line((mine ? "You post" : nm + " posts") + " small blind " + amt, true);
  } else if (kind == ActionKind::bb) {
    stack();
    pot(getPot());
    caption(text("actionText_bb"), amt);
    std::string t = (mine ? "You post" : nm + " posts") + " big blind " + amt;
    const long long ca = callAmount();
    if (ca > 0) t += ". " + text("game_text_call_amount", {num(ca)});
    line(t, true);
  } else if (kind == ActionKind::call) {
    stack();
    pot(getPot());
    caption("Call", amt);
    line((mine ? "You call " : nm + " calls ") + amt, true);
  } else if (kind == ActionKind::bet) {
    stack();
    pot(getPot());
    const bool raise = lastKind() == ActionKind::bet || lastKind() == ActionKind::bb;
    if (!(mine && r.isnew == 1)) caption(raise ? "Raise" : "Bet", amt);
    if (raise) {
      const auto& ri = inPot[std::clamp(r.round, 1, 4) - 1];
      std::string t = (mine ? "You raise to " : nm + " raises to ") + num(std::max(ri[0], ri[1]));
      if (r.nextturn == position) t += ". " + num(callAmount()) + " to call";
      line(t, true);
    } else {
      line((mine ? "You bet " : nm + " bets ") + amt, true);
    }
  } else if (kind == ActionKind::check) {
    caption("Check", "");
    line(mine ? "You check" : nm + " checks", true);
    onView([side](Kvk& k) { k.check(side); });
  } else if (kind == ActionKind::fold) {
    caption("Fold", "");
    line(mine ? "You fold" : nm + " folds", true);
    onView([side](Kvk& k) { k.fold(side); });
  } else if (kind == ActionKind::returned) {
    takenFromPot += r.amount.value_or(0);
    pot(getPot() - takenFromPot);
    stack();
    line((mine ? "You are returned " : nm + " is returned ") + amt, false);
    caption("Returned", amt);
    pause(1000, "returned");
    onView([side](Kvk& k) { k.returned(side); });
  } else if (kind == ActionKind::win) {
    takenFromPot += r.amount.value_or(0);
    if (lastKind() == ActionKind::win) pause(3000, "split");
    pot(getPot() - takenFromPot);
    stack();
    caption("Win", amt);
    const bool showdown = r.round == 4 && lastKind() != ActionKind::fold;
    const std::string other = (s == 1 || s == 2) ? seat(3 - s).screenPosition : "";
    CardKeys winFinal = cards && (s == 1 || s == 2) ? cards->finals[s - 1] : CardKeys{};
    CardKeys myFinal = cards ? cards->finals[position - 1] : CardKeys{};
    const int isnew = r.isnew, rnd = r.round;
    onView([=](Kvk& k) { k.win(side, other, winFinal, showdown, isnew, rnd, myFinal); });
    std::string t = mine ? "You win " + amt : nm + " wins " + amt;
    if (showdown && cards && (s == 1 || s == 2)) t += " with " + Cryption::lowerAscii(cards->names[s - 1]);
    line(t, false);
  } else if (kind == ActionKind::handEnd) {
    pause(1000, "handEnd");
    onView([](Kvk& k) { k.hidePot(); });
    if (nextKind != ActionKind::gameWin) pause(3000, "nextHand");
  }
}

}  // namespace vantor
