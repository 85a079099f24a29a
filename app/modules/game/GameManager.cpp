// Records and queries: loading the store's tourneys and tables, and every
// question the screens ask about them.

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

GameManager::GameManager() = default;

// ---------------------------------------------------------------- helpers

const Value* GameManager::record(const std::string& tid) const {
  // The pointer leads into `tournaments` itself and is null for an unknown id.
  // refreshTournamentsFromDb replaces the map's whole content, so a pointer taken before it must
  // not be used after it.
  auto it = tournaments.find(tid);
  return it == tournaments.end() ? nullptr : &it->second;
}
Value* GameManager::record(const std::string& tid) {
  auto it = tournaments.find(tid);
  return it == tournaments.end() ? nullptr : &it->second;
}

std::string GameManager::user() const { return services.account->userName(); }

void GameManager::console(const std::string& line) const {
  services.frame->console(line);
}

void GameManager::popup(std::string id, const std::string& titleKey, const std::string& textKey,
                        const std::vector<Value>& args, std::vector<PopupOptions::KeyButton> buttons) {
  popupQueue().show(PopupOptions::fromCatalogue(std::move(id), titleKey, textKey, args, std::move(buttons)));
}

void GameManager::analytics(const std::string& c, const std::string& a, const std::string& l, double v,
                            const Value& dims) {
  services.frame->analyticsEvent(c, a, l, v, dims);
}

void GameManager::updateRows() {
  services.screens->updateMainSceneTourneyRows();
}

bool GameManager::onTableScreen() const { return services.screens->currentScene() == kTableScene; }

void GameManager::leaveTableFor(const std::string& tid) {
  // Moves to the lobby only when the table screen is current and its scene parameters name this
  // very tourney. Parameters that are no object, or that hold no string id, leave the user where
  // he is.
  if (!onTableScreen()) return;
  Value focus = _sceneParamsWorkAround.is_object() ? _sceneParamsWorkAround.value("tournamentID", Value()) : Value();
  if (focus.is_string() && focus.get<std::string>() == tid) popupQueue().gotoScene(kLobbyScene, sceneOptions());
}

