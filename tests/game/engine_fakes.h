#pragma once
// Fakes around the table engine: a recording view, an in-memory action store
// with failure injection, a manual timer, scripted deals, and a "device" that
// wires one Game to them. Two devices and a relay make a whole table.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "modules/Cryption.h"
#include "modules/game/Actions.h"
#include "modules/game/Blinds.h"
#include "modules/game/Game.h"
#include "modules/game/Kvk.h"
#include "modules/Link.h"
#include "platform/digest.h"
#include "platform/value.h"

namespace enginetest {

using namespace vantor;
using platform::Value;

inline std::string keysText(const CardKeys& k) {
  std::string s = "[";
  for (size_t i = 0; i < k.size(); ++i) s += (i ? "," : "") + std::to_string(k[i]);
  return s + "]";
}

// Records every call the engine makes, one line each, and keeps the button
// states and listeners so tests can press buttons the way the view does.
class RecordingView : public Kvk {
 public:
  std::vector<std::string> calls;
  std::map<ViewButton, bool> enabled{{ViewButton::check, false}, {ViewButton::call, false},
                                     {ViewButton::bet, false}, {ViewButton::fold, false}};
  struct L {
    ViewWidget w;
    std::string name;
    Listener fn;
  };
  std::map<int, L> listeners;
  int nextListener = 1;
  int table = 1;
  double vignette = 0.5;
  double speed = 1;
  bool holdSequence = false;  // keep the completion until finishSequence
  std::function<void()> pendingCompletion;
  bool running = false;
  bool pressing = false;

