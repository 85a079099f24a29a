// The tourney and table rows the server relays, and the clean-up of finished
// tourneys that waits for their tables to close.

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

// ---------------------------------------------------------------- incoming rows

bool GameManager::senderMayChange(const Value& row, const std::optional<Value>& stored, const Value& rowPlayers) const {
  const Value from = field(row, "from");
  if (!from.is_string() || from.get<std::string>().empty()) return false;
  const std::string who = Cryption::lowerAscii(from.get<std::string>());
  auto isIn = [&](const Value& players) {
    for (const auto& n : playerNames(players))
      if (n != "_random" && Cryption::lowerAscii(n) == who) return true;
    return false;
  };
  if (!stored) return isIn(rowPlayers);
  Value storedPlayers = decodedPlayers(field(*stored, "players"));
  if (isIn(storedPlayers)) return true;
  // The player who took the open seat of a random tourney.
  bool open = false;
  for (const auto& n : playerNames(storedPlayers)) open = open || n == "_random";
  return open && isIn(rowPlayers);
}

bool GameManager::incomingTourney(const Value& m, bool request, bool isNew) {
  const std::string me = user();
  const std::string tid = field(m, "tid").is_string() ? getString(m, "tid") : getString(m, "_id");
  if (tid.empty()) return true;
  std::optional<Value> stored = Db.getTournamentRow(tid);
  Value row = ComAppServices::tourneyRow(m, isNew);
  row["id"] = tid;
  std::vector<std::string> names = playerNames(field(m, "players"));
  names.resize(2);
  if (!senderMayChange(m, stored, field(m, "players"))) {
    // Acknowledged and dropped: only the tourney's players change it.
    console("Tourney row " + tid + " from a player outside the tourney ignored");
    return true;
  }
  const std::string key = "tourney " + tid;
  const bool fromOpponent = getString(m, "from") != me;
  if (fromOpponent) {
    const Claim claim = tourneyClaim(m, stored);
    if (claim == Claim::keepStored) {
      // An end once stored stays: the rest of the row is taken with it.
      Value kept = m;
      for (const char* f : {"winner", "ended", "surrendered", "timedout"}) kept[f] = field(*stored, f);
      return incomingTourney(kept, request, isNew);
    }
    if (claim == Claim::hold) {
      console("End of tourney " + tid + " claimed by " + getString(m, "from") +
              " is not borne out by this device's rows; held");
      heldEnds_[key] = HeldEnd{m, request, isNew};
      // What else the row brings (a new tourney, its acceptance) is taken without the end.
      const bool deletedHere = holds(m.value("deleted", Value::array()), me);
      const bool news = !stored || deletedHere ||
                        (!binToBool(field(*stored, "accepted")) && binToBool(field(m, "accepted")));
      if (!news) return false;
      Value stripped = m;
      stripped["winner"] = "";
      stripped["surrendered"] = "";
      stripped["ended"] = 0;
      stripped["timedout"] = 0;
      const bool took = incomingTourney(stripped, request, isNew);
      if (!deletedHere) return false;
      heldEnds_.erase(key);
      return took;
    }
    if (getString(m, "winner").size() > 1) heldEnds_.erase(key);
  }
  const bool random = binToBool(field(m, "israndom"));
  if (random && getString(m, "creator") != me) {
    replaceRandom(names, me);
    if (stored) {
      row["tcount"] = field(*stored, "tcount");
    } else {
      // Numbered once, when the tourney first reaches this device.
      std::string other = _p2Name(playersValue(names), me);
      row["tcount"] = Db.getTourneyCount(other) + 1;
      Db.incrementTourneyCount(other);
    }
  }
  if (stored) {
    // What was fixed at creation stays as this device first stored it.
    for (const char* f : {"creator", "bet", "gcount", "structure", "gametype"}) row[f] = field(*stored, f);
    std::vector<std::string> storedNames = playerNames(decodedPlayers(field(*stored, "players")));
    storedNames.resize(2);
    for (size_t i = 0; i < 2; ++i)
      if (storedNames[i] != "_random") names[i] = storedNames[i];
    row["tcount"] = field(*stored, "tcount");
  }
  row["players"] = playersValue(names);
  if (!Db.insertTourney(row)) return false;
  // Table ends held for want of this tourney end may follow it now.
  if (fromOpponent && getString(row, "winner").size() > 1 && !heldEnds_.empty()) retryHeldEnds(tid);

  const Value delivered = m.value("_deliveredTo", Value::array());
  const bool seenBefore = holds(delivered, me);
  const std::string from = getString(m, "from");
  const std::string other = _p2Name(row["players"], me);

  if (holds(m.value("deleted", Value::array()), me)) {
    console("Incoming deleted tournament, marking " + tid + " as DELETED");
    Db.markTournamentAsDeleted(tid);
    return true;
  }
  if (binToBool(field(m, "cancelled"))) {
    if (record(tid)) {
      popup("", "newTournament_cancelled_title", "newTournament_cancelled_msg", {getTourneyName(tid).first},
             {{"button_continue", {}}});
    }
    deleteTourney(tid);
    updateRows();
    return true;
  }
  // The server pays the pot of a played-out end that the winner's device
  // wrote only once the loser's device stands behind it (docs/server.md).
  if (fromOpponent && getString(row, "winner") == from && from != me && !binToBool(field(m, "timedout")))
    link().send(Value{{"_name", "confirmEnd"}, {"tid", tid}, {"winner", from}}, std::nullopt);
  if (getInt(row, "tcount") > Db.getTourneyCount(other)) Db.setTourneyCount(other, getInt(row, "tcount"));
  if (getString(row, "winner").size() > 1) {
    if (!seenBefore) {
      cleanupWhenClosed(tid);
    } else {
      console("Tournament completed on another device");
      Db.setNotPlayable(tid);
    }
  }
  const std::string surrendered = getString(row, "surrendered");
  if (binToBool(field(m, "timedout"))) {
    if (!binToBool(row["accepted"])) {
      console("incoming tourney that I did not accept, delete it");
      deleteTourney(tid);
    } else {
      markGamesAndTourneyAsNotNew(tid);
      Db.setNotPlayable(tid);
      if (isNew)
        popup("", "timeOut_you_title", "timeOut_you_msg", {getTourneyName(tid).first, other}, {{"button_continue", {}}});
    }
    updateRows();
  } else if (!surrendered.empty() && surrendered != me && !seenBefore) {
    leaveTableFor(tid);
    auto [name, anyRandom] = getTourneyName(tid);
    if (anyRandom)
      popup("", "newTournament_surrendered_title", "newTournament_surrendered_msg_unknown", {from},
             {{"button_continue", {}}});
    else
      popup("", "newTournament_surrendered_title", "newTournament_surrendered_msg", {from, name},
             {{"button_continue", {}}});
    updateRows();
    link().send(Value{{"_name", "addToField"}, {"field", "deleted"}, {"add", me}, {"rowID", tid}}, std::nullopt);
  } else if (binToBool(row["declined"]) && !seenBefore && getString(row, "creator") == me) {
    leaveTableFor(tid);
    popup("", "newTournament_declined_title", "newTournament_declined_msg", {from}, {{"button_continue", {}}});
    if (services.screens->sceneExists(kLobbyScene))
      services.screens->deleteTourneyRow(tid);
    deleteTourney(tid);
  } else if (isPendingAcceptanceFromMe(row["accepted"], row["creator"], row["declined"])) {
    if (request) {
      services.screens->dismissPopup("rematch");
      newTournamentRequest(other, tid, getInt(row, "gametype"), getInt(row, "structure"), getInt(row, "gcount"),
                           getInt(row, "bet"), random);
    }
  } else if (binToBool(row["accepted"]) && !seenBefore && getString(row, "creator") == me &&
             getInt(row, "ended") < 1) {
    updateRows();
    // The record may be missing (a device that just logged in): the row
    // itself carries what the popup quotes.
    const Value* rec = record(tid);
    popup("", "newTournament_accepted_title", "newTournament_accepted_msg",
           {other, rec ? getTourneyBuyin(tid) : getInt(row, "bet"), rec ? getTourneyGameCount(tid) : getInt(row, "gcount"),
            rec ? getTourneyStructureName(tid, false)
                : getGameName(getInt(row, "gametype"), getInt(row, "structure"), false)},
           {{"button_continue", {}}});
    std::vector<std::string> storedNames = stored ? playerNames(decodedPlayers(field(*stored, "players")))
                                                  : std::vector<std::string>{};
    const bool wasRandom = std::find(storedNames.begin(), storedNames.end(), "_random") != storedNames.end();
    if (random && wasRandom && other != "_random") {
      link().send(Value{{"_name", "changeRandom"}, {"skipNotify", 1}, {"newTo", other}, {"field", "tid"},
                                    {"param", tid}}, std::nullopt);
      Db.updateRandomInGameRows(tid, other);
      for (auto& [gid, g] : games)
        if (g->tournamentID == tid) g->updateRandomPlayerName(other);
      if (Value* r = record(tid)) {
        std::vector<std::string> rn = playerNames((*r)["players"]);
        replaceRandom(rn, other);
        (*r)["players"] = playersValue(rn);
      }
      if (onTableScreen()) services.screens->randomGameUpdate(tid, names, getInt(row, "tcount"));
      services.screens->sendNewPicRequest(other);
    }
  }
  return true;
}