Game* GameManager::game(const std::string& gid) {
  // `games` keeps ownership. Callers get a bare pointer that lasts as long as the map's entry, and
  // null for a table that isn't loaded.
  auto it = games.find(gid);
  return it == games.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- loading

void GameManager::refreshTournamentsFromDb() { tournaments = getTournaments(); }

std::map<std::string, Value> GameManager::getTournaments(const std::optional<std::vector<std::string>>& ids) {
  return Db.getTourneys(ids);
}

namespace {
// A table's view of its manager: ends, the tourney's facts and the table in focus.
class ManagerTableTourney final : public TableTourney {
 public:
  // Holds a plain reference, while tables share this object through their services, so the manager
  // has to outlive every table it made.
  explicit ManagerTableTourney(GameManager& gm) : gm_(gm) {}
  void setEndGame(const std::string& gid, const std::string& winner) override { gm_.setEndGame(gid, winner); }
  std::optional<std::string> checkTourneyWinner(const std::string& tid) override {
    // Passes on only the winner from the manager's fuller answer; an empty optional tells the
    // table that the tourney isn't decided.
    return gm_.checkTourneyWinner(tid).winner;
  }
  void setTourneyEnd(const std::string& tid, const std::string& winner) override { gm_.setTourneyEnd(tid, winner); }
  Value tourneyInfo(const std::string& tid) override {
    return Value{{"isRandom", gm_.isRandom(tid)},
                 {"number", gm_.getTourneyNumber(tid)},
                 {"gameCount", gm_.getTourneyGameCount(tid)}};
  }
  std::string gameName(int type, int structure, bool shortName) override {
    return gm_.getGameName(type, structure, shortName);
  }
  std::string tableInFocus() override { return gm_.services.screens->tableInFocus(); }

 private:
  GameManager& gm_;
};
}  // namespace

GameServices GameManager::tableServices() {
  // Works on a copy of the frame's set: only `tourney` is swapped for this manager's adapter, and
  // the store, cards and frame stay shared with the other tables.
  GameServices s = services.frame->gameServices();
  s.tourney = std::make_shared<ManagerTableTourney>(*this);
  return s;
}

Link& GameManager::link() const { return services.link ? *services.link : contextLink(); }

Game* GameManager::makeGame(const Value& row) {
  // The row's id is always handed to Game::create, which makes this a table built from a stored
  // row: nothing is written to the store or sent for it.
  std::vector<std::string> players = playerNames(decodedPlayers(field(row, "players")));
  // Null is kept apart from false: a null `timedout` reaches the table as no value, a false one as
  // 0 and a true one as 1.
  const Value timed = field(row, "timedout");
  auto made = Game::create(tableServices(), players, static_cast<int>(getInt(row, "hand")),
                           static_cast<int>(getInt(row, "gametype", 1)), static_cast<int>(getInt(row, "structureid")),
                           getInt(row, "bet"), getString(row, "tid"), getString(row, "id"), getString(row, "winner"),
                           getString(row, "surrendered"),
                           timed.is_null() ? std::nullopt : std::optional<int>(binToBool(timed) ? 1 : 0));
  // With no table made, `games` stays as it was and the caller gets null.
  if (!made.game) return nullptr;
  Game* g = made.game.get();
  g->myTurn = binToBool(field(row, "myturn")) ? 1 : 0;
  g->hidden = binToBool(field(row, "hidden"));
  g->myturnservertime = getInt(row, "myturnservertime");
  g->ended = getInt(row, "ended") > 0;
  g->isnew = binToBool(field(row, "isnew")) ? 1 : 0;
  // A winner of at most one character counts as none, as in getTourneyWinner. A finished table
  // that is no longer new starts with its result already known; one still flagged new doesn't get
  // the flag here.
  if (!g->isnew && g->winner.size() > 1) g->gameOverKnown = true;
  // Moving the unique_ptr leaves the object in place, so `g` stays good after this. Assigning over
  // an existing id would destroy the table held there, which is why addGames looks for the id
  // first.
  games[made.id] = std::move(made.game);
  return g;
}

void GameManager::addGames(const std::optional<std::vector<std::string>>& ids) {
  for (const auto& row : Db.getGames(ids)) {
    std::string gid = getString(row, "id");
    // A loaded table carries state and may be pointed to from elsewhere, so a row for a known id
    // is skipped rather than built again. Changed columns in such a row therefore don't reach the
    // table by this path.
    if (games.count(gid)) {
      console("This game already made, will not recreate game object");
      continue;
    }
    makeGame(row);
  }
}

const std::vector<Value>& GameManager::getGameTypes() {
  if (gameTypes_.empty()) {
    // The empty entry takes index 0 so that a type's id is its index. This holds only while the
    // store gives the rows in id order from 1 without gaps. It also makes the list non-empty, so
    // the store isn't asked again here even if it had no types.
    gameTypes_.push_back(Value());  // ids count from 1
    for (auto& row : Db.getGameTypes()) gameTypes_.push_back(row);
  }
  return gameTypes_;
}

std::shared_ptr<BlindStructures> GameManager::getBlindStructures(bool reload) {
  // Fills the shared object in place instead of swapping the pointer, so those who already hold it
  // see reloaded structures too. An empty result is tried again on the next call.
  if (blindStructures_->empty() || reload) *blindStructures_ = structuresFromRows(Db.getStructures());
  return blindStructures_;
}

// ---------------------------------------------------------------- lists and queries

std::vector<Value> GameManager::getSortedTournaments() {
  // Fresh records replace the old ones, and the `gameIDs` lists that getTournamentGameIDs put into
  // those go with them.
  refreshTournamentsFromDb();
  std::vector<Value> mine, running, finished;
  for (auto& [tid, rec] : tournaments) {
    const bool myTurn = MyTurn.myTurnInTourney(tid).first;
    // The user's turn outranks the end: an ended tourney where myTurnInTourney still says yes is
    // listed with the first group, not among the finished.
    if (getInt(rec, "ended") > 0 && !myTurn) finished.push_back(rec);
    else if (myTurn) mine.push_back(rec);
    else running.push_back(rec);
  }
  // Latest end first. Equal end times keep the map's order by id, as do the two groups that aren't
  // sorted.
  std::stable_sort(finished.begin(), finished.end(),
                   [](const Value& a, const Value& b) { return getInt(a, "ended") > getInt(b, "ended"); });
  mine.insert(mine.end(), running.begin(), running.end());
  mine.insert(mine.end(), finished.begin(), finished.end());
  return mine;
}

std::vector<std::string> GameManager::getTournamentGameIDs(const std::string& tid) {
  Value* rec = record(tid);
  // The record is tested first, so an unknown id gives an empty list without the console line that
  // getIsPlayable would write.
  if (!rec || !getIsPlayable(tid)) return {};
  if (rec->contains("gameIDs")) return (*rec)["gameIDs"].get<std::vector<std::string>>();
  std::vector<std::string> ids;
  for (const auto& [gid, g] : games)
    if (g->tournamentID == tid) ids.push_back(gid);
  // The list is kept only once every table is known: a list cached while a
  // table was still on its way would hide that table for the whole run.
  const long long gcount = getInt(*rec, "gcount");
  // With `gcount` 3 and two tables loaded, this falls through to the store's list. The test for
  // empty matters when `gcount` is 0: without it, 0 >= 0 would cache an empty list.
  if (!ids.empty() && static_cast<long long>(ids.size()) >= gcount) {
    (*rec)["gameIDs"] = ids;
    return ids;
  }
  // The store's ids come first, then loaded tables it didn't name: stored a, b and loaded b, c
  // give a, b, c. This merged list isn't cached, so the next call looks again.
  std::vector<std::string> stored = Db.getGameIDsFromTournament(tid);
  for (const auto& id : ids)
    if (std::find(stored.begin(), stored.end(), id) == stored.end()) stored.push_back(id);
  return stored;
}

std::vector<std::string> GameManager::getOpponents() {
  std::vector<std::string> out;
  for (const auto& [tid, rec] : tournaments) {
    // Several tourneys against one opponent yield the name once, at the place where it was first
    // met.
    auto name = getTourneyOponentName(tid);
    if (name && std::find(out.begin(), out.end(), *name) == out.end()) out.push_back(*name);
  }
  return out;
}

std::pair<std::string, bool> GameManager::getTourneyName(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec) {
    console("Trying to get tourney name that is not available now");
    return {"", false};
  }
  std::vector<std::string> names = playerNames(field(*rec, "players"));
  // Guarantees that both indexes below exist: a missing name becomes empty, and names past the
  // second are dropped.
  names.resize(2);
  // Has to be read before replaceRandom, which works on the same vector and would take away the
  // placeholder being looked for.
  const bool random = names[0] == "_random" || names[1] == "_random";
  replaceRandom(names, _l.get("random_substitute_name"));
  return {names[0] + " VS " + names[1] + " " + std::to_string(getInt(*rec, "tcount")), random};
}

