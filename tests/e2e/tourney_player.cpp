#include "e2e/tourney_player.h"

#include <algorithm>
#include <set>

#include "config.h"
#include "modules/Bank.h"
#include "modules/Com.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/Time.h"
#include "modules/game/MyTurn.h"
#include "modules/game/TimeOut.h"
#include "modules/user/User.h"
#include "platform/runtime.h"

namespace tourneye2e {

using namespace vantor;
using enginetest::RecordingView;
using platform::getInt;
using platform::getString;

Player::Player(linke2e::Device& d, unsigned seed, long long turnLimit) : device(d), seed_(seed) {
  _l.load("strings");
  // Popups are recorded by their catalogue keys.
  vantor::test::echoCatalogue(_l);
  _debug.clear();
  if (turnLimit > 0) _debug.set("turnLimit", turnLimit);
  applyConfiguration(_debug, "localhost");
  // The device's run is fresh (linke2e::Device); the account is the stored one.
  _user.setUser();
  Bank.load();
  _gm.installDefaults();
  auto screens = std::make_shared<vantor::test::RecordingPopupQueue>();
  screens->onShow = [this](const PopupOptions& p) { popups.push_back(vantor::test::keyedPopup(p)); };
  installPopupQueue(screens);
  // As the lobby does: the turn tracker and the records follow each sync.
  platform::addEventListener("syncComplete", [](platform::Event&) {
    MyTurn.syncComplete();
    _gm.refreshTournamentsFromDb();
  });
  TimeOut.load();
  _gm.addGames();
  _gm.refreshTournamentsFromDb();
}

bool Player::signUp(const std::string& name, const std::string& password) {
  Com.setChannel(_user.uiid);
  if (!device.pumpUntil([] { return Com.isConnected(); })) return false;
  _user.makeUser(name, password, std::string(""));
  const size_t before = device.named("connected").size();
  return device.pumpUntil([&] { return _user.isLoggedIn() && device.named("connected").size() > before; });
}

bool Player::logIn() {
  if (!_user.isLoggedIn()) return false;
  const size_t syncs = device.named("syncComplete").size();
  Com.setChannel(_user.name);
  return device.pumpUntil([&] { return device.named("syncComplete").size() > syncs; });
}

bool Player::logInAgain() {
  const size_t syncs = device.named("syncComplete").size();
  TimeOut.lastCheck = 0;
  Com.disconnect();
  Com.connect();
  return device.pumpUntil([&] { return device.named("syncComplete").size() > syncs; });
}

unsigned Player::next() {
  seed_ = seed_ * 1103515245u + 12345u;
  return (seed_ >> 8) & 0xffff;
}

bool Player::move(Game& g, RecordingView& v) {
  auto on = [&](ViewButton b) { return v.enabled[b]; };
  if (!(on(ViewButton::check) || on(ViewButton::call) || on(ViewButton::bet) || on(ViewButton::fold))) return false;
  const unsigned r = next() % 10;
  if (on(ViewButton::fold) && on(ViewButton::call) && r < 2) {
    v.press(ViewButton::fold);
  } else if (on(ViewButton::bet) && r < 4) {
    // All in: the chip row adds more than any stack holds.
    v.press(ViewButton::bet);
    v.closeChips();
    v.chip(100000000);
    v.tapPot();
  } else if (on(ViewButton::bet) && r < 6) {
    v.press(ViewButton::bet);  // the minimum raise
    v.tapPot();
  } else if (on(ViewButton::check)) {
    v.press(ViewButton::check);
  } else if (on(ViewButton::call)) {
    v.press(ViewButton::call);
  } else {
    v.press(ViewButton::fold);
  }
  ++presses_;
  return true;
}

int Player::step(const std::string& tid) {
  const int before = presses_;
  std::vector<std::string> ids = _gm.getTournamentGameIDs(tid);
  if (ids.empty()) {
    for (auto& [gid, g] : _gm.games)
      if (g->tournamentID == tid) ids.push_back(gid);
  }
  std::sort(ids.begin(), ids.end());
  int table = 0;
  for (const auto& gid : ids) {
    ++table;
    Game* g = _gm.game(gid);
    if (!g) continue;
    auto& view = views_[gid];
    if (!view) {
      view = std::make_unique<RecordingView>();
      view->keep = false;
      view->table = table;
      // As the table screen does: from the first action of the stored hand.
      g->readyGame(g->hand > 0 ? g->hand : 1, view.get(), false, false);
      g->play();
    } else {
      auto [seen, fresh] = g->readActions(true);
      if (seen + fresh > 0) g->play();
    }
    // The buttons come up only once the opponent's whole move is here: the
    // player answers at once.
    if (g->winner.empty()) move(*g, *view);
  }
  return presses_ - before;
}

bool Player::playUntil(const std::string& tid, const std::function<bool()>& done, int ms) {
  return device.pumpUntil(
      [&] {
        step(tid);
        return done();
      },
      ms);
}

bool Player::press(const std::string& title, const std::string& label) {
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if (it->title != title) continue;
    for (auto& b : it->buttons)
      if (b.label == label) {
        auto fn = b.func;
        if (fn) fn();
        return true;
      }
  }
  return false;
}

