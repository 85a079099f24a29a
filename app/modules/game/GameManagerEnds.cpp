// Ends: those the opponent's rows claim, borne out here, and surrender,
// time-out and table and tourney ends written on this device.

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

// ---------------------------------------------------------------- claimed ends
//
// A modified client can write any end into its rows. So an end the opponent
// claims is taken only when this device's own rows bear it out: every table
// closed here by its "gameWin" row with the same winners, or the player idle
// on every open table for longer than the time limit by this device's own
// server clock, or an end in the player's favour (the opponent concedes).
// The player's own surrender comes from the player's own devices.

GameManager::Claim GameManager::tourneyClaim(const Value& m, const std::optional<Value>& stored) {
  // Decides what happens to an end in an incoming tourney row: take it, keep the stored end, or
  // hold the message until this device's rows bear it out. Only the store and the server clock are
  // read here, nothing is changed.
  const std::string me = user(), from = getString(m, "from"), claimed = getString(m, "winner");
  const std::string surrendered = getString(m, "surrendered");
  const bool timedout = binToBool(field(m, "timedout"));
  // A winner of at most one character counts as none. Once a real winner is stored the end is
  // settled: a repeat with the same winner, surrender and time-out is taken again without harm,
  // and a differing one never replaces it.
  if (stored && getString(*stored, "winner").size() > 1) {
    const bool same = getString(*stored, "winner") == claimed && getString(*stored, "surrendered") == surrendered &&
                      binToBool(field(*stored, "timedout")) == timedout;
    return same ? Claim::take : Claim::keepStored;
  }
  // A row without a winner claims no end, and an end won by this player costs the sender the
  // tourney, so neither needs proof.
  if (claimed.size() <= 1 || claimed == me) return Claim::take;
  // From here on the claimed winner is not this player, so it has to be the sender. A row that
  // names anyone else waits.
  if (claimed != from) return Claim::hold;
  const std::string tid = field(m, "tid").is_string() ? getString(m, "tid") : getString(m, "_id");
  if (timedout) return idleTooLong(tid, me) ? Claim::take : Claim::hold;
  // This would be a surrender by this player reported by the opponent, which the opponent's word
  // alone can't settle.
  if (surrendered.size() > 1) return Claim::hold;
  return playedOutBy(tid, claimed) ? Claim::take : Claim::hold;
}

GameManager::Claim GameManager::gameClaim(const Value& m, const std::optional<Value>& stored) {
  const std::string me = user(), from = getString(m, "from"), claimed = getString(m, "winner");
  // The same rule as for a tourney: a stored winner stands, and only an identical end passes.
  if (stored && getString(*stored, "winner").size() > 1) {
    const bool same = getString(*stored, "winner") == claimed &&
                      getString(*stored, "surrendered") == getString(m, "surrendered") &&
                      binToBool(field(*stored, "timedout")) == binToBool(field(m, "timedout"));
    return same ? Claim::take : Claim::keepStored;
  }
  if (claimed.size() <= 1 || claimed == me) return Claim::take;
  if (claimed != from) return Claim::hold;
  const std::string gid = field(m, "gid").is_string() ? getString(m, "gid") : getString(m, "_id");
  // A table without a usable "gameWin" row has no closing winner, and an empty optional never
  // equals a name, so such a table falls through to the check of its tourney.
  if (closingWinner(gid) == claimed) return Claim::take;
  // An open table ends with its tourney's end once that end was taken here.
  const std::string tid = stored ? getString(*stored, "tid") : getString(m, "tid");
  std::optional<Value> t = Db.getTournamentRow(tid);
  // The tourney's stored end must name the same winner and come from a time-out or from this
  // player's own surrender. A tourney that was played out does not carry an open table with it,
  // since there each table has its own closing row.
  if (t && getString(*t, "winner") == claimed &&
      (binToBool(field(*t, "timedout")) || getString(*t, "surrendered") == me))
    return Claim::take;
  return Claim::hold;
}

