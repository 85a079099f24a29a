#include "modules/game/Levels.h"

#include <algorithm>

namespace vantor {


std::map<int, levelRecord>& LevelsModule::getLevels() {
  if (!levels_) {
    levels_.emplace();
    for (auto& [n, rec] : source->levels())
      if (n >= 1 && n <= _maxLevels) levels_->emplace(n, rec);
  }
  return *levels_;
}

const levelRecord* LevelsModule::findBuyin(long long buyin, int* number) {
  auto& levels = getLevels();
  for (int n = 1;; ++n) {
    auto it = levels.find(n);
    if (it == levels.end()) break;
    for (long long b : it->second.buyins) {
      if (b == buyin) {
        *number = n;
        return &it->second;
      }
    }
  }
  return nullptr;
}

int LevelsModule::getBuyinLevel(long long buyin) {
  int n = 0;
  if (!findBuyin(buyin, &n)) {
    source->console("Could not find level for buyin");
    return 0;
  }
  return n;
}

std::string LevelsModule::getBuyinName(long long buyin) {
  int n = 0;
  const levelRecord* rec = findBuyin(buyin, &n);
  if (!rec) {
    source->console("Could not find level name for buyin");
    return "";
  }
  return rec->name;
}

int LevelsModule::getCurrentLevel(double balance) {
  if (balance <= 0) return 0;
  for (auto& [n, rec] : getLevels()) {
    if (static_cast<double>(rec.minimum) > balance) return std::min(n - 1, _maxLevels);
  }
  return _maxLevels;
}

std::string LevelsModule::getLevelName(int level) {
  auto& levels = getLevels();
  auto it = levels.find(level);
  return it == levels.end() ? "" : it->second.name;
}

}  // namespace vantor