  bool keep = true;  // false: record nothing (long runs)
  void rec(std::string s) {
    if (keep) calls.push_back(std::move(s));
  }
  static std::string b(bool v) { return v ? "1" : "0"; }
  // How many recorded lines start with the prefix.
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& c : calls)
      if (c.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  bool has(const std::string& line) const {
    for (auto& c : calls)
      if (c == line) return true;
    return false;
  }
  std::vector<std::string> matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // Sends a view event the way the real widgets do: only while the button
  // is enabled; check, call and fold then hide the bar.
  bool press(ViewButton button) {
    static const std::map<ViewButton, std::pair<ViewWidget, const char*>> ev{
        {ViewButton::check, {ViewWidget::check, "userChecked"}},
        {ViewButton::call, {ViewWidget::call, "userCalled"}},
        {ViewButton::bet, {ViewWidget::bet, "userShowChips"}},
        {ViewButton::fold, {ViewWidget::fold, "userFolded"}}};
    if (!enabled[button]) return false;
    auto [w, name] = ev.at(button);
    // The sequence a press starts runs after the press has been handled.
    pressing = true;
    send(w, Value{{"name", name}});
    if (button != ViewButton::bet) disableAll();
    pressing = false;
    if (running && !holdSequence) finishSequence();
    return true;
  }
  void send(ViewWidget w, const Value& event) {
    std::vector<Listener> fns;
    for (auto& [id, l] : listeners)
      if (l.w == w && l.name == platform::getString(event, "name")) fns.push_back(l.fn);
    for (auto& fn : fns)
      if (fn(event)) break;
  }
  void tapStack() { send(ViewWidget::bet, Value{{"name", "userRaised"}, {"isStack", true}}); }
  void tapPot() { send(ViewWidget::bet, Value{{"name", "userBet"}}); }
  void chip(long long amount) { send(ViewWidget::chipRow, Value{{"name", "userChiped"}, {"amount", amount}}); }
  void closeChips() { send(ViewWidget::chipRow, Value{{"name", "userClosedChips"}}); }
  void finishSequence() {
    running = false;
    if (pendingCompletion) {
      auto fn = std::move(pendingCompletion);
      pendingCompletion = nullptr;
      fn();
    }
  }

  int tableNo() const override { return table; }
  bool isRunning() const override { return running; }
  double speedModifier() const override { return speed; }
  bool fastForwarding() const override { return false; }
  void setIsNew(bool) override {}
  bool isEnabled(ViewButton bt) const override { return enabled.at(bt); }
  bool enable(ViewButton bt) override {
    if (enabled[bt]) return false;
    enabled[bt] = true;
    return true;
  }
  bool disable(ViewButton bt) override {
    if (!enabled[bt]) return false;
    enabled[bt] = false;
    return true;
  }
  void disableAll() override {
    for (auto& [k, v] : enabled) v = false;
    rec("disableAll");
  }
  bool enableChipButtons() override {
    rec("enableChipButtons");
    return true;
  }
  int addListener(ViewWidget w, const std::string& name, Listener fn) override {
    listeners[nextListener] = {w, name, std::move(fn)};
    return nextListener++;
  }
  void removeListener(int h) override { listeners.erase(h); }
  void writeMyStack(long long v, bool wobble) override { rec("writeMyStack(" + std::to_string(v) + ")"); }
  void writePot(long long v) override { rec("writePot(" + std::to_string(v) + ")"); }
  double vignetteAlpha() const override { return vignette; }
  void setVignetteAlpha(double a) override { vignette = a; }
  void fadeVignette(double a, int ms) override {
    vignette = a;
    rec("fadeVignette");
  }
  void setGame(const std::string& tid, const std::string& gid, const std::string& gameName, long long bet) override {
    rec("setGame(" + gid + ")");
  }
  void resetPot(long long m) override { rec("resetPot(" + std::to_string(m) + ")"); }
  void displayStacks(long long m, long long mine, long long theirs) override {
    rec("displayStacks(" + std::to_string(mine) + "," + std::to_string(theirs) + ")");
  }
  void setP2Name(const std::string& n) override { rec("setP2Name(" + n + ")"); }
  void showPot(bool immediate) override { rec("showPot(" + b(immediate) + ")"); }
  void hidePot() override { rec("hidePot"); }
  void pause(int ms, bool skip, const std::string& label) override {
    rec("pause(" + std::to_string(ms) + "," + b(skip) + ")");
  }
  void handStart() override { rec("handStart"); }
  void moveDealerButton(const std::string& side) override { rec("moveDealerButton(" + side + ")"); }
  void deal(const std::string& dealer, const CardKeys& mine, const CardKeys& theirs, const CardKeys& board,
            bool skip) override {
    rec("deal(" + dealer + "," + keysText(mine) + "," + keysText(theirs) + "," + keysText(board) + "," + b(skip) + ")");
  }
  void dealCommunityCards(const std::string& dealer, const std::string& street, bool skip) override {
    rec("dealCommunityCards(" + street + "," + b(skip) + ")");
  }
  void gatherCards(const std::string&) override { rec("gatherCards"); }
  void fold(const std::string& side) override { rec("fold(" + side + ")"); }
  void showCards(const std::string& side, const CardKeys& cards) override {
    rec("showCards(" + side + "," + keysText(cards) + ")");
  }
  void win(const std::string& w, const std::string& l, const CardKeys& wf, bool showdown, int isNew, int round,
           const CardKeys& mf) override {
    rec("win(" + w + "," + l + "," + b(showdown) + "," + std::to_string(isNew) + "," + std::to_string(round) + ")");
  }
  void check(const std::string& side) override { rec("check(" + side + ")"); }
  void returned(const std::string& side) override { rec("returned(" + side + ")"); }
  void updateBlinds(long long sb, long long bb) override {
    rec("updateBlinds(" + std::to_string(sb) + "," + std::to_string(bb) + ")");
  }
  void tourneyEnd(const std::string& w, const std::string& o) override { rec("tourneyEnd(" + w + ")"); }
  void broadcast(const std::string& text, bool pauseAfter, bool immediate) override {
    rec("broadcast(" + text + "," + b(pauseAfter) + "," + b(immediate) + ")");
  }
  void broadcastAction(bool skip, const std::string& caption, const std::string& side, const std::string& amount,
                       bool immediate, const std::optional<std::string>& pre) override {
    rec("caption(" + b(skip) + "," + caption + "," + side + "," + amount + "," + b(immediate) + "," +
        pre.value_or("") + ")");
  }
  void broadcastActionHide() override { rec("captionHide"); }
  void updatePlayerChipCount(const std::string& side, long long chips, bool skip) override {
    rec("stack(" + side + "," + std::to_string(chips) + "," + b(skip) + ")");
  }
  void updatePotAmount(long long pot, long long max, bool skip, bool immediate) override {
    rec("pot(" + std::to_string(pot) + "," + b(skip) + "," + b(immediate) + ")");
  }
  void setSpeedModifier(double f) override {
    speed = f;
    rec("setSpeed(" + platform::numberText(f) + ")");
  }
  void addSpeedModifier(double f, bool end) override { rec("addSpeed(" + platform::numberText(f) + "," + b(end) + ")"); }
  void showReplayButton() override { rec("showReplayButton"); }
  void showFastForwardButton() override { rec("showFastForward"); }
  void hideFastForwardButton(bool immediate) override { rec("hideFastForward(" + b(immediate) + ")"); }
  void setMyTurn(bool mine, const std::string& gid) override { rec("setMyTurn(" + b(mine) + ")"); }
  void showGameOver(bool won, bool timedOut) override { rec("showGameOver(" + b(won) + "," + b(timedOut) + ")"); }
  void gameEnd(bool won, int hand, bool isNew) override {
    rec("gameEnd(" + b(won) + "," + std::to_string(hand) + "," + b(isNew) + ")");
  }
  void disableEndGameAssets() override { rec("disableEndGameAssets"); }
  // The fake's steps count as played when queued.
  void whenPlayed(std::function<void()> fn) override { fn(); }
  int startSequence(std::function<void()> onComplete) override {
    rec("startSequence");
    if (running) return 0;
    if (holdSequence || pressing) {
      running = true;
      pendingCompletion = std::move(onComplete);
      return 1;
    }
    if (onComplete) onComplete();
    return 0;
  }
};

// Stored action rows of one device, with a switch that makes the next
// transactions fail.
struct FakeStore {
  std::map<std::string, actionRecord> rows;  // by id
  std::vector<std::string> order;            // ids in insertion order
  int failNextWrites = 0;
  int transactions = 0;
  std::vector<Value> games;
  bool failGameWrite = false;
  std::map<std::string, int> hands;  // game id -> stored hand