// Gives the name of the player who won the table by its stored actions, or nothing while no
// "gameWin" row is there. The winner field of the table row is not consulted, because that is the
// very claim being checked.
std::optional<std::string> GameManager::closingWinner(const std::string& gid) const {
  std::optional<Value> g = Db.getGameRow(gid);
  if (!g) return std::nullopt;
  std::vector<std::string> names = playerNames(decodedPlayers(field(*g, "players")));
  // Guarantees two entries, so that `names[0]` and `names[1]` exist even for a row with a short or
  // unreadable player list.
  names.resize(2);
  const Value players = playersValue(names);
  for (const auto& a : Db.getActions(gid)) {
    if (getString(a, "action") != "gameWin") continue;
    const long long position = getInt(a, "position");
    if (position != 1 && position != 2) return std::nullopt;
    // The action stores a seat, 1 or 2, and who sits there depends on the hand. If the first
    // player has seat 2 in that hand, a row with position 2 gives the first name and one with
    // position 1 the second.
    return position == _getPosition(players, names[0], getInt(a, "hand")) ? names[0] : names[1];
  }
  return std::nullopt;
}

bool GameManager::playedOutBy(const std::string& tid, const std::string& winner) const {
  std::optional<Value> t = Db.getTournamentRow(tid);
  if (!t) return false;
  const std::vector<std::string> ids = Db.getGameIDsFromTournament(tid);
  // Fewer tables here than the tourney was created with means that some have not arrived yet. With
  // 2 of 3 tables known nothing is proven, even if the same player won both.
  if (ids.empty() || static_cast<long long>(ids.size()) < getInt(*t, "gcount")) return false;
  std::map<std::string, int> wins;
  for (const auto& gid : ids) {
    std::optional<std::string> w = closingWinner(gid);
    if (!w) return false;
    ++wins[*w];
  }
  int best = 0;
  std::string leader;
  bool tie = false;
  // Finds the highest count of wins and whether it is shared. Wins of 2 and 1 give a leader; 1 and
  // 1 set `tie`, and the claim is not borne out. A later, higher count clears the tie again.
  for (const auto& [name, n] : wins) {
    if (n > best) {
      best = n;
      leader = name;
      tie = false;
    } else if (n == best) {
      tie = true;
    }
  }
  return !tie && leader == winner;
}

// True only if every open table waits for `idle` and the newest move on any table is older than
// the limit. Without server time, the tourney row or all of its tables, the answer is false.
bool GameManager::idleTooLong(const std::string& tid, const std::string& idle) const {
  auto now = services.account->serverTime();
  std::optional<Value> t = Db.getTournamentRow(tid);
  if (!now || !t) return false;
  const std::vector<std::string> ids = Db.getGameIDsFromTournament(tid);
  if (ids.empty() || static_cast<long long>(ids.size()) < getInt(*t, "gcount")) return false;
  // The newest move over all tables counts, closed ones included. A single recent move anywhere
  // therefore keeps the whole tourney from timing out.
  long long newest = 0;
  int open = 0;
  for (const auto& gid : ids) {
    const std::vector<Value> actions = Db.getActions(gid);
    const Value* top = nullptr;
    for (const auto& a : actions)
      if (!top || getInt(a, "hand") * 1000 + getInt(a, "actioncounter") >
                      getInt(*top, "hand") * 1000 + getInt(*top, "actioncounter"))
        top = &a;
    // A table not dealt yet, or a move without its server time, never times out.
    if (!top || getInt(*top, "stime") <= 0) return false;
    newest = std::max(newest, getInt(*top, "stime"));
    // A closed table is skipped only after its last move went into `newest`; whose turn it shows
    // no longer matters.
    if (closingWinner(gid)) continue;
    ++open;
    std::optional<Value> g = Db.getGameRow(gid);
    if (!g) return false;
    const int position = _getPosition(decodedPlayers(field(*g, "players")), idle, getInt(*top, "hand"));
    // One open table that waits for the other player is enough to refuse the time-out.
    if (getInt(*top, "nextturn") != position) return false;
  }
  // With no open table left the tourney was played out and is not a matter of time. The limit
  // itself is still in time; only going past it counts.
  return open > 0 && *now - newest > _turnTimeLimit;
}

