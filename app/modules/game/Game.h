#pragma once
// One heads-up table of a tourney: its seats, stacks and pot, the betting
// operations behind the view's buttons, the hand flow (blinds, dealing,
// run-outs, showdown, next hand), the action rows each move makes, and the
// replay of stored rows onto the bound view.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/game/Actions.h"
#include "modules/game/Blinds.h"
#include "modules/game/Kvk.h"
#include "modules/Link.h"
#include "platform/value.h"

namespace vantor {

// One hand's cards as codes: seat 1's two, seat 2's two, the five board cards.
using DealCodes = std::array<std::vector<std::string>, 3>;

// What the table keeps of a rated deal.
struct HandCards {
  std::array<CardKeys, 2> hole;    // seat 1's, seat 2's card keys
  CardKeys board;                  // five keys
  std::array<std::string, 2> names;  // hand names
  std::array<CardKeys, 2> finals;  // keys of each seat's best five
  int winner = 0;                  // 1, 2, or 0 for a split
  bool refused = false;            // the codes are not nine different cards
};

// The inputs of an action row key, in key order.
struct ActionKeyInputs {
  std::string tid, gid;
  int nextTurn = 0;
  std::optional<long long> amount, p1chips, p2chips;
  std::string cards, pot;
};

// What a table reaches outside itself, in small interfaces by who gives
// them; tests give a table its own fakes.

// The store's table rows.
class TableStore {
 public:
  virtual ~TableStore() = default;
  virtual bool insertGame(const platform::Value& gameRow) = 0;
  virtual void updateGameHand(const std::string& gameId, int hand) = 0;
  virtual std::optional<long long> startingChips(int structure) = 0;
};

// The cipher, the row keys and the card library.
class TableCards {
 public:
  virtual ~TableCards() = default;
  virtual std::string enCrypt(const std::string& text) = 0;
  virtual std::string deCrypt(const std::string& text) = 0;
  virtual std::string actionRowKey(const ActionKeyInputs& in) = 0;
  virtual DealCodes newDeal() = 0;
  virtual HandCards rateDeal(const DealCodes& deal) = 0;
};

// The tourney manager and the table screen.
class TableTourney {
 public:
  virtual ~TableTourney() = default;
  virtual void setEndGame(const std::string& gameId, const std::string& winner) = 0;
  virtual std::optional<std::string> checkTourneyWinner(const std::string& tid) = 0;
  virtual void setTourneyEnd(const std::string& tid, const std::string& winner) = 0;
  // {isRandom, number, gameCount} of a tourney, for analytics.
  virtual platform::Value tourneyInfo(const std::string& tid) = 0;
  virtual std::string gameName(int gameType, int structure, bool shortName) = 0;
  virtual std::string tableInFocus() = 0;
};

// The app frame: the user, ids, the server clock, the catalogue, analytics,
// app-wide events, timers, sounds and the console.
class TableFrame {
 public:
  virtual ~TableFrame() = default;
  virtual std::string userName() = 0;
  virtual std::string uniqueId() = 0;  // a new game id
  virtual long long serverTime() = 0;
  virtual std::string text(const std::string& key, const std::vector<std::string>& args) = 0;
  virtual void analyticsEvent(const std::string& category, const std::string& action, const std::string& label,
                              long long value, const platform::Value& dimensions) = 0;
  virtual void analyticsError(const std::string& description) = 0;
  virtual void dispatch(const platform::Value& event) = 0;  // app-wide events
  virtual void after(int ms, std::function<void()> fn) = 0;  // one-shot timer
  virtual bool tutorialEnabled() = 0;
  virtual void playSound(const std::string& group, const std::string& name) = 0;
  virtual void console(const std::string& line) = 0;
};

// The app's, each open for a test to change one operation.
class StoreTable : public TableStore {
 public:
  bool insertGame(const platform::Value& gameRow) override;
  void updateGameHand(const std::string& gameId, int hand) override;
  std::optional<long long> startingChips(int structure) override;
};
class EngineCards : public TableCards {
 public:
  std::string enCrypt(const std::string& text) override;
  std::string deCrypt(const std::string& text) override;
  std::string actionRowKey(const ActionKeyInputs& in) override;
  DealCodes newDeal() override;
  HandCards rateDeal(const DealCodes& deal) override;
};
class AppTableFrame : public TableFrame {
 public:
  std::string userName() override;
  std::string uniqueId() override;
  long long serverTime() override;
  std::string text(const std::string& key, const std::vector<std::string>& args) override;
  void analyticsEvent(const std::string& category, const std::string& action, const std::string& label,
                      long long value, const platform::Value& dimensions) override;
  void analyticsError(const std::string& description) override;
  void dispatch(const platform::Value& event) override;
  void after(int ms, std::function<void()> fn) override;
  bool tutorialEnabled() override;
  void playSound(const std::string& group, const std::string& name) override;
  void console(const std::string& line) override;
};
// Until the tourney manager gives a table its own: notes once on the console
// of a development build that it ran, and decides nothing.
class NoTableTourney final : public TableTourney {
 public:
  void setEndGame(const std::string& gameId, const std::string& winner) override;
  std::optional<std::string> checkTourneyWinner(const std::string& tid) override;
  void setTourneyEnd(const std::string& tid, const std::string& winner) override;
  platform::Value tourneyInfo(const std::string& tid) override;
  std::string gameName(int gameType, int structure, bool shortName) override;
  std::string tableInFocus() override;
};

// Everything one table is given; copied into every table, the interfaces
// shared. Each is given at construction and none is null but `link` (none:
// the app context's); a test replaces one by assigning it.
struct GameServices {
  GameServices(ActionsModule* actions, BlindsModule* blinds, std::shared_ptr<TableStore> store,
               std::shared_ptr<TableCards> cards, std::shared_ptr<TableTourney> tourney,
               std::shared_ptr<TableFrame> frame, std::shared_ptr<Link> link = nullptr)
      : actions(actions), blinds(blinds), store(std::move(store)), cards(std::move(cards)),
        tourney(std::move(tourney)), frame(std::move(frame)), link(std::move(link)) {}
  ActionsModule* actions;
  BlindsModule* blinds;
  std::shared_ptr<TableStore> store;
  std::shared_ptr<TableCards> cards;
  std::shared_ptr<TableTourney> tourney;
  std::shared_ptr<TableFrame> frame;
  std::shared_ptr<Link> link;
};

// The services of the running app (store, cipher, card library, frame);
// the tourney manager gives its tables its own `tourney`.
GameServices& gameServiceDefaults();
// The app's set, as each fresh app context holds it.
GameServices makeGameServiceDefaults();
// Binds Sound_ to the store and the platform's audio channels.
void installEngineDefaults();
// Whether a row is the last that its sender adds in the same move, from the
// row, the kind of the row before it, the pot pairs and both stacks after it.
bool endsMove(const actionRecord& r, ActionKind before, const PotPairs& pot, long long chips1, long long chips2);
// Whether a check or a call closes its betting round, so that the next
// round's deal (or the run-out and showdown) follows it in the same move:
// seat 2's check, seat 1's check pre-flop, and every call but the small
// blind's call of the big blind while both players still have chips.
// `chips1`/`chips2` are the stacks after the row.
bool closesBettingRound(ActionKind kind, int seat, int round, ActionKind before, long long chips1, long long chips2);
// The same for a stored or received row, the hand's earlier rows read from
// the action log: until a move's last row is in, the move is not whole.
bool rowEndsMove(ActionsModule& log, const actionRecord& r);
// The row key, deal and rating of the real modules, for tests and tools.
std::string engineActionRowKey(const ActionKeyInputs& in);
DealCodes engineNewDeal();
HandCards engineRateDeal(const DealCodes& deal);

struct seatRecord {
  std::string name;
  long long chips = 0;
  std::string screenPosition;
  std::optional<long long> chipsStartOfHand;
};

// The table's state. Kept apart from the object so that a move whose rows
// could not be stored can put the table back as it was.
struct GameData {
  std::vector<std::string> playersInSNG;  // challenged player, then the creator
  std::array<seatRecord, 2> players;      // by seat: [0] seat 1, [1] seat 2
  std::string name;
  std::string id;
  std::string tournamentID;
  long long gameBet = 0;
  int hand = 0;
  int structure = 0;
  long long startingChips = 0;
  std::optional<long long> knownChipCount, knownChipCountP2, knownPot;
  std::optional<CardKeys> knownCards;
  int position = 1;
  int p2Position = 2;
  int gameType = 1;
  std::optional<HandCards> cards;
  std::optional<DealCodes> cardsByCode;
  std::string p2;
  PotPairs inPot{};
  long long takenFromPot = 0;
  int round = 0;
  long long bet = 0;
  bool previouslyCreated = false;
  std::string lastAction;  // the row's name
  ActionKind lastKind() const { return actionKind(lastAction); }
  int nextTurn = 2;
  int myTurn = 1;
  long long minimumRaise = 0;
  bool gameOverKnown = false;
  std::optional<bool> gameWon;
  std::string winner;
  std::string surrendered;
  int timedout = 0;
  int actionCounter = 1;
  struct Position {
    int hand = 0;
    int count = 0;
  } actionPosition;
  long long sb = 0, bb = 0;
  bool lastActionIsNew = false;
  // The last replayed row is the last one of its move: the player who made
  // the move sends nothing more for it. Until then the table waits, even
  // when that row names this player's seat.
  bool lastRowEndsMove = false;
  std::optional<int> lastCount;
  bool replaying = false;
  bool skipAhead = false;
  // Written by the tourney manager.
  bool hidden = false;
  bool ended = false;
  int isnew = 0;
  long long myturnservertime = 0;
};

class Game : public GameData {
 public:
  struct Made {
    std::unique_ptr<Game> game;  // none when a table made here could not be stored
    std::string id;
  };
  // A table made here (no id) writes and sends its game row; when that write
  // fails no table is made. A table built from a stored row writes nothing.
  static Made create(GameServices services, std::vector<std::string> playersInSNG, int hand, int gameType,
                     int structure, long long bet, std::string tournamentID,
                     std::optional<std::string> id = std::nullopt, std::string winner = "",
                     std::string surrendered = "", std::optional<int> timedout = std::nullopt);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // ---- Seats and pot
  void setPlayers(long long myChips, long long opponentChips);
  int getPosition(int hand) const;  // the user's seat in that hand
  long long callAmount() const;
  long long verifyAmount(std::optional<long long> amount, int seat) const;
  long long getPot() const;
  long long getInPotInHand(int seat) const;
  seatRecord& seat(int s) { return players[s - 1]; }
  const seatRecord& seat(int s) const { return players[s - 1]; }