  bool insertActions(const std::vector<actionRecord>& batch) {
    if (failNextWrites > 0) {
      --failNextWrites;
      return false;
    }
    ++transactions;
    for (const auto& r : batch) {
      if (rows.count(r.id)) continue;
      rows[r.id] = r;
      order.push_back(r.id);
    }
    return true;
  }
  std::vector<actionRecord> getActions(const std::string& gid, int fromHand) {
    std::vector<actionRecord> out;
    for (auto& id : order) {
      const auto& r = rows[id];
      if (r.gameid == gid && (fromHand <= 1 || r.hand >= fromHand)) out.push_back(r);
    }
    return out;
  }
  // The stored rows of a game in hand and counter order.
  std::vector<actionRecord> ordered(const std::string& gid) const {
    std::vector<actionRecord> out;
    for (auto& [id, r] : rows)
      if (r.gameid == gid) out.push_back(r);
    std::sort(out.begin(), out.end(), [](const actionRecord& a, const actionRecord& b) {
      return a.hand != b.hand ? a.hand < b.hand : a.actioncounter < b.actioncounter;
    });
    return out;
  }
};

// One-shot timers on a manual clock.
struct ManualTimers {
  long long now = 0;
  long long next = 1;
  struct T {
    long long at;
    long long id;
    std::function<void()> fn;
  };
  std::vector<T> timers;
  long long start(int ms, std::function<void()> fn) {
    timers.push_back({now + ms, next, std::move(fn)});
    return next++;
  }
  void cancel(long long id) {
    std::erase_if(timers, [&](const T& t) { return t.id == id; });
  }
  void advance(long long ms) {
    const long long end = now + ms;
    while (true) {
      auto it = std::min_element(timers.begin(), timers.end(), [](const T& a, const T& b) {
        return a.at != b.at ? a.at < b.at : a.id < b.id;
      });
      if (it == timers.end() || it->at > end) break;
      now = it->at;
      auto fn = std::move(it->fn);
      timers.erase(it);
      fn();
    }
    now = end;
  }
};

// Card keys from codes: ranks A..2, suits H D C S.
inline int cardKey(const std::string& code) {
  static const std::string ranks = "AKQJT98765432", suits = "HDCS";
  return static_cast<int>(ranks.find(code[0]) * 4 + suits.find(code[1]) + 1);
}

// The row key: the first five hex digits of the MD5 of the inputs' text forms.
inline std::string rowKey(const ActionKeyInputs& in) {
  auto opt = [](const std::optional<long long>& v) {
    return v ? platform::numberText(static_cast<double>(*v)) : std::string("nil");
  };
  std::string text = in.tid + in.gid + platform::numberText(in.nextTurn) + opt(in.amount) + opt(in.p1chips) +
                     opt(in.p2chips) + in.cards + in.pot;
  return platform::md5Hex(text).substr(0, 5);
}

// Deals handed out in order; each says who wins. After the script runs out a
// seeded generator deals on, and the higher first hole card wins.
struct ScriptedDealer {
  struct D {
    DealCodes codes;
    int winner;
  };
  std::deque<D> script;
  std::map<std::string, int> winners;  // deal text -> winner
  unsigned seed = 1;
  int dealt = 0;