bool GameManager::incomingGame(const Value& m, bool isNew) {
  const std::string me = user();
  const std::string gid = field(m, "gid").is_string() ? getString(m, "gid") : getString(m, "_id");
  if (gid.empty()) return true;
  std::optional<Value> stored = Db.getGameRow(gid);
  std::optional<Value> tourney = Db.getTournamentRow(getString(m, "tid"));
  if (!senderMayChange(m, tourney ? tourney : stored, field(m, "players"))) {
    console("Game row " + gid + " from a player outside the tourney ignored");
    return true;
  }
  const std::string key = "game " + gid;
  if (getString(m, "from") != me) {
    const Claim claim = gameClaim(m, stored);
    if (claim == Claim::keepStored) {
      Value kept = m;
      for (const char* f : {"winner", "ended", "surrendered", "timedout"}) kept[f] = field(*stored, f);
      return incomingGame(kept, isNew);
    }
    if (claim == Claim::hold) {
      console("End of table " + gid + " claimed by " + getString(m, "from") +
              " is not borne out by this device's rows; held");
      heldEnds_[key] = HeldEnd{m, false, isNew};
      if (stored) return false;
      // A table new to this device is taken without the end.
      Value stripped = m;
      stripped["winner"] = "";
      stripped["surrendered"] = "";
      stripped["ended"] = 0;
      stripped["timedout"] = 0;
      incomingGame(stripped, isNew);
      return false;
    }
    if (getString(m, "winner").size() > 1) heldEnds_.erase(key);
  }
  Value row = ComAppServices::gameRow(m, isNew);
  row["id"] = gid;
  if (!row["winner"].is_string()) row["winner"] = "";
  std::vector<std::string> names = playerNames(field(m, "players"));
  names.resize(2);
  if (names[0] == "_random" || names[1] == "_random") {
    if (names[0] == me || names[1] == me)
      console("I'm syncing from another device where I created a random game and thus do not change random name");
    else
      replaceRandom(names, me);
  }
  if (stored) {
    for (const char* f : {"tid", "bet", "gametype", "structureid"}) row[f] = field(*stored, f);
    std::vector<std::string> storedNames = playerNames(decodedPlayers(field(*stored, "players")));
    storedNames.resize(2);
    for (size_t i = 0; i < 2; ++i)
      if (storedNames[i] != "_random") names[i] = storedNames[i];
  }
  row["players"] = playersValue(names);
  if (!Db.insertGame(row)) return false;
  // A table ended by surrender or time-out may be the last one a waiting
  // cleanup needed.
  const std::string rowTid = getString(row, "tid");
  if (cleanupWaiting_.count(rowTid)) cleanupWhenClosed(rowTid);
  if (!games.count(gid)) addGames(std::vector<std::string>{gid});
  Game* g = game(gid);
  if (!g) return true;
  const std::string winner = getString(row, "winner");
  if (binToBool(field(m, "timedout"))) {
    g->timedout = 1;
    if (winner == me) g->gameWon = true;
  }
  if (getString(row, "surrendered").size() > 1) {
    g->surrendered = getString(row, "surrendered");
    if (winner == me) g->gameWon = true;
  }
  if (getInt(row, "ended") > 0) g->ended = true;
  g->isnew = isNew ? 1 : 0;
  if (winner.size() > 1) endIfNoEndArrives(rowTid);
  return true;
}