std::string GameManager::getTourneyStructureName(const std::string& tid, bool shortName) {
  const Value* rec = record(tid);
  if (!rec) return "";
  const auto& types = getGameTypes();
  const auto& structures = *getBlindStructures();
  const long long type = getInt(*rec, "gametype"), structure = getInt(*rec, "structure");
  // Index 0 is the filler from getGameTypes, and an id past the end has no row; both lead to an
  // empty key instead of a read out of range.
  std::string typeKey = type > 0 && type < static_cast<long long>(types.size()) ? getString(types[type], "name") : "";
  auto s = structures.find(static_cast<int>(structure));
  std::string structKey = s == structures.end() ? "" : s->second.name;
  // The long form is type, then structure. The short form is the structure's short text alone,
  // with the type's short text only as a fallback. getGameName below combines them differently.
  if (!shortName) return _l.get(typeKey) + " " + _l.get(structKey);
  std::string st = structKey.empty() ? "" : _l.get(structKey + "_short");
  return st.empty() ? _l.get(typeKey + "_short") : st;
}

std::string GameManager::getGameName(long long type, long long structure, bool shortName) {
  const auto& types = getGameTypes();
  const auto& structures = *getBlindStructures();
  std::string typeKey = type > 0 && type < static_cast<long long>(types.size()) ? getString(types[type], "name") : "";
  auto s = structures.find(static_cast<int>(structure));
  std::string structKey = s == structures.end() ? "" : s->second.name;
  // Here the long form is the structure alone, and the short form is the type's short text
  // followed by the structure's, if there is one.
  if (!shortName) return _l.get(structKey);
  std::string st = structKey.empty() ? "" : _l.get(structKey + "_short");
  std::string out = _l.get(typeKey + "_short");
  return st.empty() ? out : out + " " + st;
}

