// Opening a table whose store holds 200 played hands: the table screen's
// replay with skip-ahead, on the real row keys, cipher and card library.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>
#include <random>

#include <cstdlib>
#include <filesystem>

#include "functions/PokerFunctions.h"
#include "modules/Cryption.h"
#include "modules/Db.h"
#include "platform/files.h"
#include "modules/game/Game.h"

using namespace vantor;
using platform::Value;

namespace {

// A view that takes every step and shows nothing; a sequence run ends at once.
class NullView : public Kvk {
 public:
  std::map<ViewButton, bool> on;
  std::map<int, Listener> listeners;
  int next = 1;
  int tableNo() const override { return 1; }
  bool isRunning() const override { return false; }
  double speedModifier() const override { return 1; }
  bool fastForwarding() const override { return false; }
  void setIsNew(bool) override {}
  bool isEnabled(ViewButton b) const override {
    auto it = on.find(b);
    return it != on.end() && it->second;
  }
  bool enable(ViewButton b) override { return !std::exchange(on[b], true); }
  bool disable(ViewButton b) override { return std::exchange(on[b], false); }
  void disableAll() override { on.clear(); }
  bool enableChipButtons() override { return true; }
  int addListener(ViewWidget, const std::string&, Listener fn) override {
    listeners[next] = std::move(fn);
    return next++;
  }
  void removeListener(int h) override { listeners.erase(h); }
  void writeMyStack(long long, bool) override {}
  void writePot(long long) override {}
  double vignetteAlpha() const override { return 0; }
  void setVignetteAlpha(double) override {}
  void fadeVignette(double, int) override {}
  void setGame(const std::string&, const std::string&, const std::string&, long long) override {}
  void resetPot(long long) override {}
  void displayStacks(long long, long long, long long) override {}
  void setP2Name(const std::string&) override {}
  void showPot(bool) override {}
  void hidePot() override {}
  void pause(int, bool, const std::string&) override {}
  void handStart() override {}
  void moveDealerButton(const std::string&) override {}
  void deal(const std::string&, const CardKeys&, const CardKeys&, const CardKeys&, bool) override {}
  void dealCommunityCards(const std::string&, const std::string&, bool) override {}
  void gatherCards(const std::string&) override {}
  void fold(const std::string&) override {}
  void showCards(const std::string&, const CardKeys&) override {}
  void win(const std::string&, const std::string&, const CardKeys&, bool, int, int, const CardKeys&) override {}
  void check(const std::string&) override {}
  void returned(const std::string&) override {}
  void updateBlinds(long long, long long) override {}
  void tourneyEnd(const std::string&, const std::string&) override {}
  void broadcast(const std::string&, bool, bool) override {}
  void broadcastAction(bool, const std::string&, const std::string&, const std::string&, bool,
                       const std::optional<std::string>&) override {}
  void broadcastActionHide() override {}
  void updatePlayerChipCount(const std::string&, long long, bool) override {}
  void updatePotAmount(long long, long long, bool, bool) override {}
  void setSpeedModifier(double) override {}
  void addSpeedModifier(double, bool) override {}
  void showReplayButton() override {}
  void showFastForwardButton() override {}
  void hideFastForwardButton(bool) override {}
  void setMyTurn(bool, const std::string&) override {}
  void showGameOver(bool, bool) override {}
  void gameEnd(bool, int, bool) override {}
  void disableEndGameAssets() override {}
  int startSequence(std::function<void()> done) override {
    if (done) done();
    return 0;
  }
  void whenPlayed(std::function<void()> fn) override { fn(); }
  void send(const char* name) {
    auto copy = listeners;
    for (auto& [id, fn] : copy) fn(Value{{"name", name}});
  }
};

struct Device {
  // The table's and the action log's neighbours: rows kept in memory, the
  // real keys, deals and rating, the cipher when asked; nothing else.
  struct Fakes : ActionStore, TurnNotes, ActionTimers, TableStore, TableCards, TableTourney, TableFrame, Link {
    Device& d;
    explicit Fakes(Device& device) : d(device) {}
    std::function<std::vector<actionRecord>(const std::string&, int)> readRows;  // in place of the kept rows
    bool insertActions(const std::vector<actionRecord>& b) override {
      d.stored.insert(d.stored.end(), b.begin(), b.end());
      return true;
    }
    std::vector<actionRecord> getActions(const std::string& gid, int from) override {
      if (readRows) return readRows(gid, from);
      std::vector<actionRecord> out;
      for (auto& r : d.stored)
        if (from <= 1 || r.hand >= from) out.push_back(r);
      return out;
    }
    void markActionsAsNotNewID(const std::string&) override {}
    void addNewestAction(const actionRecord&) override {}
    void setNotNew(const std::string&, const std::string&) override {}
    long long startTimer(int, std::function<void()> fn) override {
      fn();  // the queue goes out in one go
      return 0;
    }
    void cancelTimer(long long) override {}
    bool insertGame(const Value&) override { return true; }
    void updateGameHand(const std::string&, int) override {}
    std::optional<long long> startingChips(int) override { return 100000; }
    std::string enCrypt(const std::string& t) override { return d.useCipher ? Cryption::enCrypt(t) : t; }
    std::string deCrypt(const std::string& t) override { return d.useCipher ? Cryption::deCrypt(t) : t; }
    std::string actionRowKey(const ActionKeyInputs& in) override { return engineActionRowKey(in); }
    DealCodes newDeal() override { return engineNewDeal(); }
    HandCards rateDeal(const DealCodes& deal) override { return engineRateDeal(deal); }
    void setEndGame(const std::string&, const std::string&) override {}
    std::optional<std::string> checkTourneyWinner(const std::string&) override { return std::nullopt; }
    void setTourneyEnd(const std::string&, const std::string&) override {}
    Value tourneyInfo(const std::string&) override { return Value::object(); }
    std::string gameName(int, int, bool) override { return ""; }
    std::string tableInFocus() override { return ""; }
    std::string userName() override { return d.user; }
    std::string uniqueId() override { return "bench-game"; }
    long long serverTime() override { return 1700000000LL; }
    std::string text(const std::string& key, const std::vector<std::string>&) override { return key; }
    void analyticsEvent(const std::string&, const std::string&, const std::string&, long long, const Value&) override {}
    void analyticsError(const std::string&) override {}
    void dispatch(const Value&) override {}
    void after(int, std::function<void()> fn) override { fn(); }
    bool tutorialEnabled() override { return false; }
    void playSound(const std::string&, const std::string&) override {}
    void console(const std::string&) override {}
    void send(const Value& m, const std::optional<std::vector<std::string>>&) override { d.outbox.push_back(m); }
    void sendGameRow(const std::string&, const Value&) override {}
    void sendTourneyRow(const std::string&, const std::string&) override {}
    void permDelete(const std::string&) override {}
  };
  struct Blinds : BlindSource {
    std::shared_ptr<BlindStructures> map = std::make_shared<BlindStructures>();
    std::shared_ptr<BlindStructures> structures() override { return map; }
    std::vector<blindLevel> levels(int) override { return {{10, 20, 1}}; }
    std::optional<std::pair<long long, long long>> customBlinds() override { return std::nullopt; }
  };
  std::string user;
  std::shared_ptr<Fakes> fakes = std::make_shared<Fakes>(*this);
  ActionsModule actions{fakes, fakes, fakes};
  BlindsModule blinds{std::make_shared<Blinds>()};
  std::vector<actionRecord> stored;
  std::vector<Value> outbox;
  NullView view;
  std::unique_ptr<Game> game;
  bool useCipher = true;

