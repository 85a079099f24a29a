/*
 * Runs the clean-up as a chain of popups and timers: a count leads to an offer, two confirmations
 * follow, then one deletion per timer tick, and last the compaction and a closing report. Each
 * tick searches the tournaments map afresh, so no iterator lives across a deletion. `total_` is
 * fixed when the offer is made and `done_` counts deletions against it. Without a frame there is
 * no clock and no timer, so nothing qualifies.
 */
#include "modules/game/Cleaner.h"

#include <algorithm>
#include <cmath>

#include "config.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/game/GameManager.h"
#include "platform/debug.h"

namespace vantor {

using platform::getInt;
using platform::Value;


namespace {
// A missing frame is a wiring fault: noted once, and nothing happens.
Housekeeping* housekeeping() {
  if (!Cleaner.frame) platform::debug::noteDoNothing("Cleaner.frame");
  return Cleaner.frame.get();
}
// Without a frame the callback is dropped, which ends the chain at that point.
void later(int ms, std::function<void()> fn) {
  if (auto* f = housekeeping()) f->after(ms, std::move(fn));
}
bool forced() { return housekeeping() && housekeeping()->debugSwitch("forceClean"); }
}  // namespace

// An unknown server time rules out every record. The limit is strict: with a `_cleaningMaxAge` of
// 7 days, a tourney that ended exactly 604800 seconds ago does not qualify yet.
bool CleanerModule::isCandidate(const std::string& tid, const Value& rec) const {
  auto now = housekeeping() ? housekeeping()->realServerTime() : std::nullopt;
  if (!now || failed_.count(tid)) return false;
  if (rec.value("deleteComplete", false)) return false;
  const long long ended = getInt(rec, "ended");
  return ended > 0 && *now - static_cast<double>(ended) > static_cast<double>(_cleaningMaxAge) * 86400;
}

int CleanerModule::countCandidates() const {
  int n = 0;
  for (const auto& [tid, rec] : _gm.tournaments)
    if (isCandidate(tid, rec)) ++n;
  return n;
}

void CleanerModule::cleanFinishedTournaments() {
  total_ = countCandidates();
  // A count equal to `_cleaningMinToDelete` still makes no offer; the debug switch makes one even
  // for a count of 0.
  if (total_ <= _cleaningMinToDelete && !forced()) return;
  popupQueue().show(PopupOptions::fromCatalogue("", "cleaning_popup_title", "cleaning_popup_msg", {_cleaningMaxAge},
                                                 {{"button_cancel", {}}, {"button_continue", [this] { confirm(); }}}));
}

void CleanerModule::confirm() {
  popupQueue().show(PopupOptions::fromCatalogue("", "cleaning_popup_startup_title", "cleaning_popup_startup_msg", {},
                                                 {{"button_continue", [this] { step(); }}}));
}

void CleanerModule::step() {
  if (auto* f = housekeeping()) f->console("Find tourney to delete");
  for (auto& [tid, rec] : _gm.tournaments) {
    if (!isCandidate(tid, rec)) continue;
    // A copy, since `tid` refers into the map entry that the deletion may remove. For the same
    // reason the loop is left right after one deletion.
    const std::string id = tid;
    if (!_gm.deleteTourney(id)) failed_.insert(id);
    // Looked up again because the entry may be gone. The mark is set after a failure too, so the
    // next tick moves on to another tourney.
    if (Value* r = _gm.tournaments.count(id) ? &_gm.tournaments[id] : nullptr) (*r)["deleteComplete"] = true;
    ++done_;
    // Rounded down: 7 of 30 gives 23. The cap matters when more tourneys reach the age limit
    // during the run and `done_` passes `total_`.
    const int percent = total_ > 0 ? std::min(100, static_cast<int>(std::floor(done_ * 100.0 / total_))) : 100;
    if (auto* f = housekeeping()) f->statusUpdate(_l.get("cleaning_cleaning", {percent}), false);
    later(kStepMs, [this] { step(); });
    return;
  }
  // Nothing was deleted in this run, so there is nothing to compact. Otherwise the counter is
  // reset for the next run.
  if (done_ == 0) return;
  done_ = 0;
  if (auto* f = housekeeping()) f->statusUpdate(_l.get("cleaning_optimizing"), false);
  later(1000, [this] { Db.vacuum([this](bool ok) { finish(ok); }); });
}

void CleanerModule::finish(bool vacuumed) {
  later(1000, [this, vacuumed] {
    if (auto* f = housekeeping()) f->statusUpdate(_l.get("cleaning_complete"), true);
    popupQueue().show(
        PopupOptions::fromCatalogue("", "cleaning_complete", "cleaning_complete_msg", {}, {{"button_continue", {}}}));
    if (auto* f = housekeeping()) f->renderTourneyRows();
    if (auto* f = housekeeping()) {
      f->analyticsEvent("Cleaning", "Vacuum result", "", vacuumed ? 1 : 0);
      f->analyticsEvent("Cleaning", "Cleaned count", "", total_);
    }
  });
}

}  // namespace vantor
