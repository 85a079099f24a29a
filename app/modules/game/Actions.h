#pragma once
// The action log: every action row in memory by game, hand and counter; the
// rows of a move written to the store together in one transaction; and the
// "action" messages of the user's own rows sent, paced, once their rows are
// stored.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace vantor {

// Chips each seat put in per betting round 1..4: [seat 1, seat 2].
using PotPairs = std::array<std::array<long long, 2>, 4>;

// The one text form of a pot, "[[20,10],[0,0],[0,0],[0,0]]": both devices
// write it for the same pairs, so the row key that covers it matches.
std::string potText(const PotPairs& pot);
// A pot as received: a list of pairs becomes its text form; a text stays.
std::string potTextFromValue(const platform::Value& pot);
std::optional<PotPairs> parsePot(const std::string& text);
// The list of pairs a pot text stands for (the sending form).
platform::Value potList(const std::string& text);

// The kinds of action rows. Rows keep their names on the wire and in the
// store ("sb", "bb", "deal", "check", "call", "bet", "fold", "win", "return",
// "handEnd", "gameWin"); the engine decides by the kind.
enum class ActionKind { unknown, sb, bb, deal, check, call, bet, fold, win, returned, handEnd, gameWin };
ActionKind actionKind(std::string_view name);
// The row's name of a kind; "" for unknown.
const char* actionKindName(ActionKind kind);

// One action row.
struct actionRecord {
  std::string id;
  int hand = 0;
  std::string gameid;
  std::string tid;
  int actioncounter = 0;
  int position = 0;
  std::string action;
  std::optional<long long> amount;
  int round = 0;
  std::optional<long long> p1chips, p2chips;
  std::string pot;    // JSON text of the four pairs
  std::string cards;  // the enciphered deal on a hand's first row, else ""
  int nextturn = 0;
  int status = 0;  // 0 written here, 1 confirmed, 2 received
  int isnew = 0;
  std::string k;
  long long stime = 0;

  ActionKind kind() const { return actionKind(action); }
  // The stored form, with the table's field names.
  platform::Value toValue() const;
  static actionRecord fromValue(const platform::Value& row);
  // The "action" message: wire names, absent values left out, pot as text.
  platform::Value toMessage() const;
  // A received "action" message (pot as list or text).
  static actionRecord fromMessage(const platform::Value& msg);
};

struct actionPacket {
  platform::Value data;          // the "action" message
  std::vector<std::string> to;   // the two player names, in the table's stored order
};

// The store of action rows.
class ActionStore {
 public:
  virtual ~ActionStore() = default;
  // All rows in one transaction; true when it committed. A row whose id is
  // already stored is skipped and the stored row kept.
  virtual bool insertActions(const std::vector<actionRecord>& rows) = 0;
  // The game's stored rows (from fromHand on when above 1).
  virtual std::vector<actionRecord> getActions(const std::string& gameId, int fromHand) = 0;
  virtual void markActionsAsNotNewID(const std::string& actionId) = 0;
};

// The turn tracker, told of each newest row and each row seen.
class TurnNotes {
 public:
  virtual ~TurnNotes() = default;
  virtual void addNewestAction(const actionRecord& row) = 0;
  virtual void setNotNew(const std::string& gameId, const std::string& actionId) = 0;
};

// The sender's pace (one-shot timers by handle) and the console.
class ActionTimers {
 public:
  virtual ~ActionTimers() = default;
  virtual long long startTimer(int ms, std::function<void()> fn) = 0;
  virtual void cancelTimer(long long handle) = 0;
  virtual void console(const std::string& line) = 0;
};

// The app's: the store `Db`, the turn tracker `MyTurn`, the platform's timers.
class StoreActions final : public ActionStore {
 public:
  bool insertActions(const std::vector<actionRecord>& rows) override;
  std::vector<actionRecord> getActions(const std::string& gameId, int fromHand) override;
  void markActionsAsNotNewID(const std::string& actionId) override;
};
class MyTurnNotes final : public TurnNotes {
 public:
  void addNewestAction(const actionRecord& row) override;
  void setNotNew(const std::string& gameId, const std::string& actionId) override;
};
class PlatformActionTimers final : public ActionTimers {
 public:
  long long startTimer(int ms, std::function<void()> fn) override;
  void cancelTimer(long long handle) override;
  void console(const std::string& line) override;
};

class Link;

class ActionsModule {
 public:
  ActionsModule(std::shared_ptr<ActionStore> store, std::shared_ptr<TurnNotes> turns,
                std::shared_ptr<ActionTimers> timers)
      : store(std::move(store)), turns(std::move(turns)), timers(std::move(timers)) {}
  // Never null.
  std::shared_ptr<ActionStore> store;
  std::shared_ptr<TurnNotes> turns;
  std::shared_ptr<ActionTimers> timers;
  // Where the "action" messages go; none: the app context's link.
  std::shared_ptr<Link> link;

  static std::string createActionID(const std::string& gameId, int hand, int counter);

  // queue: add to the pending batch (and tell the turn tracker); write: write
  // the batch now (inside a move: when the move ends).
  std::string insertAction(bool queue, bool write, std::optional<actionPacket> packet, actionRecord rec);
  const actionRecord* getAction(const std::string& gameId, int hand, int counter);
  void markActionAsNotNew(const std::string& gameId, int hand, int counter);
  void sendAllInQueue();
  void init(const std::string& gameId, int fromHand);

  // A move of the user's: its rows are written together when it ends. When
  // that write fails the move's rows are dropped again (from the batch, the
  // cache and the waiting packets) and false is returned.
  void beginMove();
  bool endMove(bool commit = true);
  bool inMove() const { return inMove_; }

  // Writes the pending batch; true when it committed (or was empty).
  bool writeBatch();

  size_t pendingCount() const { return batch_.size(); }
  size_t queuedCount() const { return queue_.size(); }
  bool isSending() const { return sending_; }

  // Stops the sender's timer (the runtime outlives the log).
  void release();

 private:
  void startSender();
  void sendNext();
  void sendPacket(actionPacket& p);
  void log(const std::string& line) const { timers->console(line); }

  std::map<std::string, std::map<int, std::map<int, actionRecord>>> cache_;
  std::map<std::string, int> loaded_;
  std::vector<actionRecord> batch_;
  std::map<std::string, actionPacket> waiting_;
  std::deque<actionPacket> queue_;
  bool sending_ = false;
  long long sendTimer_ = 0;
  bool inMove_ = false;
  std::set<std::string> moveIds_;
};

// In the current app context (modules/AppContext.h).
extern ActionsModule& Actions;

}  // namespace vantor