  static std::string textOf(const DealCodes& d) {
    std::string s;
    for (auto& l : d)
      for (auto& c : l) s += c;
    return s;
  }
  void add(DealCodes codes, int winner) { script.push_back({std::move(codes), winner}); }
  unsigned rnd() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffffff;
  }
  DealCodes next() {
    ++dealt;
    if (!script.empty()) {
      D d = script.front();
      script.pop_front();
      winners[textOf(d.codes)] = d.winner;
      return d.codes;
    }
    std::vector<int> deck;
    for (int i = 1; i <= 52; ++i) deck.push_back(i);
    for (int i = 51; i > 0; --i) std::swap(deck[i], deck[rnd() % (i + 1)]);
    static const std::string ranks = "AKQJT98765432", suits = "HDCS";
    auto code = [&](int key) {
      return std::string(1, ranks[(key - 1) / 4]) + std::string(1, suits[(key - 1) % 4]);
    };
    DealCodes d;
    d[0] = {code(deck[0]), code(deck[2])};
    d[1] = {code(deck[1]), code(deck[3])};
    for (int i : {5, 6, 7, 9, 11}) d[2].push_back(code(deck[i]));
    const int r1 = (deck[0] - 1) / 4, r2 = (deck[1] - 1) / 4;  // lower index = higher rank
    winners[textOf(d)] = r1 == r2 ? 0 : (r1 < r2 ? 1 : 2);
    return d;
  }
  HandCards rate(const DealCodes& d) {
    HandCards h;
    for (int s = 0; s < 2; ++s)
      for (auto& c : d[s]) h.hole[s].push_back(cardKey(c));
    for (auto& c : d[2]) h.board.push_back(cardKey(c));
    h.names = {"A pair of Aces", "High card, King"};
    for (int s = 0; s < 2; ++s) {
      h.finals[s] = h.hole[s];
      h.finals[s].insert(h.finals[s].end(), h.board.begin(), h.board.begin() + 3);
    }
    auto it = winners.find(textOf(d));
    h.winner = it == winners.end() ? 1 : it->second;
    return h;
  }
};

