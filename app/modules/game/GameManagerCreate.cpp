// Creating tourneys and answering the requests of others.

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

// ---------------------------------------------------------------- creating

bool GameManager::canCreateRandom() {
  // Counts the random tourneys in memory that nobody has accepted yet. One stops counting as soon
  // as it is accepted or marked deleted, which frees its place without waiting for its end. The
  // test is strict, so a count equal to the limit already refuses the next one.
  int waiting = 0;
  for (const auto& [tid, rec] : tournaments)
    if (binToBool(field(rec, "israndom")) && !binToBool(field(rec, "accepted")) && !binToBool(field(rec, "deleted")))
      ++waiting;
  return waiting < _maxWaitingRandom;
}

// Premium players skip the count altogether. For the others a tourney still waiting for an answer
// counts like one in play, because its `ended` is 0 from the moment it is created.
bool GameManager::canCreateTourney() {
  if (services.account->premiumActive()) return true;
  int running = 0;
  for (const auto& [tid, rec] : tournaments)
    if (getInt(rec, "ended") == 0 && !binToBool(field(rec, "deleted"))) ++running;
  return running < _maxTournaments;
}

// The bank must cover the stake of all tables at once: 5 tables at 100 need a balance of 500, and
// exactly 500 is enough. A level below 1 refuses whatever the balance is.
bool GameManager::canAffordTourney(long long bet, long long gameCount) {
  const long long balance = services.account->balance();
  const int level = services.account->currentLevel(static_cast<double>(balance));
  // The stake of a tourney is its buy-in at every table.
  return level >= 1 && bet * gameCount <= balance;
}

// Nothing is stored or charged here. The checks run in order and the first that fails shows its
// own popup and ends the call. True means only that the creation was handed to the wait indicator;
// `create` can still stop later, and then leaves just a console line.
bool GameManager::createTourney(const std::string& opponent, long long bet, long long gameCount, long long gameType,
                                long long structure, bool random) {
  // The limit for random tourneys hangs on the opponent name "_random", not on the `random`
  // argument, which is only passed on to `create`.
  if (opponent == "_random" && !canCreateRandom()) {
    popup("", "random_creating_max_title", "random_creating_max_msg", {}, {{"button_continue", {}}});
    analytics("Tournament", "Creating", "Too many public");
    return false;
  }
  if (!canCreateTourney()) {
    popup("", "newTournament_max_title", "newTournament_max_msg", {_maxTournaments},
          {{"button_continue", {}},
           {"shop_button_getVantorly", [] { popupQueue().gotoScene("scenes.scene_shop", sceneOptions()); }}});
    analytics("Tournament", "Creating", "Too many tourneys");
    return false;
  }
  if (!canAffordTourney(bet, gameCount)) {
    popup("", "newTournament_cantAfford_title", "newTournament_cantAfford_msg", {},
          {{"button_close", {}},
           {"button_cashier", [] { popupQueue().gotoScene("scenes.scene_shopChips", sceneOptions()); }}});
    analytics("Tournament", "Creating", "Cannot afford");
    return false;
  }
  // A tourney row needs its start in server time.
  if (!services.account->serverTime()) {
    popup("", "newTournament_noServerTime_title", "newTournament_noServerTime_msg", {}, {{"button_close", {}}});
    analytics("Tournament", "Creating", "No server time");
    return false;
  }
  analytics("Tournament", "Creating", "OK");
  services.frame->stopwatchStart("openGameViewNewGame");
  // The arguments are captured by copy because the wait indicator runs this after `createTourney`
  // has returned, when a reference to the caller's `opponent` could be dangling.
  auto start = [=, this] { create(opponent, bet, gameCount, gameType, structure, random); };
  services.screens->showWait(start);
  return true;
}