void GameManager::retryHeldEnds(const std::string& tid) {
  // Tables first: a tourney's end may need its tables' ends.
  for (const char* kind : {"game ", "tourney "}) {
    // The keys are gathered first because the calls below can add or remove entries of
    // `heldEnds_`, which would upset a loop running over the map itself.
    std::vector<std::string> keys;
    for (const auto& [key, held] : heldEnds_) {
      const std::string heldTid = field(held.message, "tid").is_string() ? getString(held.message, "tid")
                                                                          : getString(held.message, "_id");
      if (key.rfind(kind, 0) == 0 && heldTid == tid) keys.push_back(key);
    }
    for (const auto& key : keys) {
      // Looked up afresh, since handling an earlier key may already have removed this one.
      auto it = heldEnds_.find(key);
      if (it == heldEnds_.end()) continue;
      // A copy, because the handler may erase the map entry while it is still reading the message.
      const HeldEnd held = it->second;
      const bool taken = key.rfind("game ", 0) == 0 ? incomingGame(held.message, held.isNew)
                                                    : incomingTourney(held.message, held.request, held.isNew);
      // The receipt goes out only when the message was taken and is not held again under its key.
      // Otherwise it stays unacknowledged and the server can offer it again.
      if (taken && !heldEnds_.count(key) && held.message.contains("_id"))
        link().send(Value{{"_name", "rcpt"}, {"_id", held.message["_id"]}}, std::nullopt);
    }
  }
}

// ---------------------------------------------------------------- ends

GameManager::WinnerResult GameManager::checkTourneyWinner(const std::string& tid) {
  WinnerResult r;
  std::vector<std::string> ids = getTournamentGameIDs(tid);
  r.tableCount = static_cast<int>(ids.size());
  std::vector<std::string> distinct;
  int decided = 0;
  for (const auto& gid : ids) {
    // A table that is not in memory is left out of `decided` but is part of `tableCount`, so the
    // two differ and no winner comes out.
    Game* g = game(gid);
    if (!g) continue;
    std::string winner = g->winner;
    if (winner.empty()) {
      // A table the opponent decided whose last actions this device has not
      // replayed yet: its stored row already names the winner. Without it a
      // tourney whose last two tables end at nearly the same moment on the
      // two devices would never be ended by either.
      auto row = Db.getGameRow(gid);
      if (row) winner = getString(*row, "winner");
    }
    if (!winner.empty()) {
      ++decided;
      ++r.winsByName[winner];
      if (std::find(distinct.begin(), distinct.end(), winner) == distinct.end()) distinct.push_back(winner);
    }
    if (g->isnew) r.anyNew = true;
  }
  // A tourney is decided only at all of its tables, not at those known so far.
  const long long gcount = getTourneyGameCount(tid);
  // Both comparisons are needed. With 2 tables known of 3 and both decided, `decided` equals
  // `tableCount`, but 2 is less than 3 and the tourney stays open.
  if (decided > 0 && decided == r.tableCount && decided >= gcount) {
    if (distinct.size() == 1) r.winner = distinct[0];
    else r.winner = r.winsByName[distinct[0]] > r.winsByName[distinct[1]] ? distinct[0] : distinct[1];
  }
  return r;
}

// Brings a table in memory in line with an end that is already stored; a table that isn't loaded
// needs nothing. `gameWon` is set here only when a time-out value is passed.
void GameManager::applyTableEnd(const std::string& gid, const std::string& winner, long long ended,
                                const std::optional<std::string>& surrendered, std::optional<int> timedout) {
  if (Game* g = game(gid)) {
    g->winner = winner;
    g->ended = ended > 0;
    g->surrendered = surrendered.value_or("");
    g->timedout = timedout.value_or(0);
    if (timedout) g->gameWon = true;
  }
}

bool GameManager::setEndGame(const std::string& gid, const std::string& winner,
                             const std::optional<std::string>& surrendered, std::optional<int> timedout) {
  auto now = services.account->serverTime();
  if (!now) {
    console("No server time: the end of table " + gid + " is not stored");
    return false;
  }
  Game* g = game(gid);
  // The buy-in goes into the row key. It comes from the loaded table or else from the stored row,
  // and without either there is nothing to end.
  long long bet = g ? g->gameBet : 0;
  if (!g) {
    auto row = Db.getGameRow(gid);
    if (!row) return false;
    bet = getInt(*row, "bet");
  }
  std::string key = Cryption::getGameRowKey(gid, winner, bet);
  if (!Db.setEndGame(gid, key, winner, surrendered ? Value(*surrendered) : Value(),
                     timedout ? Value(*timedout) : Value(), *now))
    return false;
  // Memory and the link follow only after the store has accepted the end, so a failed write leaves
  // the table open here and unannounced.
  applyTableEnd(gid, winner, *now, surrendered, timedout);
  link().sendGameRow(gid, Value());
  return true;
}