  explicit Device(std::string u) : user(std::move(u)) { actions.link = fakes; }
  GameServices services() { return GameServices(&actions, &blinds, fakes, fakes, fakes, fakes, fakes); }
};

void deliver(Device& from, Device& to, size_t& cursor) {
  bool any = false;
  for (; cursor < from.outbox.size(); ++cursor) {
    actionRecord r = actionRecord::fromMessage(from.outbox[cursor]);
    r.status = 2;
    r.isnew = 1;
    to.actions.insertAction(true, true, std::nullopt, r);
    any = true;
  }
  if (any) {
    to.game->readActions(true);
    to.game->play();
  }
}

// 200 hands (and a few rows of hand 201) between two devices: every other hand the dealer folds, the
// others are called and checked down to a showdown.
std::vector<actionRecord> playTable(bool cipher) {
  std::mt19937 gen(2024);
  PokerLib.setGenerator([gen]() mutable { return static_cast<std::uint32_t>(gen()); });
  Device amy("amy"), bob("bob");
  amy.useCipher = bob.useCipher = cipher;
  bob.game = Game::create(bob.services(), {"amy", "bob"}, 1, 1, 2, 100, "bench-tourney").game;
  amy.game = Game::create(amy.services(), {"amy", "bob"}, 1, 1, 2, 100, "bench-tourney", std::string("bench-game")).game;
  amy.game->readyGame(1, &amy.view, false, true);
  bob.game->readyGame(1, &bob.view, false, true);
  amy.game->play();
  bob.game->play();
  size_t a = 0, b = 0;
  deliver(bob, amy, b);
  while (bob.game->hand <= 200 && bob.game->winner.empty()) {
    auto anyOn = [](const NullView& v) {
      for (auto& [k, x] : v.on)
        if (x) return true;
      return false;
    };
    if (!anyOn(amy.view) && !anyOn(bob.view)) break;
    Device& d = anyOn(amy.view) ? amy : bob;
    const bool foldHand = d.game->hand % 2 == 0;
    if (foldHand && d.view.isEnabled(ViewButton::fold) && d.game->round == 1 && d.game->position == 2) {
      d.view.send("userFolded");
    } else if (d.view.isEnabled(ViewButton::check)) {
      d.view.send("userChecked");
    } else {
      d.view.send("userCalled");
    }
    deliver(bob, amy, b);
    deliver(amy, bob, a);
  }
  std::vector<actionRecord> rows;
  for (auto r : bob.stored)
    if (r.hand <= 200) {
      r.status = 2;
      r.isnew = 0;
      rows.push_back(r);
    }
  return rows;
}

// The rows in a real store file, as the opponent's device keeps them.
DbModule& storeWith(const std::vector<actionRecord>& rows, bool cipher) {
  static std::map<bool, std::unique_ptr<DbModule>> stores;
  auto& db = stores[cipher];
  if (db) return *db;
  static std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/vantor-bench-replay-XXXXXX";
    return std::filesystem::path(mkdtemp(tmpl));
  }();
  static const bool cleanup = (std::atexit([] {
                                 std::error_code ec;
                                 std::filesystem::remove_all(dir, ec);
                               }),
                               true);
  (void)cleanup;
  platform::files().setRoot(platform::Folder::Documents, (dir / (cipher ? "a" : "b")).string());
  std::filesystem::create_directories(dir / (cipher ? "a" : "b"));
  platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  db = std::make_unique<DbModule>();
  db->live = false;
  struct Owner : AppDbOwner {
    std::string userName() override { return "amy"; }
    long long ownerId() override { return 1; }
  };
  db->owner = std::make_shared<Owner>();
  db->init();
  std::vector<Value> values;
  for (const auto& r : rows) values.push_back(r.toValue());
  db->insertActions(values);
  return *db;
}