std::vector<std::string> GameManager::getTourneyPlayers(const std::string& tid) {
  const Value* rec = record(tid);
  return rec ? playerNames(field(*rec, "players")) : std::vector<std::string>{};
}
long long GameManager::getTourneyStartTime(const std::string& tid) {
  const Value* rec = record(tid);
  return rec ? getInt(*rec, "started") : 0;
}
std::optional<long long> GameManager::getTourneyEndTime(const std::string& tid) {
  const Value* rec = record(tid);
  // An `ended` of 0 means still running, so callers get no value rather than a time of 0.
  if (!rec || getInt(*rec, "ended") == 0) return std::nullopt;
  return getInt(*rec, "ended");
}
long long GameManager::getTourneyNumber(const std::string& tid) {
  const Value* rec = record(tid);
  return rec ? getInt(*rec, "tcount") : 0;
}
long long GameManager::getTourneyBuyin(const std::string& tid) {
  const Value* rec = record(tid);
  return rec ? getInt(*rec, "bet") : 0;
}
long long GameManager::getTourneyGameCount(const std::string& tid) {
  const Value* rec = record(tid);
  return rec ? getInt(*rec, "gcount") : 0;
}
std::optional<std::string> GameManager::getTourneyOponentName(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec) return std::nullopt;
  return _p2Name(field(*rec, "players"), user());
}
std::optional<std::string> GameManager::getTourneyWinner(const std::string& tid) {
  const Value* rec = record(tid);
  // An empty or one-character winner reads as undecided, so a stored "0" is not taken for a name.
  if (!rec || getString(*rec, "winner").size() <= 1) return std::nullopt;
  return getString(*rec, "winner");
}
std::optional<std::string> GameManager::getTourneySurrenderer(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec || getString(*rec, "surrendered").size() <= 1) return std::nullopt;
  return getString(*rec, "surrendered");
}
bool GameManager::getTourneyisNew(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec) {
    console("ERROR, trying to get isNew from tourney we know nothing about");
    return false;
  }
  return binToBool(field(*rec, "isnew"));
}
bool GameManager::getIsPlayable(const std::string& tid) {
  const Value* rec = record(tid);
  if (!rec) {
    console("ERROR, trying to get isPlayable from tourney we know nothing about");
    return false;
  }
  return getInt(*rec, "playable") == 1;
}
bool GameManager::isAccepted(const std::string& tid) {
  const Value* rec = record(tid);
  return rec && binToBool(field(*rec, "accepted"));
}
bool GameManager::isRandom(const std::string& tid) {
  const Value* rec = record(tid);
  return rec && binToBool(field(*rec, "israndom"));
}
bool GameManager::isUnacceptedRandom(const std::string& tid) {
  // Looks at the names as stored, before the substitution getTourneyName makes for display. An
  // unknown tourney has no players and so gives false.
  for (const auto& n : getTourneyPlayers(tid))
    if (n == "_random") return true;
  return false;
}
bool GameManager::isPendingAcceptanceFromMe(const Value& accepted, const Value& creator, const Value& declined) {
  // A creator that is no string is compared as an empty name, so it counts as somebody else and
  // the invitation can still be pending for the user.
  return !binToBool(accepted) && !binToBool(declined) && (creator.is_string() ? creator.get<std::string>() : "") != user();
}

void GameManager::notifyMyTurn(const std::string& gid) {
  // Stays silent only if this table is in focus on the table screen; a turn at another table
  // sounds even while the user is playing.
  if (onTableScreen() && services.screens->tableInFocus() == gid) return;
  services.frame->playSound("menu", "notification");
}

int GameManager::setBadgeCount() {
  // Counts tourneys, not tables: two tables awaiting the user in one tourney add 1. It reads
  // `tournaments` as last loaded and doesn't refresh it.
  int count = 0;
  for (const auto& [tid, rec] : tournaments)
    if (MyTurn.myTurnInTourney(tid).first) ++count;
  // The server hears of the count only when it differs from the last one, so calling this often
  // costs no extra messages.
  if (count != _badgeCount) link().send(Value{{"_name", "badge"}, {"count", count}}, std::nullopt);
  _badgeCount = count;
  return count;
}

}  // namespace vantor
