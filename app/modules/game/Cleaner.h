#pragma once
// The cleaner: now and then offers to delete every tourney that ended more
// than a week ago, once there are enough of them, one every 200 ms, and then
// compacts the store.
#include <set>
#include <memory>
#include <string>

#include "modules/game/Housekeeping.h"

#include "platform/value.h"

namespace vantor {

class CleanerModule {
 public:
  // Set by the app context.
  std::shared_ptr<Housekeeping> frame;
  // Counts the candidates and, when there are enough (or under the debug
  // switch `forceClean`), makes the offer.
  void cleanFinishedTournaments();
  bool isCandidate(const std::string& tid, const platform::Value& record) const;
  int countCandidates() const;

  int total() const { return total_; }
  int done() const { return done_; }
  static constexpr int kStepMs = 200;

 private:
  void confirm();
  void step();
  void finish(bool vacuumed);
  int total_ = 0;
  int done_ = 0;
  // Tourneys whose deletion failed in this run: never tried again, and not
  // counted as candidates once the records are reloaded.
  std::set<std::string> failed_;
};

// In the current app context (modules/AppContext.h).
extern CleanerModule& Cleaner;

}  // namespace vantor