// The last two tables can end at nearly the same moment, one on each device:
// each device then finds the other's table still open and ends nothing. So
// when a table's end arrives and leaves no table open, the creator's device
// waits a little for the other device's tourney row (which follows its last
// table's row at once) and, when none came, writes the tourney's end itself.
// Only the creator does, so the two devices never write two ends.
void GameManager::endIfNoEndArrives(const std::string& tid) {
  auto openButDecided = [this, tid] {
    std::optional<Value> tourney = Db.getTournamentRow(tid);
    if (!tourney || getString(*tourney, "winner").size() > 1 || getInt(*tourney, "ended") > 0) return false;
    if (getString(*tourney, "creator") != user()) return false;
    std::vector<std::string> ids = Db.getGameIDsFromTournament(tid);
    if (ids.empty() || static_cast<long long>(ids.size()) < getInt(*tourney, "gcount")) return false;
    for (const auto& gid : ids) {
      std::optional<Value> g = Db.getGameRow(gid);
      if (!g || getString(*g, "winner").size() <= 1) return false;
    }
    return true;
  };
  if (!openButDecided()) return;
  services.frame->after(kLateTourneyEndMs, [this, tid, openButDecided] {
    if (!openButDecided()) return;
    WinnerResult r = checkTourneyWinner(tid);
    if (r.winner) setTourneyEnd(tid, *r.winner);
  });
}