// An action log's neighbours on fakes: rows kept in a fake store, paced by
// manual timers (without them the queue goes out in one go), newest rows
// and console lines recorded.
struct LogFakes : ActionStore, TurnNotes, ActionTimers {
  FakeStore* store = nullptr;
  ManualTimers* timers = nullptr;
  std::vector<std::string> newest, seen, consoleLines;
  int reads = 0;
  std::function<void(const std::string&)> onMarked;  // the store's seen mark
  bool insertActions(const std::vector<actionRecord>& b) override { return store->insertActions(b); }
  std::vector<actionRecord> getActions(const std::string& g, int h) override {
    ++reads;
    return store->getActions(g, h);
  }
  void markActionsAsNotNewID(const std::string& id) override {
    if (onMarked) return onMarked(id);
    if (store->rows.count(id)) store->rows[id].isnew = 0;
  }
  void addNewestAction(const actionRecord& r) override { newest.push_back(r.id); }
  void setNotNew(const std::string&, const std::string& id) override { seen.push_back(id); }
  long long startTimer(int ms, std::function<void()> fn) override {
    if (timers) return timers->start(ms, std::move(fn));
    fn();
    return 0;
  }
  void cancelTimer(long long id) override {
    if (timers) timers->cancel(id);
  }
  void console(const std::string& l) override { consoleLines.push_back(l); }
};

// Blinds from a fixed list of levels for every structure.
struct FixedBlinds : BlindSource {
  std::vector<blindLevel> levelList;
  std::shared_ptr<BlindStructures> map = std::make_shared<BlindStructures>();
  std::optional<std::pair<long long, long long>> custom;
  int reads = 0;
  std::function<std::vector<blindLevel>(int)> levelsOf;  // when given, in place of the list
  explicit FixedBlinds(std::vector<blindLevel> l = {}) : levelList(std::move(l)) {}
  std::shared_ptr<BlindStructures> structures() override { return map; }
  std::vector<blindLevel> levels(int id) override {
    ++reads;
    return levelsOf ? levelsOf(id) : levelList;
  }
  std::optional<std::pair<long long, long long>> customBlinds() override { return custom; }
};

// One device: its own store, action log, blinds, view and services.
struct Device {
  // Every interface a table and its action log reach, on this device's fakes.
  struct Fakes : LogFakes, TableStore, TableCards, TableTourney, TableFrame, Link {
    Device& d;
    explicit Fakes(Device& device) : d(device) {}
    // Store
    bool insertGame(const Value& row) override {
      if (d.store.failGameWrite) return false;
      d.store.games.push_back(row);
      return true;
    }
    void updateGameHand(const std::string& g, int h) override { d.store.hands[g] = h; }
    std::optional<long long> startingChips(int) override { return d.startChips; }
    // Cipher, keys, cards: reversed text and MD5 keys, or the real ones
    std::string enCrypt(const std::string& t) override {
      return d.real ? Cryption::enCrypt(t) : "E" + std::string(t.rbegin(), t.rend());
    }
    std::string deCrypt(const std::string& t) override {
      ++d.deciphered;
      if (d.real) return Cryption::deCrypt(t);
      return t.empty() || t[0] != 'E' ? std::string() : std::string(t.rbegin(), t.rend() - 1);
    }
    std::string actionRowKey(const ActionKeyInputs& in) override {
      return d.real || d.realCards ? engineActionRowKey(in) : rowKey(in);
    }
    DealCodes newDeal() override {
      if (d.fixedDeal) return *d.fixedDeal;
      return d.real || d.realCards ? engineNewDeal() : d.dealer->next();
    }
    HandCards rateDeal(const DealCodes& deal) override {
      return d.real || d.realCards ? engineRateDeal(deal) : d.dealer->rate(deal);
    }
    // Tourney: the table winners kept, the first of them wins the tourney
    void setEndGame(const std::string& g, const std::string& w) override {
      d.endGames.push_back({g, w});
      d.tableWinners[g] = w;
    }
    std::optional<std::string> checkTourneyWinner(const std::string&) override {
      if (d.tableWinners.empty()) return std::nullopt;
      return d.tableWinners.begin()->second;
    }
    void setTourneyEnd(const std::string&, const std::string&) override {}
    Value tourneyInfo(const std::string&) override { return Value::object(); }
    std::string gameName(int, int, bool) override { return ""; }
    std::string tableInFocus() override { return d.inFocus; }
    // Frame
    std::string userName() override { return d.user; }
    std::string uniqueId() override { return "g1"; }
    long long serverTime() override { return ++d.clock; }
    std::string text(const std::string& key, const std::vector<std::string>& args) override {
      std::string out = key;
      for (auto& a : args) out += ":" + a;
      return out;
    }
    void analyticsEvent(const std::string&, const std::string&, const std::string&, long long,
                        const Value&) override {}
    void analyticsError(const std::string& e) override { d.events.push_back("error:" + e); }
    void dispatch(const Value& e) override {
      d.dispatched.push_back(e);
      d.events.push_back(platform::getString(e, "name"));
    }
    void after(int, std::function<void()> fn) override { d.later.push_back(std::move(fn)); }
    bool tutorialEnabled() override { return d.tutorial; }
    void playSound(const std::string&, const std::string&) override {}
    void console(const std::string& l) override { LogFakes::console(l); }
    // Link
    void send(const Value& m, const std::optional<std::vector<std::string>>& to) override {
      if (platform::getString(m, "_name") == "logError") d.logErrors.push_back(m);
      d.sent.push_back({m, to.value_or(std::vector<std::string>{})});
    }
    void sendGameRow(const std::string&, const Value& row) override { d.gameRowsSent.push_back(row); }
    void sendTourneyRow(const std::string&, const std::string&) override {}
    void permDelete(const std::string&) override {}
  };

