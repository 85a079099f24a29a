// Tourneys, tables and action rows in the store.

#include "modules/Db.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "build_settings.h"
#include "config.h"
#include "modules/Cryption.h"
#include "modules/I18N.h"
#include "modules/Popup.h"
#include "modules/UniqueID.h"
#include "modules/user/User.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/digest.h"
#include "platform/files.h"

#include "modules/DbValues.h"

namespace vantor {

using platform::Value;
namespace sql = platform::sql;
using namespace dbdetail;

// ---------------------------------------------------------------- tourneys

bool DbModule::insertTourney(const Value& t) {
  Value id = field(t, "id"), winner = textOr(field(t, "winner"), ""), ended = field(t, "ended");
  Value bet = field(t, "bet"), gcount = field(t, "gcount");
  std::string key = Cryption::getTourneyRowKey(id, winner, ended, bet, gcount);
  Value endedStored = ended.is_null() ? Value(0) : floored(ended);
  // An upsert, so that the local columns (deleted, playable) survive a
  // stored row coming in again.
  return write("insertTourney",
               "INSERT INTO tourneys (id, players, bet, started, ended, creator, name, gametype, structure, "
               "ownerid, status, accepted, declined, cancelled, winner, isnew, tcount, gcount, israndom, "
               "surrendered, timedout, k) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
               "ON CONFLICT(id) DO UPDATE SET players = excluded.players, bet = excluded.bet, "
               "started = excluded.started, ended = excluded.ended, creator = excluded.creator, "
               "name = excluded.name, gametype = excluded.gametype, structure = excluded.structure, "
               "ownerid = excluded.ownerid, status = excluded.status, accepted = excluded.accepted, "
               "declined = excluded.declined, cancelled = excluded.cancelled, winner = excluded.winner, "
               "isnew = excluded.isnew, tcount = excluded.tcount, gcount = excluded.gcount, "
               "israndom = excluded.israndom, surrendered = excluded.surrendered, "
               "timedout = excluded.timedout, k = excluded.k",
               {id, jsonText(field(t, "players")), bet, floored(field(t, "started")), endedStored,
                field(t, "creator"), field(t, "name"), field(t, "gametype"), field(t, "structure"), ownerOfRows(),
                field(t, "status"), flag(field(t, "accepted")), flag(field(t, "declined")),
                flag(field(t, "cancelled")), winner, flag(field(t, "isnew")), field(t, "tcount"), gcount,
                flag(field(t, "israndom")), textOr(field(t, "surrendered"), ""), flag(field(t, "timedout")),
                key});
}

std::map<std::string, Value> DbModule::getTourneys(const std::optional<std::vector<std::string>>& ids) {
  std::map<std::string, Value> out;
  std::string text = "SELECT * FROM tourneys WHERE ownerid = ? AND deleted = 0 AND declined != 1";
  std::vector<Value> values{ownerOfRows()};
  if (ids) {
    if (ids->empty()) return out;
    text += " AND id IN (" + placeholders(ids->size()) + ")";
    for (const auto& id : *ids) values.emplace_back(id);
  }
  text += " ORDER BY started ASC, rowid ASC";
  int order = 0;
  for (auto& row : read(text, values)) {
    Value players = platform::parseJson(platform::getString(row, "players"));
    row["players"] = players.is_discarded() ? Value::array() : players;
    row["order"] = ++order;
    out[platform::getString(row, "id")] = row;
  }
  return out;
}

std::optional<Value> DbModule::getTournamentRow(std::string_view id) {
  auto rows = read("SELECT * FROM tourneys WHERE id = ?", {std::string(id)});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

std::vector<Value> DbModule::getWaitingTournamentRequests() {
  return read(
      "SELECT * FROM tourneys WHERE ownerid = ? AND accepted = 0 AND creator != ? AND deleted != 1 "
      "AND declined != 1 ORDER BY rowid",
      {ownerOfRows(), userName()});
}

std::vector<std::string> DbModule::getDeleteTournaments() {
  std::vector<std::string> out;
  for (const auto& row : read("SELECT id FROM tourneys WHERE deleted = 1 AND status > 0"))
    out.push_back(platform::getString(row, "id"));
  return out;
}

bool DbModule::markTournamentAsDeleted(std::string_view id) {
  return write("markTournamentAsDeleted", "UPDATE tourneys SET deleted = 1 WHERE id = ?", {std::string(id)});
}
bool DbModule::setAsAccepted(std::string_view id) {
  return write("setAsAccepted", "UPDATE tourneys SET accepted = 1, status = 0 WHERE id = ?", {std::string(id)});
}
bool DbModule::setAsDeclined(std::string_view id) {
  return write("setAsDeclined", "UPDATE tourneys SET declined = 1, status = 0 WHERE id = ?", {std::string(id)});
}
bool DbModule::setAsCancelled(std::string_view id) {
  return write("setAsCancelled", "UPDATE tourneys SET cancelled = 1, status = 0 WHERE id = ?",
               {std::string(id)});
}
bool DbModule::setNotPlayable(std::string_view id) {
  return write("setNotPlayable", "UPDATE tourneys SET playable = 0 WHERE id = ?", {std::string(id)});
}

bool DbModule::setTourneyEnd(std::string_view id, std::string_view key, const Value& winner, const Value& ended,
                             const Value& surrendered, bool timedout) {
  return write("setTourneyEnd",
               "UPDATE tourneys SET winner = ?, ended = ?, k = ?, status = 0, "
               "surrendered = COALESCE(?, surrendered), timedout = CASE WHEN ? = 1 THEN 1 ELSE timedout END "
               "WHERE id = ?",
               {textOr(winner, ""), ended, std::string(key), surrendered.is_string() ? surrendered : Value(),
                timedout ? 1 : 0, std::string(id)});
}

bool DbModule::markGamesAndTourneyAsNotNew(const std::optional<std::string>& tid) {
  if (!tid) return false;
  write("markGamesAndTourneyAsNotNew", "UPDATE games SET isnew = 0 WHERE tid = ?", {*tid});
  write("markGamesAndTourneyAsNotNew", "UPDATE tourneys SET isnew = 0 WHERE id = ?", {*tid});
  return true;
}

bool DbModule::deleteTournament(std::string_view tid) {
  const Value id = std::string(tid);
  return write("deleteTournament", "DELETE FROM tourneys WHERE id = ?", {id}) &&
         write("deleteTournament", "DELETE FROM games WHERE tid = ?", {id}) &&
         write("deleteTournament", "DELETE FROM actions WHERE tid = ?", {id}) &&
         write("deleteTournament", "DELETE FROM chat WHERE tourneyid = ?", {id});
}

// ---------------------------------------------------------------- games

bool DbModule::insertGame(const Value& g) {
  // A hand of 0 (or none) keeps the stored hand; the local columns hidden
  // and deleted survive an incoming row. The key goes: it was made over the
  // values that this row replaces.
  return write("insertGame",
               "INSERT INTO games (id, tid, bet, ownerid, hand, name, players, gametype, structureid, ended, "
               "winner, surrendered, timedout, status, isnew) "
               "VALUES (?, ?, ?, ?, NULLIF(?, 0), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
               "ON CONFLICT(id) DO UPDATE SET tid = excluded.tid, bet = excluded.bet, "
               "ownerid = excluded.ownerid, hand = COALESCE(excluded.hand, games.hand), "
               "name = excluded.name, players = excluded.players, gametype = excluded.gametype, "
               "structureid = excluded.structureid, ended = excluded.ended, winner = excluded.winner, "
               "surrendered = excluded.surrendered, timedout = excluded.timedout, "
               "status = excluded.status, isnew = excluded.isnew, k = ''",
               {field(g, "id"), field(g, "tid"), field(g, "bet"), ownerOfRows(), field(g, "hand"),
                textOr(field(g, "name"), ""), jsonText(field(g, "players")), field(g, "gametype"),
                field(g, "structureid"), field(g, "ended").is_null() ? Value(0) : field(g, "ended"),
                textOr(field(g, "winner"), ""), textOr(field(g, "surrendered"), ""),
                flag(field(g, "timedout")), field(g, "status"), flag(field(g, "isnew"))});
}

std::vector<Value> DbModule::getGames(const std::optional<std::vector<std::string>>& ids) {
  std::string text = "SELECT * FROM games WHERE ownerid = ? AND deleted = 0";
  std::vector<Value> values{ownerOfRows()};
  if (ids) {
    if (ids->empty()) return {};
    text += " AND id IN (" + placeholders(ids->size()) + ")";
    for (const auto& id : *ids) values.emplace_back(id);
  }
  return read(text + " ORDER BY rowid", values);
}

std::optional<Value> DbModule::getGameRow(std::string_view id) {
  auto rows = read("SELECT * FROM games WHERE id = ?", {std::string(id)});
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

std::vector<std::string> DbModule::getGameIDsFromTournament(std::string_view tid) {
  std::vector<std::string> out;
  for (const auto& row : read("SELECT id FROM games WHERE tid = ? AND deleted = 0 ORDER BY rowid", {std::string(tid)}))
    out.push_back(platform::getString(row, "id"));
  return out;
}

std::vector<std::string> DbModule::getIDOfUnFinishedGamed(std::string_view tid) {
  std::vector<std::string> out;
  for (const auto& row :
       read("SELECT id FROM games WHERE tid = ? AND IFNULL(winner, '') = '' ORDER BY rowid", {std::string(tid)}))
    out.push_back(platform::getString(row, "id"));
  return out;
}

bool DbModule::setEndGame(std::string_view id, std::string_view key, const Value& winner, const Value& surrendered,
                          const Value& timedout, const Value& ended) {
  Value timedoutFlag = timedout.is_null() ? Value() : Value(flag(timedout));
  return write("setEndGame",
               "UPDATE games SET winner = ?, ended = ?, status = 0, k = ?, "
               "surrendered = COALESCE(?, surrendered), timedout = COALESCE(?, timedout) WHERE id = ?",
               {textOr(winner, ""), ended, std::string(key), surrendered.is_string() ? surrendered : Value(),
                timedoutFlag, std::string(id)});
}

void DbModule::updateGameHand(std::string_view id, long long hand) {
  write("updateGameHand", "UPDATE games SET hand = ? WHERE id = ?", {hand, std::string(id)});
}

void DbModule::updateRandomInGameRows(std::string_view tid, std::string_view name) {
  write("updateRandomInGameRows", "UPDATE games SET players = REPLACE(players, ?, ?) WHERE tid = ?",
        {"_random", std::string(name), std::string(tid)});
}

bool DbModule::markGameAsHidden(std::string_view id) {
  return write("markGameAsHidden", "UPDATE games SET hidden = 1 WHERE id = ?", {std::string(id)});
}
bool DbModule::unhideAllGames() { return write("unhideAllGames", "UPDATE games SET hidden = 0", {}); }
void DbModule::deleteAllGames() {
  writeUntested("deleteAllGames", "DELETE FROM games", {});
  writeUntested("deleteAllGames", "DELETE FROM tourneys", {});
}

// ---------------------------------------------------------------- actions

bool DbModule::insertActions(const std::vector<Value>& actions) {
  // One unit: every row reaches the file with the commit, or none does.
  sql::Transaction tx(db_);
  if (tx.beginResult() != SQLITE_OK) {
    reportDbError(tx.beginResult(), "BEGIN TRANSACTION");
    return false;
  }
  sql::Statement st = db_.prepare(
      "INSERT INTO actions (id, hand, gameid, tid, actioncounter, position, action, amount, round, p1chips, "
      "p2chips, pot, cards, nextturn, status, isnew, k, stime) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  if (!st.ok()) {
    reportDbError(st.prepareResult(), "INSERT INTO actions");
    return false;
  }
  for (const auto& a : actions) {
    st.reset();
    Value isnew = field(a, "isnew");
    int rc = st.bindAll({field(a, "id"), field(a, "hand"), field(a, "gameid"), field(a, "tid"),
                         field(a, "actioncounter"), field(a, "position"), field(a, "action"), field(a, "amount"),
                         field(a, "round"), field(a, "p1chips"), field(a, "p2chips"), jsonText(field(a, "pot")),
                         field(a, "cards"), field(a, "nextturn"), field(a, "status"),
                         isnew.is_null() ? Value(0) : Value(flag(isnew)), field(a, "k"), field(a, "stime")});
    if (rc == SQLITE_OK) rc = st.step();
    // A row already stored stays as it was; anything else undoes the batch.
    if (isDbFailure(rc)) {
      reportDbError(rc, st.sqlText());
      console("Database write failed in insertActions");
      return false;
    }
  }
  int rc = tx.commit();
  if (isDbFailure(rc)) {
    reportDbError(rc, "COMMIT");
    console("Database write failed in insertActions: COMMIT");
    return false;
  }
  return true;
}

std::vector<Value> DbModule::getActions(std::string_view gameId, bool onlyNew, std::optional<long long> firstHand) {
  std::string text = "SELECT * FROM actions WHERE gameid = ?";
  std::vector<Value> values{std::string(gameId)};
  if (onlyNew) text += " AND isnew = 1";
  if (firstHand && *firstHand > 1) {
    text += " AND hand >= ?";
    values.emplace_back(*firstHand);
  }
  return read(text, values);
}

std::vector<Value> DbModule::getAllNewestActions() {
  return read(
      "SELECT actions.*, actions.hand * 1000 + actions.actioncounter AS actionSum FROM actions "
      "JOIN (SELECT gameid, MAX(hand * 1000 + actioncounter) AS top FROM actions GROUP BY gameid) newest "
      "ON newest.gameid = actions.gameid AND newest.top = actions.hand * 1000 + actions.actioncounter "
      "ORDER BY actionSum ASC");
}

long long DbModule::getLatestUnseenHandNo(std::string_view gameId) {
  auto rows = read("SELECT MAX(hand) AS hand FROM actions WHERE gameid = ? AND isnew = 0", {std::string(gameId)});
  if (rows.empty() || rows[0]["hand"].is_null()) return 1;
  return platform::getInt(rows[0], "hand");
}

bool DbModule::markActionsAsNotNewIDs(const std::vector<std::string>& ids) {
  for (const auto& id : ids) writeUntested("markActionsAsNotNewIDs", "UPDATE actions SET isnew = 0 WHERE id = ?", {id});
  return true;
}

bool DbModule::markActionsAsNotNewID(std::string_view id) {
  writeUntested("markActionsAsNotNewID", "UPDATE actions SET isnew = 0 WHERE id = ?", {std::string(id)});
  return true;
}

void DbModule::deleteAllActions() { writeUntested("deleteAllActions", "DELETE FROM actions", {}); }

std::vector<Value> DbModule::getUndelivered() {
  std::vector<Value> out;
  const long long me = ownerOfRows();
  for (auto& row : read("SELECT actions.*, games.players AS players FROM actions JOIN games ON games.id = "
                        "actions.gameid WHERE actions.status = 0 AND games.ownerid = ? ORDER BY actions.rowid",
                        {me})) {
    row["type"] = "action";
    out.push_back(std::move(row));
  }
  for (auto& row : read("SELECT * FROM games WHERE status = 0 AND ownerid = ? ORDER BY rowid", {me})) {
    row["type"] = "game";
    out.push_back(std::move(row));
  }
  for (auto& row : read("SELECT * FROM tourneys WHERE status = 0 AND ownerid = ? ORDER BY rowid", {me})) {
    row["type"] = "tourney";
    out.push_back(std::move(row));
  }
  return out;
}

void DbModule::markAsDelivered(std::string_view kind, std::string_view id) {
  const char* text = nullptr;
  if (kind == "action") text = "UPDATE actions SET status = 1 WHERE id = ?";
  else if (kind == "game") text = "UPDATE games SET status = 1 WHERE id = ?";
  else if (kind == "tourney") text = "UPDATE tourneys SET status = 1 WHERE id = ?";
  if (text) write("markAsDelivered", text, {std::string(id)});
}

// ---------------------------------------------------------------- tourney counts

long long DbModule::getTourneyCount(const std::optional<std::string>& player) {
  if (!player) return 0;
  auto rows = read("SELECT tcount FROM tourneycount WHERE player = ?", {*player});
  return rows.empty() ? 0 : platform::getInt(rows[0], "tcount");
}

bool DbModule::incrementTourneyCount(std::string_view player) {
  return write("incrementTourneyCount",
               "INSERT OR REPLACE INTO tourneycount (player, tcount) VALUES "
               "(?1, COALESCE((SELECT tcount FROM tourneycount WHERE player = ?1), 0) + 1)",
               {std::string(player)});
}

bool DbModule::setTourneyCount(std::string_view player, long long count) {
  return write("setTourneyCount", "INSERT OR REPLACE INTO tourneycount (player, tcount) VALUES (?, ?)",
               {std::string(player), count});
}

}  // namespace vantor