void GameManager::create(const std::string& opponent, long long bet, long long gameCount, long long gameType,
                         long long structure, bool random) {
  // The clock and the user are read again because this runs later than the checks in
  // `createTourney`. If either is gone by now, the call stops before anything is written.
  auto now = services.account->serverTime();
  const std::string me = user();
  if (!now || me.empty()) {
    console("Something went wrong creating tourney");
    return;
  }
  const std::string tid = services.account->uniqueId();
  // The number of this tourney against this opponent: after 4 earlier ones it is 5. The stored
  // counter moves only once the row is inserted, so a failed insert uses up no number.
  const long long tcount = Db.getTourneyCount(opponent) + 1;
  // The opponent comes first and the user second, and the tables below are created with the same
  // order. Seats are worked out from the order of the names, so the two must agree.
  Value players = playersValue({opponent, me});
  Value row{{"id", tid},          {"players", players}, {"creator", me},       {"bet", bet},
            {"name", tid},        {"gametype", gameType}, {"structure", structure}, {"status", 0},
            {"accepted", 0},      {"declined", 0},      {"cancelled", 0},      {"winner", ""},
            {"surrendered", ""},  {"isnew", 0},         {"started", *now},     {"ended", 0},
            {"tcount", tcount},   {"gcount", gameCount}, {"israndom", random ? 1 : 0}, {"timedout", 0}};
  // An empty id is refused before the insert is tried. Up to this point nothing has been sent or
  // charged, so leaving here needs no undoing.
  if (tid.empty() || !Db.insertTourney(row)) {
    console("Something went wrong creating tourney");
    services.frame->analyticsError("Something went wrong locally when creating tourney");
    return;
  }
  Db.incrementTourneyCount(opponent);
  analytics("Tournament", "New tournament", std::string("Is random ") + (random ? "true" : "false"),
            static_cast<double>(tcount),
            Value{{"cd6", gameType}, {"cd3", bet}, {"cd4", structure}, {"cd5", gameCount}});
  // The tourney row goes out before its tables: the server takes a table
  // only for a tourney it knows.
  link().sendTourneyRow(tid, opponent == "_random" ? "" : opponent);
  GameServices svc = tableServices();
  // Each table carries the full `bet`, not a share of it. A table that could not be made is left
  // out of `games` while the loop goes on with the next.
  for (long long i = 0; i < gameCount; ++i) {
    auto made = Game::create(svc, {opponent, me}, 1, static_cast<int>(gameType), static_cast<int>(structure), bet, tid);
    if (made.game) games[made.id] = std::move(made.game);
  }
  // The row is read back through `getTournaments`, so memory holds the same form of record as for
  // a loaded tourney. This has to come before `openTourney`, which asks about the tourney by its
  // id.
  auto fresh = getTournaments(std::vector<std::string>{tid});
  if (fresh.count(tid)) tournaments[tid] = fresh[tid];
  // The whole stake is taken at creation, the same product that `canAffordTourney` compared: 3
  // tables at 200 make 600.
  services.account->spend(bet * gameCount);
  openTourney(tid, true, random);
}

// ---------------------------------------------------------------- answering

void GameManager::newTournamentRequest(const std::string& opponent, const std::string& tid, long long gameType,
                                       long long structure, long long gameCount, long long bet, bool acceptAtOnce) {
  getGameTypes();
  getBlindStructures();
  if (acceptAtOnce) {
    tournamentAccept(tid);
    return;
  }
  // The text gets the buy-in of one table and then the stake of the whole tourney, so 5 tables at
  // 100 show 100 and 500. The buttons keep their own copy of `tid`, since they are pressed long
  // after this call has returned.
  popup("", "newTournament_request_title", "newTournament_request_msg",
        {opponent, gameCount, getGameName(gameType, structure, false), bet, bet * gameCount},
        {{"newTournament_button_accept", [this, tid] { tournamentAccept(tid); }},
         {"newTournament_button_decline", [this, tid] { tournamentDecline(tid); }}});
}

// True tells the caller that the request popup was put up in place of the tourney; `openTourney`
// stops on it. An unknown tourney, or one that does not wait for this player's answer, gives
// false.
bool GameManager::showNewTournamentRequest(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec || !isPendingAcceptanceFromMe(field(*rec, "accepted"), field(*rec, "creator"), field(*rec, "declined")))
    return false;
  newTournamentRequest(getTourneyOponentName(tid).value_or(""), tid, getInt(*rec, "gametype"),
                       getInt(*rec, "structure"), getInt(*rec, "gcount"), getInt(*rec, "bet"), false);
  return true;
}

// Works from the waiting rows in the store rather than from `tournaments`, and therefore takes the
// opponent's name from the row's player list. Each waiting row gets its own popup.
void GameManager::checkForPendingTournamentRequests() {
  for (const auto& row : Db.getWaitingTournamentRequests()) {
    newTournamentRequest(_p2Name(decodedPlayers(field(row, "players")), user()), getString(row, "id"),
                         getInt(row, "gametype"), getInt(row, "structure"), getInt(row, "gcount"), getInt(row, "bet"),
                         false);
  }
}

