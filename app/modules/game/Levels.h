#pragma once
// The bankroll levels: each with a name, a minimum bankroll and its per-table
// buy-ins. The player's level follows from the chip balance.
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config.h"

namespace vantor {


struct levelRecord {
  std::string name;
  long long minimum = 0;
  std::vector<long long> buyins;  // in the order the reference table gives them
};

// Where the levels come from: the store's reference table; the console for
// what cannot be found.
class LevelSource {
 public:
  virtual ~LevelSource() = default;
  // Level number to record, numbers 1.. without levels above the highest.
  virtual std::map<int, levelRecord> levels() = 0;
  virtual void console(const std::string& line) = 0;
};

// The app's: `Db` and the platform console.
class StoreLevelSource final : public LevelSource {
 public:
  std::map<int, levelRecord> levels() override;
  void console(const std::string& line) override;
};

class LevelsModule {
 public:
  explicit LevelsModule(std::shared_ptr<LevelSource> source) : source(std::move(source)) {}
  std::shared_ptr<LevelSource> source;  // never null

  // Read on first use and kept for the run; the records stay the same objects.
  std::map<int, levelRecord>& getLevels();
  std::string getBuyinName(long long buyin);
  int getBuyinLevel(long long buyin);
  int getCurrentLevel(double balance);
  std::string getLevelName(int level);

 private:
  const levelRecord* findBuyin(long long buyin, int* number);
  std::optional<std::map<int, levelRecord>> levels_;
};

// In the current app context (modules/AppContext.h).
extern LevelsModule& Levels;

}  // namespace vantor
