// The table engine on the running app's modules: the store, the cipher and
// row keys, the card library, the server clock, unique ids, the local user,
// analytics, the console, the platform's timers and audio channels.
#include <ctime>

#include "functions/PokerFunctions.h"
#include "modules/AppContext.h"
#include "modules/Com.h"
#include "modules/Cryption.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/Sound.h"
#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/game/Game.h"
#include "modules/game/GameManager.h"
#include "modules/game/Levels.h"
#include "modules/user/User.h"
#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/console.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/timer.h"

namespace vantor {

using platform::Value;

namespace {

// Keeps "no value" apart from 0: a deal row has no amount and passes an empty Value, while a check
// passes 0.
Value opt(const std::optional<long long>& v) { return v ? Value(*v) : Value(); }

// Gives 0 for a code the card library does not know, so that a refused deal can still be turned
// into keys.
int keyOf(const std::string& code) {
  const cardRecord* c = PokerLib.GetCardByCode(code);
  return c ? c->key : 0;
}

// The order is fixed: index 0 holds seat 1's cards, 1 seat 2's and 2 the board. `rate` and the
// table read the lists by these indices.
DealCodes toCodes(const cardsByCode& d) {
  return {std::vector<std::string>(d.pos1.begin(), d.pos1.end()),
          std::vector<std::string>(d.pos2.begin(), d.pos2.end()),
          std::vector<std::string>(d.board.begin(), d.board.end())};
}

// Turns card codes into keys, hand names, final hands and a winner. The copy loops stop at 2, 2
// and 5, so an overlong list cannot write past the fixed arrays; the size check then refuses it.
// With 2, 2 and 4 codes, for example, the library is not asked, `info` stays empty and the refused
// branch builds the result.
HandCards rate(const DealCodes& codes) {
  HandCards h;
  cardsByCode d;
  for (size_t i = 0; i < 2 && i < codes[0].size(); ++i) d.pos1[i] = codes[0][i];
  for (size_t i = 0; i < 2 && i < codes[1].size(); ++i) d.pos2[i] = codes[1][i];
  for (size_t i = 0; i < 5 && i < codes[2].size(); ++i) d.board[i] = codes[2][i];
  std::optional<showdownInfo> info;
  if (codes[0].size() == 2 && codes[1].size() == 2 && codes[2].size() == 5) {
    info = PokerLib.getCards(d);
  } else {
    platform::console().print("Deal refused: not 2, 2 and 5 codes");
  }
  if (!info) {
    // A deal that is not nine different cards has no winner: it is marked
    // refused (the table stops on it) and, should a caller still settle it,
    // it is a split, so no chips change hands on it.
    for (auto& c : d.pos1) h.hole[0].push_back(keyOf(c));
    for (auto& c : d.pos2) h.hole[1].push_back(keyOf(c));
    for (auto& c : d.board) h.board.push_back(keyOf(c));
    h.winner = 0;
    h.refused = true;
    return h;
  }
  for (auto* c : info->pos1) h.hole[0].push_back(c->key);
  for (auto* c : info->pos2) h.hole[1].push_back(c->key);
  for (auto* c : info->community) h.board.push_back(c->key);
  h.names = {std::string(info->pos1Name), std::string(info->pos2Name)};
  h.finals = {CardKeys(info->pos1Final.begin(), info->pos1Final.end()),
              CardKeys(info->pos2Final.begin(), info->pos2Final.end())};
  // No winning position becomes 0, a split: at the showdown `startBettingRound` then pays each
  // seat what it put into the pot itself.
  h.winner = PokerLibModule::getWinningPosition(*info).value_or(0);
  return h;
}

// Passes the sound module's calls on to the platform's audio. Ids come from `load` and are the
// ones `unload` and `play` expect; files are looked up in the resource folder.
class PlatformAudio : public SoundBackend {
 public:
  int load(const std::string& file) override { return platform::audio().loadSound(file, platform::Folder::Resource); }
  void unload(int id) override { platform::audio().unloadSound(id); }
  int play(int id, int channel, double volume, double pitch, const std::string& group,
           const std::string& name) override {
    platform::PlayRequest r;
    r.group = group;
    r.name = name;
    r.channel = channel;
    r.volume = volume;
    r.pitch = pitch;
    return platform::audio().play(id, r);
  }
  bool isChannelActive(int channel) const override { return platform::audio().isChannelActive(channel); }
  void reserveChannel(int channel) override { platform::audio().reserveChannel(channel); }
};

}  // namespace

// Feeds the row's fields to the cipher module in its argument order. `Game::addAction` calls this
// once stacks, encrypted cards and pot text are final, so those fields must not change between
// keying and storing.
std::string engineActionRowKey(const ActionKeyInputs& in) {
  return Cryption::getActionRowKey(in.tid, in.gid, in.nextTurn, opt(in.amount), opt(in.p1chips), opt(in.p2chips),
                                   in.cards, in.pot);
}

DealCodes engineNewDeal() { return toCodes(PokerLib.getNewCardCodes()); }

HandCards engineRateDeal(const DealCodes& deal) { return rate(deal); }

// Hands out the context's own object, not a copy, so a change made through it is seen by later
// readers.
GameServices& gameServiceDefaults() { return appContext().gameServices; }

// The action log and the blinds are passed by address and must outlive the tables that use them;
// the store, cards, tourney and frame objects are made new on each call. No link is given here: a
// table whose services hold none uses `contextLink()`.
GameServices makeGameServiceDefaults() {
  return GameServices(&Actions, &Blinds, std::make_shared<StoreTable>(), std::make_shared<EngineCards>(),
                      std::make_shared<NoTableTourney>(), std::make_shared<AppTableFrame>());
}

// ---------------------------------------------------------------- a table's services

bool StoreTable::insertGame(const Value& row) { return Db.insertGame(row); }
void StoreTable::updateGameHand(const std::string& gid, int hand) { Db.updateGameHand(gid, hand); }
// None when the store knows no starting chips for the structure; `Game::create` then takes 0.
std::optional<long long> StoreTable::startingChips(int structure) { return Db.getStartingChips(structure); }

std::string EngineCards::enCrypt(const std::string& t) { return Cryption::enCrypt(t); }
std::string EngineCards::deCrypt(const std::string& t) { return Cryption::deCrypt(t); }
std::string EngineCards::actionRowKey(const ActionKeyInputs& in) { return engineActionRowKey(in); }
DealCodes EngineCards::newDeal() { return engineNewDeal(); }
HandCards EngineCards::rateDeal(const DealCodes& deal) { return engineRateDeal(deal); }

std::string AppTableFrame::userName() { return _user.name; }
std::string AppTableFrame::uniqueId() { return UniqueID.get(); }
// Before the first log-in of a run the server clock is unknown; the device
// clock then stamps the row so that it can still be stored and keyed.
long long AppTableFrame::serverTime() {
  return Time.getServerTime().value_or(static_cast<long long>(std::time(nullptr)));
}
std::string AppTableFrame::text(const std::string& key, const std::vector<std::string>& args) {
  return _l.get(key, std::vector<Value>(args.begin(), args.end()));
}
void AppTableFrame::analyticsEvent(const std::string& c, const std::string& a, const std::string& l, long long v,
                                   const Value& dims) {
  platform::analytics().event(c, a, l, static_cast<double>(v), dims);
}
void AppTableFrame::analyticsError(const std::string& d) { platform::analytics().error(d); }
void AppTableFrame::dispatch(const Value& event) { platform::runtime().events().dispatchEvent(event); }
// The timer's handle is dropped, so a callback cannot be cancelled through this class. It has to
// check for itself that its target still exists, as `Game::endMove` does with `alive_`.
void AppTableFrame::after(int ms, std::function<void()> fn) { platform::timer::performWithDelay(ms, std::move(fn)); }
bool AppTableFrame::tutorialEnabled() { return _tutorialEnabled; }
void AppTableFrame::playSound(const std::string& group, const std::string& name) { Sound_.play(group, name); }
void AppTableFrame::console(const std::string& line) { platform::console().print(line); }

// These tourney calls change nothing; those that would report or record a result leave a debug
// note instead.
void NoTableTourney::setEndGame(const std::string&, const std::string&) {
  platform::debug::noteDoNothing("table.setEndGame");
}
// With no winner returned, `Game::decideTable` stops before `setTourneyEnd` and the analytics
// event.
std::optional<std::string> NoTableTourney::checkTourneyWinner(const std::string&) {
  platform::debug::noteDoNothing("table.checkTourneyWinner");
  return std::nullopt;
}
void NoTableTourney::setTourneyEnd(const std::string&, const std::string&) {
  platform::debug::noteDoNothing("table.setTourneyEnd");
}
// An empty object rather than null, so lookups with a default, such as `isRandom`, still work on
// it.
Value NoTableTourney::tourneyInfo(const std::string&) { return Value::object(); }
std::string NoTableTourney::gameName(int, int, bool) { return ""; }
std::string NoTableTourney::tableInFocus() { return ""; }

// ---------------------------------------------------------------- the engine modules' sources

bool StoreActions::insertActions(const std::vector<actionRecord>& batch) {
  // The whole batch goes to the store in one call with one result, so a failure does not tell
  // which row caused it.
  std::vector<Value> rows;
  rows.reserve(batch.size());
  for (const auto& r : batch) rows.push_back(r.toValue());
  return Db.insertActions(rows);
}
std::vector<actionRecord> StoreActions::getActions(const std::string& gid, int fromHand) {
  std::vector<actionRecord> out;
  // A start hand of 1 or less means the whole table, so no lower bound is passed: 1 gives none, 3
  // gives 3.
  for (const auto& row : Db.getActions(gid, false, fromHand > 1 ? std::optional<long long>(fromHand) : std::nullopt))
    out.push_back(actionRecord::fromValue(row));
  return out;
}
void StoreActions::markActionsAsNotNewID(const std::string& id) { Db.markActionsAsNotNewID(id); }

void MyTurnNotes::addNewestAction(const actionRecord& r) { MyTurn.addNewestAction(r); }
void MyTurnNotes::setNotNew(const std::string& gid, const std::string& aid) {
  // An empty action id stands for "no particular action" and is passed on as an absent value.
  MyTurn.setNotNew(gid, aid.empty() ? std::nullopt : std::optional<std::string>(aid));
}

// The platform's timer id travels as a plain number and is cast back in `cancelTimer`, which
// should therefore get only values returned from here.
long long PlatformActionTimers::startTimer(int ms, std::function<void()> fn) {
  return static_cast<long long>(platform::timer::performWithDelay(ms, std::move(fn)).id());
}
void PlatformActionTimers::cancelTimer(long long h) {
  platform::timer::cancel(platform::TimerHandle(static_cast<uint64_t>(h)));
}
void PlatformActionTimers::console(const std::string& line) { platform::console().print(line); }

// One structure map for the run: the tourney manager's, read afresh.
std::shared_ptr<BlindStructures> AppBlindSource::structures() { return _gm.getBlindStructures(true); }
// Rows already carry the hand at which a level starts, not how long it lasts; a row without one
// starts at hand 1. The store's row order is kept, so the levels are in order only if the rows
// are.
std::vector<blindLevel> AppBlindSource::levels(int structure) {
  std::vector<blindLevel> out;
  for (const auto& row : Db.getBlinds(structure))
    out.push_back({platform::getInt(row, "sb"), platform::getInt(row, "bb"),
                   static_cast<int>(platform::getInt(row, "startHand", 1))});
  return out;
}
// Accepts two forms: [10, 20] and an object with `sb` 10 and `bb` 20 both give the pair 10 and 20.
// Any other shape, such as three numbers or an object lacking `bb`, gives none, which means no
// override.
std::optional<std::pair<long long, long long>> AppBlindSource::customBlinds() {
  const Value& v = _debug.get("customBlinds");
  if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
    return std::make_pair(v[0].get<long long>(), v[1].get<long long>());
  if (v.is_object() && v.contains("sb") && v.contains("bb"))
    return std::make_pair(platform::getInt(v, "sb"), platform::getInt(v, "bb"));
  return std::nullopt;
}

std::map<int, levelRecord> StoreLevelSource::levels() {
  std::map<int, levelRecord> out;
  for (const auto& [n, row] : Db.getLevels()) {
    levelRecord r;
    r.name = platform::getString(row, "name");
    r.minimum = platform::getInt(row, "minimum");
    // A missing or non-array `buyins` leaves the list empty. An entry that is not a number becomes
    // 0 instead of being skipped, so the others keep their positions: 100, "x", 500 is read as
    // 100, 0, 500.
    if (row.contains("buyins") && row["buyins"].is_array())
      for (const auto& b : row["buyins"]) r.buyins.push_back(b.is_number() ? b.get<long long>() : 0);
    out.emplace(n, r);
  }
  return out;
}
void StoreLevelSource::console(const std::string& line) { platform::console().print(line); }

// Connects the sound module to the platform, the settings store and the console. The backend is
// static because its address is handed over and must stay valid after this returns; a second call
// passes the same object again. The two callbacks capture nothing and reach `Db` and the console
// only when they run.
void installEngineDefaults() {
  static PlatformAudio audio;
  Sound_.setBackend(&audio);
  Sound_.setSetting = [](const std::string& name, const std::string& value) { Db.setSetting(name, value); };
  Sound_.console = [](const std::string& line) { platform::console().print(line); };
}

}  // namespace vantor
