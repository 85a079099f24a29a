// The manager bound to the app's modules, and the interfaces it implements
// for the link, the turn tracker and the housekeepers.

#include "modules/game/GameManager.h"

#include "modules/AppContext.h"

#include <algorithm>

#include "config.h"
#include "functions/general.h"
#include "modules/Cryption.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/game/MyTurn.h"
#include "modules/Bank.h"
#include "modules/Com.h"
#include "modules/Sound.h"
#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/game/Levels.h"
#include "modules/stopwatch.h"
#include "modules/user/User.h"
#include "modules/vantorStatus.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"
#include "platform/timer.h"

#include "modules/game/GameManagerRecords.h"

namespace vantor {

using platform::getInt;
using platform::getString;
using platform::Value;
using namespace gmdetail;

// ---------------------------------------------------------------- the app's modules

void GameManager::installDefaults() {
  GameManagerServices& s = services;
  s.sendToServer = [](const Value& m) { appContext().link->send(m, std::nullopt); };
  s.sendTourneyRow = [](const std::string& tid, const std::string& invitee) { Com.sendTourneyRow(tid, std::nullopt, invitee); };
  s.sendGameRow = [](const std::string& gid) { Com.sendGameRow(gid); };
  s.permDelete = [](const std::string& tid) { Com.permDelete(tid); };
  s.balance = [] { return Bank.getBalance(); };
  s.spend = [](long long amount) { return Bank.spend(amount); };
  s.currentLevel = [](double balance) { return Levels.getCurrentLevel(balance); };
  s.premiumActive = [] { return vantorStatus.isActive(); };
  s.serverTime = [] { return Time.currentServerTime(); };
  s.realServerTime = [] { return Time.getRealServerTime(); };
  s.deviceSeconds = [] { return deviceSecondsNow(); };
  s.uniqueId = [] { return UniqueID.get(); };
  s.userName = [] { return _user.name; };
  s.after = [](int ms, std::function<void()> fn) { platform::timer::performWithDelay(ms, std::move(fn)); };
  s.showWait = [](std::function<void()> start) { loadScreen.showWait(std::nullopt, std::move(start)); };
  s.statusUpdate = [](const std::string& text, bool hideSoon) { StatusPopup.update(text, hideSoon); };
  s.playSound = [](const std::string& group, const std::string& name) { Sound_.play(group, name); };
  // The lobby's rows rebuilt at once (the cleaner's, after a sync).
  s.renderTourneyRows = [] { _updateMainSceneTourneyRows(false, true); };
  s.analyticsEvent = [](const std::string& c, const std::string& a, const std::string& l, double v, const Value& dims) {
    platform::analytics().event(c, a, l, v, dims);
  };
  s.analyticsError = [](const std::string& d) { platform::analytics().error(d); };
  s.stopwatchStart = [](const std::string& name) { _stopwatch.start(name); };
  s.console = [](const std::string& line) { platform::console().print(line); };
  s.debugSwitch = [](const std::string& name) { return _debug.isSet(name); };
  Actions.hooks.addNewestAction = [](const actionRecord& r) { MyTurn.addNewestAction(r); };
  Actions.hooks.setNotNew = [](const std::string& gid, const std::string& aid) {
    MyTurn.setNotNew(gid, aid.empty() ? std::nullopt : std::optional<std::string>(aid));
  };
  if (!Actions.hooks.send)
    Actions.hooks.send = [](const Value& m, const std::vector<std::string>& to) { appContext().link->send(m, to); };
  s.gameServices = [] {
    GameServices g = gameServiceDefaults();
    if (!g.send)
      g.send = [](const Value& m, const std::vector<std::string>& to) {
        appContext().link->send(m, to.empty() ? std::nullopt : std::optional<std::vector<std::string>>(to));
      };
    if (!g.text)
      g.text = [](const std::string& key, const std::vector<std::string>& args) {
        return _l.get(key, std::vector<Value>(args.begin(), args.end()));
      };
    return g;
  };
  Com.setServices(&gameManagerComServices());
  if (syncListener_) platform::runtime().events().removeEventListener(syncListenerHandle_);
  syncListener_ = true;
  syncListenerHandle_ = platform::runtime().events().addEventListener(
      "syncComplete", [this](platform::Event& e) { onSyncComplete(e.data); });
}

void GameManager::unload() {
  if (syncListener_) platform::runtime().events().removeEventListener(syncListenerHandle_);
  syncListener_ = false;
}

// ---------------------------------------------------------------- the turn tracker's view

namespace {
class ManagerTurnTables final : public TurnTables {
 public:
  std::vector<std::string> tableIds(const std::string& tid) override { return _gm.getTournamentGameIDs(tid); }
  std::optional<Table> table(const std::string& gid) override {
    Game* g = _gm.game(gid);
    if (!g) return std::nullopt;
    return Table{g->playersInSNG, g->ended};
  }
  std::optional<long long> serverTime() override {
    return _gm.services.serverTime ? _gm.services.serverTime() : std::nullopt;
  }
  std::string userName() override { return _gm.services.userName ? _gm.services.userName() : ""; }
  void console(const std::string& line) override {
    if (_gm.services.console) _gm.services.console(line);
  }
};
}  // namespace

std::shared_ptr<TurnTables> makeManagerTurnTables() { return std::make_shared<ManagerTurnTables>(); }

namespace {
class ManagerHousekeeping final : public Housekeeping {
 public:
  GameManagerServices& s() { return _gm.services; }
  std::optional<long long> serverTime() override { return s().serverTime ? s().serverTime() : std::nullopt; }
  std::optional<double> realServerTime() override { return s().realServerTime ? s().realServerTime() : std::nullopt; }
  double deviceSeconds() override { return s().deviceSeconds ? s().deviceSeconds() : 0; }
  std::string userName() override { return s().userName ? s().userName() : ""; }
  void after(int ms, std::function<void()> fn) override {
    if (s().after) s().after(ms, std::move(fn));
    else fn();
  }
  bool debugSwitch(const std::string& name) override { return s().debugSwitch && s().debugSwitch(name); }
  void console(const std::string& line) override {
    if (s().console) s().console(line);
  }
  void analyticsEvent(const std::string& c, const std::string& a, const std::string& l, double v) override {
    if (s().analyticsEvent) s().analyticsEvent(c, a, l, v, Value::object());
  }
  void statusUpdate(const std::string& text, bool hideSoon) override {
    if (s().statusUpdate) s().statusUpdate(text, hideSoon);
  }
  void updateTourneyRows() override {
    if (s().updateMainSceneTourneyRows) s().updateMainSceneTourneyRows();
  }
  void renderTourneyRows() override {
    if (s().renderTourneyRows) s().renderTourneyRows();
  }
};
}  // namespace

std::shared_ptr<Housekeeping> makeManagerHousekeeping() { return std::make_shared<ManagerHousekeeping>(); }

// ---------------------------------------------------------------- the link's calls

GameManagerComServices& gameManagerComServices() {
  static GameManagerComServices s;
  return s;
}

bool GameManagerComServices::hasTournament(const std::string& tid) {
  return _gm.tournaments.count(tid) > 0 || Db.getTournamentRow(tid).has_value();
}
bool GameManagerComServices::incomingTourney(const Value& m, bool request, bool isNew) {
  return _gm.incomingTourney(m, request, isNew);
}
bool GameManagerComServices::incomingGame(const Value& m, bool isNew) { return _gm.incomingGame(m, isNew); }
bool GameManagerComServices::insertAction(const Value& actionRecord) {
  if (!ComAppServices::insertAction(actionRecord)) return false;
  _gm.actionStored(actionRecord);
  return true;
}
std::optional<int> GameManagerComServices::positionInGame(const std::string& gid, long long hand) {
  Game* g = _gm.game(gid);
  if (!g) return std::nullopt;
  return g->getPosition(static_cast<int>(hand));
}
void GameManagerComServices::notifyMyTurn(const std::string& gid) { _gm.notifyMyTurn(gid); }
void GameManagerComServices::checkForPendingTournamentRequests() { _gm.checkForPendingTournamentRequests(); }
void GameManagerComServices::updateMainSceneTourneyRows() {
  if (_gm.services.updateMainSceneTourneyRows) _gm.services.updateMainSceneTourneyRows();
}

}  // namespace vantor