  // ---- The user's operations (bound to the view's events by readyGame)
  void onRaise(bool isStack, std::optional<long long> amount);
  void showChips();
  void cancelRaise();
  void onCheck();
  void onCall();
  // false when the move was refused (not the user's turn, a short bet, or
  // its rows could not be stored).
  bool onBet(std::optional<long long> amount, ActionKind kind = ActionKind::bet);
  void onFold();
  void setButtonStates();

  // ---- Hand flow
  void startBettingRound(bool allIn = false);
  void newHand();
  void showCards(const std::vector<int>& seats, bool skip);

  // ---- Action rows
  void addAction(int seat, ActionKind kind, std::optional<long long> amount, int nextSeat,
                 bool write = true);

  // ---- Replay and view binding
  void readyGame(int hand, Kvk* view, bool replaying, bool skipAhead);
  std::pair<int, int> readActions(bool onlyNew = true, std::optional<int> fromHand = std::nullopt);
  void play(const std::string& label = "");
  bool removeGameFromKvk();
  bool shouldSkipAhead(int isnew) const { return isnew != 1 && skipAhead; }
  long long getKnownChipCount() const { return knownChipCount.value_or(startingChips); }
  std::optional<CardKeys> getKnownCards() const { return knownCards; }
  void updateRandomPlayerName(const std::string& name);