bool Player::hasPopup(const std::string& title) const {
  for (const auto& p : popups)
    if (p.title == title) return true;
  return false;
}

bool Player::allDelivered() { return Db.getUndelivered().empty(); }

Value Player::outcome(const std::string& tid) {
  Value out{{"tid", tid}};
  auto row = Db.getTournamentRow(tid);
  if (row) {
    for (const char* f : {"winner", "ended", "timedout", "surrendered", "accepted", "playable", "players"})
      out[f] = (*row)[f];
  }
  Value tables = Value::object();
  for (const auto& gid : Db.getGameIDsFromTournament(tid)) {
    auto g = Db.getGameRow(gid);
    tables[gid] = g ? (*g)["winner"] : Value();
  }
  out["tables"] = tables;
  out["balance"] = Bank.getBalance();
  return out;
}

Value Player::state(const std::string& tid) {
  Value s = outcome(tid);
  s["presses"] = presses_;
  s["undelivered"] = Db.getUndelivered().size();
  Value tables = Value::object();
  for (auto& [gid, g] : _gm.games) {
    if (g->tournamentID != tid) continue;
    auto it = views_.find(gid);
    Value buttons = Value::array();
    if (it != views_.end())
      for (auto& [b, on] : it->second->enabled) buttons.push_back(on);
    tables[gid] = Value{{"hand", g->hand}, {"winner", g->winner}, {"nextTurn", g->nextTurn}, {"position", g->position},
                        {"lastAction", g->lastAction}, {"buttons", buttons}, {"stopped", g->replayStopped()},
                        {"chips", Value::array({g->players[0].chips, g->players[1].chips})}};
  }
  s["memory"] = tables;
  std::set<std::string> got, stored;
  for (const auto& m : device.named("action"))
    if (getString(m, "tid") == tid) got.insert(getString(m, "_id"));
  for (const auto& gid : Db.getGameIDsFromTournament(tid))
    for (const auto& a : Db.getActions(gid)) stored.insert(getString(a, "id"));
  Value missing = Value::array();
  for (const auto& id : got)
    if (!stored.count(id)) missing.push_back(id);
  s["receivedNotStored"] = missing;
  s["pendingInLog"] = Actions.pendingCount();
  s["kinds"] = actionKinds(tid);
  return s;
}

Value Player::actionKinds(const std::string& tid) {
  Value kinds = Value::object();
  long long allIn = 0, showdown = 0;
  for (const auto& gid : Db.getGameIDsFromTournament(tid)) {
    for (const auto& a : Db.getActions(gid)) {
      std::string kind = getString(a, "action");
      kinds[kind] = kinds.value(kind, 0) + 1;
      if ((kind == "bet" || kind == "call") && (a["p1chips"] == 0 || a["p2chips"] == 0)) ++allIn;
    }
  }
  // A hand that ended without a fold was shown down.
  showdown = kinds.value("handEnd", 0) - kinds.value("fold", 0);
  kinds["allIn"] = allIn;
  kinds["showdown"] = showdown;
  return kinds;
}

Value Player::stats(const std::string& name) {
  Value reply;
  Com.send(Value{{"_name", "playerStats"}, {"player", name}}, std::nullopt, [&reply](const Value& m) { reply = m; });
  device.pumpUntil([&] { return !reply.is_null(); });
  return reply;
}

std::string Player::joinPublic(const std::string& except) {
  Com.send(Value{{"_name", "getPublic"}});
  std::string tid;
  device.pumpUntil([&] {
    for (const auto& m : device.named("getPublic"))
      if (m.contains("tid") && getString(m, "tid") != except) tid = getString(m, "tid");
    return !tid.empty();
  });
  if (tid.empty()) return "";
  // What the public tab does when the player takes a seat.
  Com.send(Value{{"_name", "changeRandom"}, {"field", "tid"}, {"param", tid}, {"newTo", _user.name}});
  return tid;
}

std::string storedWinner(const std::string& tid) {
  auto row = Db.getTournamentRow(tid);
  return row ? getString(*row, "winner") : "";
}

}  // namespace tourneye2e
