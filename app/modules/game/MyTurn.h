#pragma once
// The turn tracker: the newest action known for every table, and for a whole
// tourney whether it waits for the player and how long it has been idle.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/game/Actions.h"
#include "platform/value.h"

namespace vantor {

struct newestAction {
  std::string id;
  bool isNew = false;
  int nextTurn = 0;
  int handNumber = 0;
  std::optional<long long> stime;
  long long count = 0;  // hand x 1000 + action counter
  // The row is its sender's last of the move: only then may its next turn
  // stand for the table (a move's rows arrive one by one).
  bool endsMove = true;
};

// What the turn tracker reads of the player's tourneys and tables. The
// tourney manager implements it (`makeManagerTurnTables`), so the tracker
// does not know the manager; tests may put a fake in its place.
class TurnTables {
 public:
  struct Table {
    std::vector<std::string> players;  // seat order as the table lists them
    bool ended = false;
  };
  virtual ~TurnTables() = default;
  // The tourney's table ids, once all of them are known.
  virtual std::vector<std::string> tableIds(const std::string& tid) = 0;
  // A table held in memory; none when not held.
  virtual std::optional<Table> table(const std::string& gid) = 0;
  // Read without moving the server clock on.
  virtual std::optional<long long> serverTime() = 0;
  virtual std::string userName() = 0;
  virtual void console(const std::string& line) = 0;
};

class MyTurnModule {
 public:
  // Set by the app context.
  std::shared_ptr<TurnTables> tables;

  void addNewestAction(const std::string& tid, const std::string& gid, const std::string& actionId,
                       const platform::Value& isNew, int nextTurn, int hand, int actionCounter,
                       std::optional<long long> stime, bool endsMove = true);
  // A row of the action log, judged by the engine's whole-move rule.
  void addNewestAction(const actionRecord& r);
  void setNotNew(const std::string& gid, const std::optional<std::string>& actionId = std::nullopt);
  // (waits for the player, seconds since the tourney's newest action)
  std::pair<bool, long long> myTurnInTourney(const std::string& tid);
  // Refreshes the map from the store.
  void syncComplete();

  const newestAction* get(const std::string& gid) const;

 private:
  std::map<std::string, newestAction> actions_;
};

// In the current app context (modules/AppContext.h).
extern MyTurnModule& MyTurn;

}  // namespace vantor