void GameManager::tournamentAccept(const std::string& tid) {
  if (!Db.setAsAccepted(tid)) return;
  // The record in memory must be replaced before `openTourney` runs. With the old one the tourney
  // would still count as waiting for an answer, and the request popup would come up again.
  auto fresh = getTournaments(std::vector<std::string>{tid});
  if (fresh.count(tid)) tournaments[tid] = fresh[tid];
  link().sendTourneyRow(tid, "");
  // From the table screen the way leads through the lobby, which receives the tourney's id as
  // `gotoTourney`, instead of opening the table directly.
  if (onTableScreen()) {
    popupQueue().gotoScene(kLobbyScene, sceneOptions(Value{{"gotoTourney", tid}}, true));
    return;
  }
  services.frame->stopwatchStart("openGameViewNewGame");
  // The 1000 ms are added to the 100 ms of the wait indicator, so the table scene comes up about
  // 1.1 seconds after the accept.
  openTourney(tid, true, false, 1000);
}

void GameManager::tournamentDecline(const std::string& tid) {
  if (Db.setAsDeclined(tid)) {
    // The declined row is sent while the store still holds it, because `deleteTourney` marks the
    // tourney and then removes the marked ones.
    link().sendTourneyRow(tid, "");
    deleteTourney(tid);
    link().permDelete(tid);
  }
  if (services.screens->sceneExists(kLobbyScene))
    services.screens->deleteTourneyRow(tid);
}

// Unlike a decline, this leaves the tourney in the store and in memory. Only the flag is set, the
// row sent and the permanent delete asked for on the link.
bool GameManager::tournamentCancelled(const std::string& tid) {
  if (!Db.setAsCancelled(tid)) return false;
  link().sendTourneyRow(tid, "");
  link().permDelete(tid);
  return true;
}

bool GameManager::deleteTourney(const std::string& tid) {
  // The opponent's name is needed before the row goes. A tourney that has no name in memory is
  // looked up in the store instead.
  auto opponent = getTourneyOponentName(tid);
  if (!opponent) {
    auto row = Db.getTournamentRow(tid);
    if (row) opponent = _p2Name(decodedPlayers(field(*row, "players")), user());
  }
  if (opponent && *opponent == "_random")
    link().send(Value{{"_name", "publicRemove"}, {"tourneyID", tid}}, std::nullopt);
  const bool marked = Db.markTournamentAsDeleted(tid);
  link().send(Value{{"_name", "addToField"}, {"field", "deleted"}, {"add", user()}, {"rowID", tid}}, std::nullopt);
  // This sweeps out every marked tourney, including those left from earlier calls, not only `tid`.
  deleteMarkedTourneys();
  // The record stays in memory with its deleted flag set, which is what `canCreateRandom` and
  // `canCreateTourney` look at when they count.
  if (Value* rec = record(tid)) (*rec)["deleted"] = 1;
  return marked;
}

void GameManager::deleteMarkedTourneys() {
  for (const auto& tid : Db.getDeleteTournaments()) Db.deleteTournament(tid);
}

// Ends in one of three ways: a popup when the tourney can't be played, the request popup when this
// player still has to answer, or the table scene behind the wait indicator.
void GameManager::openTourney(const std::string& tid, bool isNew, bool newRandomGame, int delayMs) {
  if (!getIsPlayable(tid)) {
    const Value* rec = record(tid);
    // A time-out stores the idle player's name in `surrendered`, so this pair of fields means that
    // the user let the time run out. Other unplayable tourneys get the general popup.
    if (rec && getInt(*rec, "timedout") == 1 && getString(*rec, "surrendered") == user()) {
      popup("", "main_timedOutPopup_title", "main_timedOutPopupPopup_msg", {}, {{"button_close", {}}});
      analytics("Tournament", "Timed out", "This player");
    } else {
      popup("", "main_notPlayablePopup_title", "main_notPlayablePopup_msg", {}, {{"button_close", {}}});
    }
    return;
  }
  if (showNewTournamentRequest(tid)) return;
  services.frame->stopwatchStart("openGameView");
  auto start = [this, tid, isNew, newRandomGame, delayMs] {
    Value params{{"tournamentID", tid}, {"isNew", isNew}, {"newRandomGame", newRandomGame}};
    _sceneParamsWorkAround = params;
    auto go = [this, params] {
      popupQueue().gotoScene(kTableScene, sceneOptions(params, false, true));
    };
    // Without a delay the scene changes inside the wait indicator's own callback; no second timer
    // is started.
    if (delayMs > 0) services.frame->after(delayMs, go);
    else go();
  };
  services.screens->showWait(start);
}

}  // namespace vantor