bool GameManager::setTourneyEnd(const std::string& tid, const std::string& winner,
                                const std::optional<std::string>& surrendered, bool timedout) {
  auto now = services.account->serverTime();
  if (!now) {
    console("No server time: the end of tourney " + tid + " is not stored");
    return false;
  }
  // The end time is part of the key, so the key and the stored row must use the same `now`.
  // Reading the clock a second time could give a key that does not fit its row.
  std::string key = Cryption::getTourneyRowKey(tid, winner, *now, getTourneyBuyin(tid), getTourneyGameCount(tid));
  if (!Db.setTourneyEnd(tid, key, winner, *now, surrendered ? Value(*surrendered) : Value(), timedout)) return false;
  link().sendTourneyRow(tid, "");
  if (timedout) link().permDelete(tid);
  return true;
}

void GameManager::setWinForGamesWithNoWin(const std::string& tid, const std::string& winner,
                                          const std::optional<std::string>& surrendered, std::optional<int> timedout) {
  // Each table is its own write and its result is dropped, so one that fails does not stop the
  // rest. `endWithTables` is the way to end all of them or none.
  for (const auto& gid : Db.getIDOfUnFinishedGamed(tid)) setEndGame(gid, winner, surrendered, timedout);
}

bool GameManager::endWithTables(const std::string& tid, const std::string& winner,
                                const std::optional<std::string>& surrendered, bool timedout,
                                const std::optional<std::string>& tablesSurrendered) {
  auto now = services.account->serverTime();
  if (!now) {
    console("No server time: the end of tourney " + tid + " is not stored");
    return false;
  }
  auto stored = Db.getTournamentRow(tid);
  if (!stored) return false;
  // The open tables are listed before any end is written, since afterwards the store would no
  // longer report them as unfinished. The same list later serves memory and the link.
  const std::vector<std::string> open = Db.getIDOfUnFinishedGamed(tid);
  const std::optional<int> tableTimedout = timedout ? std::optional<int>(1) : std::nullopt;
  {
    // The tourney's end and its tables' ends reach the file together, or not at all.
    platform::sql::Transaction tx(Db.connection());
    if (tx.beginResult() != SQLITE_OK) return false;
    std::string key = Cryption::getTourneyRowKey(tid, winner, *now, getInt(*stored, "bet"), getInt(*stored, "gcount"));
    if (!Db.setTourneyEnd(tid, key, winner, *now, surrendered ? Value(*surrendered) : Value(), timedout)) {
      tx.rollback();
      return false;
    }
    for (const auto& gid : open) {
      Game* g = game(gid);
      long long bet = g ? g->gameBet : getInt(*stored, "bet");
      if (!Db.setEndGame(gid, Cryption::getGameRowKey(gid, winner, bet), winner,
                         tablesSurrendered ? Value(*tablesSurrendered) : Value(),
                         tableTimedout ? Value(*tableTimedout) : Value(), *now)) {
        // A single table that can't be stored takes back the tourney's end and the table ends
        // written before it.
        tx.rollback();
        return false;
      }
    }
    if (tx.commit() != SQLITE_OK) return false;
  }
  // Runs after the commit, outside the transaction, so neither memory nor the opponent learns of
  // an end that was rolled back.
  for (const auto& gid : open) applyTableEnd(gid, winner, *now, tablesSurrendered, tableTimedout);
  // The tourney goes out before its tables because the receiver's `gameClaim` accepts the end of
  // an open, timed-out table only once it has taken the tourney's end.
  link().sendTourneyRow(tid, "");
  if (timedout) link().permDelete(tid);
  for (const auto& gid : open) link().sendGameRow(gid, Value());
  return true;
}

bool GameManager::surrender(const std::string& tid, const std::string& winner, const std::string& surrenderer) {
  // The surrenderer is written to the tourney row and to each open table. Tables that were already
  // decided keep their own winner.
  return endWithTables(tid, winner, surrenderer, false, surrenderer);
}

bool GameManager::timeOutTourney(const std::string& tid, const std::string& winner, const std::string& idle) {
  // The idle player's name goes into the tourney row alone; the tables get only the time-out flag
  // and no surrenderer.
  if (!endWithTables(tid, winner, idle, true, std::nullopt)) return false;
  markGamesAndTourneyAsNotNew(tid);
  return true;
}

}  // namespace vantor