  // It is the user's turn and the move before it has arrived whole.
  bool usersTurn() const { return nextTurn == position && lastRowEndsMove; }
  Kvk* view() const { return Kvk_; }
  // True once a row failed its key check; the table moves on no further.
  bool replayStopped() const { return replayStopped_; }
  // The last move's rows could not be stored and the table was put back.
  bool lastMoveRefused() const { return lastMoveRefused_; }
  const GameServices& services() const { return svc_; }

 private:
  explicit Game(GameServices services);
  std::string user() const { return svc_.frame->userName(); }
  Link& link() const;
  std::string text(const std::string& key, const std::vector<std::string>& args = {}) const;
  void effect(std::function<void()> fn);
  void beginMove();
  bool endMove();
  void onView(std::function<void(Kvk&)> fn);
  void hookListeners();
  void unhookListeners();
  bool applyRow(const actionRecord& row, ActionKind nextKind, int& seen, int& fresh, bool& ffShown);
  void queueRowSteps(const actionRecord& row, ActionKind nextKind, bool skip);
  void updateMinimumRaise(const actionRecord& row);
  void applyCardShowing(const actionRecord& row, bool skip);
  void decideTable(int winnerSeat);
  void console(const std::string& line) const { svc_.frame->console(line); }

  GameServices svc_;
  Kvk* Kvk_ = nullptr;
  std::vector<int> listeners_;
  bool replayStopped_ = false;
  bool badKeyReported_ = false;
  bool lastMoveRefused_ = false;
  bool moveFailed_ = false;
  int moveDepth_ = 0;
  GameData moveStart_;
  std::vector<std::function<void()>> deferred_;
  // Deals by their stored text: the dealing device knows its deal in the
  // clear and a replay of a hand deciphers it only once.
  std::map<std::string, DealCodes> dealMemo_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor
