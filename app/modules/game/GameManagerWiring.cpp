// The manager bound to the app's modules, and the interfaces it implements
// for the link, the turn tracker and the housekeepers.

#include "modules/game/GameManager.h"

#include "modules/AppContext.h"

#include <algorithm>

#include "config.h"
#include "functions/general.h"
#include "functions/gui.h"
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
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/sqlite.h"
#include "platform/timer.h"

#include "modules/game/GameManagerRecords.h"

namespace vantor {

using platform::getInt;
using platform::getString;
using platform::Value;
using namespace gmdetail;

// ---------------------------------------------------------------- the app's modules

long long AppManagerAccount::balance() { return Bank.getBalance(); }
bool AppManagerAccount::spend(long long amount) { return Bank.spend(amount); }
int AppManagerAccount::currentLevel(double balance) { return Levels.getCurrentLevel(balance); }
bool AppManagerAccount::premiumActive() { return vantorStatus.isActive(); }
std::optional<long long> AppManagerAccount::serverTime() { return Time.currentServerTime(); }
std::optional<double> AppManagerAccount::realServerTime() { return Time.getRealServerTime(); }
double AppManagerAccount::deviceSeconds() { return deviceSecondsNow(); }
std::string AppManagerAccount::uniqueId() { return UniqueID.get(); }
std::string AppManagerAccount::userName() { return _user.name; }

void AppManagerFrame::after(int ms, std::function<void()> fn) { platform::timer::performWithDelay(ms, std::move(fn)); }
void AppManagerFrame::playSound(const std::string& group, const std::string& name) { Sound_.play(group, name); }
void AppManagerFrame::analyticsEvent(const std::string& c, const std::string& a, const std::string& l, double v,
                                     const Value& dims) {
  platform::analytics().event(c, a, l, v, dims);
}
void AppManagerFrame::analyticsError(const std::string& d) { platform::analytics().error(d); }
void AppManagerFrame::stopwatchStart(const std::string& name) { _stopwatch.start(name); }
void AppManagerFrame::console(const std::string& line) { platform::console().print(line); }
bool AppManagerFrame::debugSwitch(const std::string& name) { return _debug.isSet(name); }
GameServices AppManagerFrame::gameServices() { return gameServiceDefaults(); }

// The popup queue closes or drops the popups with that id.
void AppManagerScreens::dismissPopup(const std::string& id) {
  platform::runtime().events().dispatchEvent(Value{{"name", "dismissPopup"}, {"id", id}});
}
std::string AppManagerScreens::currentScene() { return platform::runtime().scenes().currentName(); }
bool AppManagerScreens::sceneExists(const std::string& scene) { return platform::runtime().scenes().isRegistered(scene); }
void AppManagerScreens::showWait(std::function<void()> start) { loadScreen.showWait(std::nullopt, std::move(start)); }
void AppManagerScreens::statusUpdate(const std::string& text, bool hideSoon) { StatusPopup.update(text, hideSoon); }
void AppManagerScreens::deleteTourneyRow(const std::string&) { platform::debug::noteDoNothing("gm.deleteTourneyRow"); }
void AppManagerScreens::updateMainSceneTourneyRows() {
  platform::debug::noteDoNothing("gm.updateMainSceneTourneyRows");
}
// The lobby's rows rebuilt at once (the cleaner's, after a sync).
void AppManagerScreens::renderTourneyRows() { _updateMainSceneTourneyRows(false, true); }
std::string AppManagerScreens::tableInFocus() {
  platform::debug::noteDoNothing("gm.tableInFocus");
  return "";
}
void AppManagerScreens::randomGameUpdate(const std::string&, const std::vector<std::string>&, long long) {
  platform::debug::noteDoNothing("gm.randomGameUpdate");
}
// A random opponent's picture is asked for at most once an hour.
void AppManagerScreens::sendNewPicRequest(const std::string& name) { ProfileImages.sendNewPicRequest(name, 1.0); }

void GameManager::installDefaults() {
  if (services.frame->debugSwitch("singleTableTourneys") &&
      std::find(tourneyLengths.begin(), tourneyLengths.end(), 1) == tourneyLengths.end())
    tourneyLengths.push_back(1);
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
  std::optional<long long> serverTime() override { return _gm.services.account->serverTime(); }
  std::string userName() override { return _gm.services.account->userName(); }
  void console(const std::string& line) override { _gm.services.frame->console(line); }
};
}  // namespace

std::shared_ptr<TurnTables> makeManagerTurnTables() { return std::make_shared<ManagerTurnTables>(); }

namespace {
class ManagerHousekeeping final : public Housekeeping {
 public:
  ManagerAccount& account() { return *_gm.services.account; }
  ManagerScreens& screens() { return *_gm.services.screens; }
  ManagerFrame& frame() { return *_gm.services.frame; }
  std::optional<long long> serverTime() override { return account().serverTime(); }
  std::optional<double> realServerTime() override { return account().realServerTime(); }
  double deviceSeconds() override { return account().deviceSeconds(); }
  std::string userName() override { return account().userName(); }
  void after(int ms, std::function<void()> fn) override { frame().after(ms, std::move(fn)); }
  bool debugSwitch(const std::string& name) override { return frame().debugSwitch(name); }
  void console(const std::string& line) override { frame().console(line); }
  void analyticsEvent(const std::string& c, const std::string& a, const std::string& l, double v) override {
    frame().analyticsEvent(c, a, l, v, Value::object());
  }
  void statusUpdate(const std::string& text, bool hideSoon) override { screens().statusUpdate(text, hideSoon); }
  void updateTourneyRows() override { screens().updateMainSceneTourneyRows(); }
  void renderTourneyRows() override { screens().renderTourneyRows(); }
};
}  // namespace

std::shared_ptr<Housekeeping> makeManagerHousekeeping() { return std::make_shared<ManagerHousekeeping>(); }

// ---------------------------------------------------------------- the link's calls

GameManagerComServices& gameManagerComServices() { return *appContext().gameManagerComServices; }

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
void GameManagerComServices::updateMainSceneTourneyRows() { _gm.services.screens->updateMainSceneTourneyRows(); }

}  // namespace vantor