void GameManager::markGamesAndTourneyAsNotNew(const std::string& tid) {
  Db.markGamesAndTourneyAsNotNew(tid);
  if (Value* rec = record(tid)) (*rec)["isnew"] = false;
  for (const auto& gid : getTournamentGameIDs(tid))
    if (Game* g = game(gid)) g->isnew = 0;
}

// ---------------------------------------------------------------- cleanup of finished tourneys

bool GameManager::tablesClosed(const std::string& tid) const {
  std::optional<Value> tourney = Db.getTournamentRow(tid);
  if (!tourney) return true;
  std::vector<std::string> ids = Db.getGameIDsFromTournament(tid);
  if (static_cast<long long>(ids.size()) < getInt(*tourney, "gcount")) return false;
  for (const auto& gid : ids) {
    std::optional<Value> row = Db.getGameRow(gid);
    if (!row) return false;
    // A table ended by a surrender or a time-out gets no closing move.
    if (getString(*row, "surrendered").size() > 1 || getInt(*row, "timedout") == 1) continue;
    bool won = false;
    for (const auto& a : Db.getActions(gid))
      if (getString(a, "action") == "gameWin") won = true;
    if (!won) return false;
  }
  return true;
}

void GameManager::cleanupWhenClosed(const std::string& tid) {
  if (!tablesClosed(tid)) {
    cleanupWaiting_.insert(tid);
    return;
  }
  cleanupWaiting_.erase(tid);
  link().permDelete(tid);
}

void GameManager::actionStored(const Value& actionRecord) {
  const std::string tid = getString(actionRecord, "tid");
  if (!heldEnds_.empty()) retryHeldEnds(tid);
  if (cleanupWaiting_.empty()) return;
  if (getString(actionRecord, "action") == "gameWin" && cleanupWaiting_.count(tid)) cleanupWhenClosed(tid);
}

void GameManager::onSyncComplete(const Value& event) {
  // After an error-free sync the server has handed over everything it held
  // for this device, so nothing of those tourneys is still on its way there.
  const Value error = event.value("error", Value(true));
  if (!(error.is_boolean() && !error.get<bool>())) return;
  std::set<std::string> waiting;
  waiting.swap(cleanupWaiting_);
  for (const auto& tid : waiting)
    link().permDelete(tid);
}

}  // namespace vantor
