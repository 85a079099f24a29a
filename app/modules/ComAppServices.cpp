#include "modules/ComAppServices.h"

#include "modules/AppContext.h"

#include "platform/debug.h"
#include "platform/text.h"

#include "modules/CreditEvents.h"
#include "modules/StatusOverlay.h"
#include "config.h"
#include "functions/general.h"
#include "functions/gui.h"
#include "modules/Db.h"
#include "modules/game/Actions.h"
#include "modules/game/Game.h"
#include "modules/I18N.h"
#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/stopwatch.h"
#include "modules/user/User.h"
#include "platform/runtime.h"
#include "platform/scene.h"

namespace vantor {

using platform::Value;

namespace {

using platform::field;

}  // namespace

ComAppServices& comAppServices() { return *appContext().comAppServices; }

std::vector<Value> ComAppServices::getUndelivered() { return Db.getUndelivered(); }

std::optional<Value> ComAppServices::getTournamentRow(const std::string& tid) { return Db.getTournamentRow(tid); }

std::optional<Value> ComAppServices::getGameRow(const std::string& gid) { return Db.getGameRow(gid); }

void ComAppServices::markAsDelivered(const std::string& kind, const std::string& id) { Db.markAsDelivered(kind, id); }

void ComAppServices::incomingCreditEvent(const Value& message) { CreditEvents.incomingCreditEvent(message); }

void ComAppServices::setBonuses(const Value& bonusCredits) { CreditEvents.setBonuses(bonusCredits); }

bool ComAppServices::friendExists(const std::string& name) { return Db.friendExists(name, _user.id); }

std::string ComAppServices::userName() { return _user.name; }

std::string ComAppServices::uiid() { return _user.uiid; }

bool ComAppServices::isLoggedIn() { return _user.isLoggedIn(); }

Value ComAppServices::loginInfo() { return _user.getLoginInfo(); }

void ComAppServices::setBetaTester() { _user.betaTester = true; }

Value ComAppServices::tourneyRow(const Value& m, bool isNew) {
  Value row = {{"id", field(m, "tid").is_null() ? field(m, "_id") : field(m, "tid")}, {"status", 2}, {"isnew", isNew ? 1 : 0}};
  for (const char* f : {"players", "creator", "bet", "name", "gametype", "structure", "accepted", "declined", "winner",
                        "started", "ended", "tcount", "gcount", "israndom", "surrendered", "timedout", "cancelled"})
    row[f] = field(m, f);
  return row;
}

Value ComAppServices::gameRow(const Value& m, bool isNew) {
  return {{"id", field(m, "gid").is_null() ? field(m, "_id") : field(m, "gid")},
          {"tid", field(m, "tid")},
          {"bet", field(m, "bet")},
          {"hand", 0},
          {"name", field(m, "name")},
          {"players", field(m, "players")},
          {"gametype", field(m, "gameType")},
          {"structureid", field(m, "structure")},
          {"ended", field(m, "ended")},
          {"winner", field(m, "winner")},
          {"surrendered", field(m, "surrendered")},
          {"timedout", field(m, "timedout")},
          {"status", 2},
          {"isnew", isNew ? 1 : 0}};
}

bool ComAppServices::incomingTourney(const Value& message, bool, bool isNew) {
  return Db.insertTourney(tourneyRow(message, isNew));
}

bool ComAppServices::incomingGame(const Value& message, bool isNew) { return Db.insertGame(gameRow(message, isNew)); }

bool ComAppServices::insertAction(const Value& record) {
  // Written at once; a batch the store refused stays pending in the log.
  Actions.insertAction(true, true, std::nullopt, actionRecord::fromValue(record));
  return Actions.pendingCount() == 0;
}

bool ComAppServices::hasTournament(const std::string& tid) { return Db.getTournamentRow(tid).has_value(); }

std::optional<int> ComAppServices::positionInGame(const std::string& gid, long long hand) {
  auto row = Db.getGameRow(gid);
  if (!row) return std::nullopt;
  Value players = row->value("players", Value());
  if (players.is_string()) players = platform::parseJson(players.get<std::string>());
  if (!players.is_array()) return std::nullopt;
  return _getPosition(players, _user.name, hand);
}

bool ComAppServices::actionEndsMove(const Value& message) {
  return rowEndsMove(Actions, actionRecord::fromMessage(message));
}

std::string ComAppServices::currentScene() { return platform::runtime().scenes().currentName(); }

bool ComAppServices::sceneExists(const std::string& name) { return platform::runtime().scenes().isRegistered(name); }

void ComAppServices::sendUserExistsRequest(const std::string& name) {
  // Adding a friend back: the answer goes the way of a search's, but only
  // an answer about this name: a stale answer to an earlier search must not
  // add somebody else.
  std::string asked = platform::lowerAscii(trim(name));
  _user.sendUserExistsRequest(name, [asked](const Value& reply) {
    if (platform::lowerAscii(platform::getString(reply, "name")) != asked) return;
    friendRequestResponse(reply, false);
  });
}
void ComAppServices::notifyMyTurn(const std::string&) { platform::debug::noteDoNothing("comServices.notifyMyTurn"); }
void ComAppServices::checkForPendingTournamentRequests() {
  platform::debug::noteDoNothing("comServices.checkForPendingTournamentRequests");
}
void ComAppServices::incomingActionOnTable(const std::string&) {
  platform::debug::noteDoNothing("comServices.incomingActionOnTable");
}
void ComAppServices::updateMainSceneTourneyRows() {
  // The link asks only outside a sync.
  _updateMainSceneTourneyRows(false, false);
}
void ComAppServices::sendNewPicRequest(const std::string& name) { ProfileImages.sendNewPicRequest(name); }
bool ComAppServices::isImageUpdated(const std::string& name, double uploaded) {
  return ProfileImages.isImageUpdated(name, uploaded);
}
void ComAppServices::downloadUserImage(const std::string& name) { ProfileImages.downloadUserImage(name); }
void ComAppServices::statusUpdate(const std::string& text, bool hideSoon) { StatusPopup.update(text, hideSoon); }
void ComAppServices::statusHide() { StatusPopup.hide(); }

std::string ComAppServices::supportMailAddress() { return Db.supportMailAddress; }

Value ComAppServices::debugSwitch(const std::string& name) { return _debug.get(name); }

bool ComAppServices::chatReceived(const std::string& from, const std::string& partner, const std::string& text,
                                  const std::string& tid, double time) {
  return Db.addChatMsgs(text, from, partner, tid, _user.id, Value(time));
}

std::string ComAppServices::text(const std::string& key, const std::vector<std::string>& args) {
  std::vector<Value> values(args.begin(), args.end());
  return _l.get(key, values);
}

std::string ComAppServices::uniqueId() { return UniqueID.get(); }

void ComAppServices::setServerTime(double serverSeconds) { Time.setServerTime(serverSeconds); }

double ComAppServices::realServerTime() { return Time.getRealServerTime().value_or(0); }

void ComAppServices::stopwatchStart(const std::string& name) { _stopwatch.start(name); }

double ComAppServices::stopwatchStop(const std::string& name) {
  return static_cast<double>(_stopwatch.stop(name).value_or(0));
}

}  // namespace vantor