  std::string user;
  FakeStore store;
  ManualTimers* timers = nullptr;
  std::shared_ptr<Fakes> fakes = std::make_shared<Fakes>(*this);
  std::shared_ptr<FixedBlinds> blindLevels;
  ActionsModule actions{fakes, fakes, fakes};
  BlindsModule blinds{blindLevels};
  ScriptedDealer* dealer = nullptr;
  RecordingView view;
  std::vector<std::pair<Value, std::vector<std::string>>> sent;  // every message handed to the link
  std::vector<Value> logErrors, gameRowsSent, dispatched;
  std::vector<std::pair<std::string, std::string>> endGames;
  std::vector<std::string> events;
  std::map<std::string, std::string> tableWinners;  // gid -> winner, shared view of the tourney
  long long clock = 1700000000;
  std::unique_ptr<Game> game;
  std::vector<std::function<void()>> later;  // one-shot timers, run by pump
  void pump() {
    while (!later.empty()) {
      auto fns = std::move(later);
      later.clear();
      for (auto& fn : fns) fn();
    }
  }

  Device(std::string name, ScriptedDealer* d, std::vector<blindLevel> levels, long long startingChips = 1000,
         ManualTimers* t = nullptr)
      : user(std::move(name)), timers(t), blindLevels(std::make_shared<FixedBlinds>(std::move(levels))),
        actions{fakes, fakes, fakes}, blinds{blindLevels}, dealer(d) {
    fakes->store = &store;
    fakes->timers = timers;
    actions.link = fakes;
    startChips = startingChips;
  }
  long long startChips = 1000;
  // The real cipher, row keys and card library in place of the fakes.
  bool real = false;
  // The real row keys, deals and rating only (the cipher stays the fake one).
  bool realCards = false;
  // Every deal is this one.
  std::optional<DealCodes> fixedDeal;
  int deciphered = 0;
  bool tutorial = false;
  std::string inFocus;

  GameServices services() { return GameServices(&actions, &blinds, fakes, fakes, fakes, fakes, fakes); }

  // Rows this device stored, in order.
  std::vector<actionRecord> rows() const { return store.ordered(game ? game->id : "g1"); }
  // The action messages this device sent, in order.
  std::vector<Value> actionMessages() const {
    std::vector<Value> out;
    for (auto& [m, to] : sent)
      if (platform::getString(m, "_name") == "action") out.push_back(m);
    return out;
  }
};

}  // namespace enginetest
