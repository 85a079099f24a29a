#pragma once
// Two devices playing one table through a relay that hands each device's
// action messages to the other, as the server does.
#include <gtest/gtest.h>

#include <optional>

#include "engine_fakes.h"

namespace enginetest {

inline std::string opt(const std::optional<long long>& v) { return v ? std::to_string(*v) : "-"; }

// "hand.counter kind seat amount p1/p2 next round"
inline std::string fmt(const actionRecord& r) {
  return std::to_string(r.hand) + "." + std::to_string(r.actioncounter) + " " + r.action + " s" +
         std::to_string(r.position) + " " + opt(r.amount) + " " + opt(r.p1chips) + "/" + opt(r.p2chips) + " n" +
         std::to_string(r.nextturn) + " r" + std::to_string(r.round);
}

struct Table {
  ScriptedDealer dealer;
  std::vector<blindLevel> levels;
  Device amy, bob;  // amy is challenged (listed first), bob made the tourney and deals hand 1
  size_t fromBob = 0, fromAmy = 0;

  explicit Table(std::vector<blindLevel> lv = {{10, 20, 1}}, long long startingChips = 1000,
                 ManualTimers* timers = nullptr, bool realModules = false)
      : levels(lv),
        amy("amy", &dealer, lv, startingChips, timers),
        bob("bob", &dealer, lv, startingChips, timers) {
    amy.real = bob.real = realModules;
  }

  void start() {
    auto made = Game::create(bob.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1");
    ASSERT_TRUE(made.game);
    bob.game = std::move(made.game);
    amy.game = Game::create(amy.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", made.id).game;
    amy.game->readyGame(1, &amy.view, false, true);
    bob.game->readyGame(1, &bob.view, false, true);
    // The table screen plays a table when it comes into view.
    amy.game->play();
    bob.game->play();
    relay();
  }

  // Hands each device's new action messages to the other until both are quiet.
  void relay() {
    do {
      amy.pump();
      bob.pump();
    } while (deliver(bob, amy, fromBob) | deliver(amy, bob, fromAmy));
  }
  // The next action message from one device handed alone to the other,
  // which stores it and replays it at once, as it does when the rows of a
  // move arrive a few ms apart; none when nothing is waiting.
  std::optional<actionRecord> deliverOne(Device& from) {
    Device& to = &from == &bob ? amy : bob;
    size_t& cursor = &from == &bob ? fromBob : fromAmy;
    auto r = storeNext(from, to, cursor);
    if (r) replay(to);
    return r;
  }
  static bool deliver(Device& from, Device& to, size_t& cursor) {
    bool any = false;
    while (storeNext(from, to, cursor)) any = true;
    if (any) replay(to);
    return any;
  }
  // The next action message `from` sent, stored on `to` as a received row.
  static std::optional<actionRecord> storeNext(Device& from, Device& to, size_t& cursor) {
    while (cursor < from.sent.size()) {
      Value m = from.sent[cursor++].first;
      if (platform::getString(m, "_name") != "action") continue;
      actionRecord r = actionRecord::fromMessage(m);
      r.status = 2;
      r.isnew = 1;
      to.actions.insertAction(true, true, std::nullopt, r);
      return r;
    }
    return std::nullopt;
  }
  static void replay(Device& to) {
    if (!to.game) return;
    to.game->readActions(true);
    to.game->play();
  }

  Device& dev(const std::string& who) { return who == "amy" ? amy : bob; }

  // A move through the view: "check", "call", "fold" or "bet N" (N chips
  // staked by this action). Returns whether the view took the press.
  bool act(const std::string& who, const std::string& move) {
    const bool ok = press(who, move);
    relay();
    return ok;
  }
  // The same press, with its rows left with the sender.
  bool press(const std::string& who, const std::string& move) {
    Device& d = dev(who);
    bool ok = true;
    if (move == "check") {
      ok = d.view.press(ViewButton::check);
    } else if (move == "call") {
      ok = d.view.press(ViewButton::call);
    } else if (move == "fold") {
      ok = d.view.press(ViewButton::fold);
    } else if (move.rfind("bet ", 0) == 0) {
      ok = d.view.press(ViewButton::bet);
      d.view.closeChips();
      d.view.chip(std::stoll(move.substr(4)));
      d.view.tapPot();
    }
    return ok;
  }

  // Rows of one hand as bob's store holds them.
  std::vector<std::string> handRows(int hand, Device* d = nullptr) {
    std::vector<std::string> out;
    for (auto& r : (d ? *d : bob).rows())
      if (r.hand == hand) out.push_back(fmt(r));
    return out;
  }
};

}  // namespace enginetest