void replay(benchmark::State& state, bool fromFirstHand, bool cipher) {
  static std::map<bool, std::vector<actionRecord>> tables;
  if (!tables.count(cipher)) tables[cipher] = playTable(cipher);
  const auto& rows = tables[cipher];
  const int lastHand = rows.back().hand;
  DbModule& db = storeWith(rows, cipher);
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Device>("amy");
    d->useCipher = cipher;
    d->fakes->readRows = [&db](const std::string& gid, int from) {
      std::vector<actionRecord> out;
      for (const auto& row : db.getActions(gid, false, from > 1 ? std::optional<long long>(from) : std::nullopt))
        out.push_back(actionRecord::fromValue(row));
      return out;
    };
    state.ResumeTiming();
    d->game = Game::create(d->services(), {"amy", "bob"}, lastHand, 1, 2, 100, "bench-tourney",
                           std::string("bench-game"))
                  .game;
    d->game->readyGame(fromFirstHand ? 1 : lastHand, &d->view, false, true);
    d->game->play();
    benchmark::DoNotOptimize(d->game->getPot());
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["hands"] = lastHand;
}

// The table screen's opening: the current hand of a 200-hand table.
void BM_OpenTableAtItsCurrentHand(benchmark::State& s) { replay(s, false, true); }
// Every stored hand replayed with skip-ahead, each deal deciphered.
void BM_ReplayAll200Hands(benchmark::State& s) { replay(s, true, true); }
// The same without the cipher, to show what the engine itself costs.
void BM_ReplayAll200HandsPlainDeals(benchmark::State& s) { replay(s, true, false); }

BENCHMARK(BM_OpenTableAtItsCurrentHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayAll200Hands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayAll200HandsPlainDeals)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
