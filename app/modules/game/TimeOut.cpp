#include "modules/game/TimeOut.h"

#include "config.h"
#include "modules/game/GameManager.h"
#include "modules/game/MyTurn.h"
#include "platform/debug.h"
#include "platform/runtime.h"

namespace vantor {

using platform::Value;


namespace {
// A missing frame is a wiring fault: noted once, and nothing happens.
Housekeeping* housekeeping() {
  if (!TimeOut.frame) platform::debug::noteDoNothing("TimeOut.frame");
  return TimeOut.frame.get();
}
void console(const std::string& line) {
  if (auto* f = housekeeping()) f->console(line);
}
}  // namespace

void TimeOutModule::load() {
  turnTimeLimit = _turnTimeLimit;
  minimumGap = housekeeping() && housekeeping()->debugSwitch("turnLimit") ? 1 : 600;
  if (loaded_) return;
  loaded_ = true;
  listener_ = platform::runtime().events().addEventListener("syncComplete", [this](platform::Event& e) {
    onSyncComplete(e.data);
  });
}

void TimeOutModule::release() {
  if (loaded_) platform::runtime().events().removeEventListener(listener_);
  loaded_ = false;
}

void TimeOutModule::onSyncComplete(const Value& event) {
  const Value error = event.value("error", Value());
  if ((error.is_boolean() && error.get<bool>()) || (error.is_number() && error.get<double>() != 0)) {
    console("WARNING: Sync error, not going to depricate");
    return;
  }
  if (auto* f = housekeeping()) f->after(1000, [this] { check(); });
  else check();
}

void TimeOutModule::check() {
  auto now = housekeeping() ? housekeeping()->serverTime() : std::nullopt;
  if (!now) {
    console("Not going to depricate, no server time.");
    return;
  }
  const double device = housekeeping() ? housekeeping()->deviceSeconds() : 0;
  // A check whose time-outs could not all be stored is tried again at the next sync.
  if (lastCheck > 0 && !failed_ && device - lastCheck < static_cast<double>(minimumGap)) {
    console("Not checking depricate, last time was too short time ago");
    return;
  }
  lastCheck = device;
  failed_ = false;
  _gm.refreshTournamentsFromDb();
  for (const auto& [tid, rec] : _gm.getTournaments()) {
    auto [waits, idle] = MyTurn.myTurnInTourney(tid);
    if (waits || _gm.getTourneyEndTime(tid) || _gm.isUnacceptedRandom(tid) || idle <= turnTimeLimit) continue;
    console("TIME OUT REACHED!!!!!!");
    timeOut(tid);
  }
}

void TimeOutModule::timeOut(const std::string& tid) {
  const std::string me = housekeeping() ? housekeeping()->userName() : "";
  const std::string opponent = _gm.getTourneyOponentName(tid).value_or("");
  const bool accepted = _gm.isAccepted(tid);
  bool stored;
  if (accepted) {
    stored = _gm.timeOutTourney(tid, me, opponent);
  } else {
    stored = _gm.tournamentCancelled(tid);
    if (stored) _gm.deleteTourney(tid);
  }
  // Nothing reports an end that is not in the store.
  if (!stored) {
    failed_ = true;
    console("Time-out of " + tid + " could not be stored; trying again at the next check");
    return;
  }
  if (auto* f = housekeeping()) f->analyticsEvent("Tournament", "Timed out", accepted ? "Other player" : "Not started", 0);
  std::vector<Value> args{opponent};
  if (accepted) args.push_back(_gm.getTourneyName(tid).first);
  popupQueue().show(PopupOptions::fromCatalogue(
      "", "timeOut_p2_title", accepted ? "timeOut_p2_msg" : "timeOut_p2__newTourney_msg", args, {{"button_continue", {}}}));
  if (auto* f = housekeeping()) f->updateTourneyRows();
}

}  // namespace vantor
