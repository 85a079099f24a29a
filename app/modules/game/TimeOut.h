#pragma once
// The time-out check: after each completed sync, tourneys that wait for the
// opponent and have seen no action for longer than the turn time limit end
// by time-out (an accepted one is won by the player, an unanswered one is
// cancelled and deleted).
#include <memory>
#include <string>

#include "modules/game/Housekeeping.h"

#include "platform/events.h"
#include "platform/value.h"

namespace vantor {

class TimeOutModule {
 public:
  // Set by the app context.
  std::shared_ptr<Housekeeping> frame;
  // Registers the "syncComplete" listener and reads the time limit (the
  // debug switch `turnLimit` also shortens the gap between checks).
  void load();
  // Lets go of the listener that `load` added (the runtime outlives it).
  void release();

  void onSyncComplete(const platform::Value& event);
  // The check itself (the listener runs it 1000 ms after the event).
  void check();

  long long turnTimeLimit = 259200;
  long long minimumGap = 600;
  double lastCheck = 0;  // device seconds of the latest check, 0 before the first

 private:
  void timeOut(const std::string& tid);
  platform::ListenerHandle listener_;
  bool loaded_ = false;
  bool failed_ = false;
};

// In the current app context (modules/AppContext.h).
extern TimeOutModule& TimeOut;

}  // namespace vantor
