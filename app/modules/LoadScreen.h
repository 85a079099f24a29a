#pragma once
// The wait indicator `loadScreen`: the platform's native activity indicator
// around one request to the game server or one slow step.
//
//   showWait(timeout, startFn, timeoutFn)   all optional. The indicator goes
//       on and the waiting flag is set; startFn runs 100 ms later (once); a
//       time-out of an earlier wait is dropped; with a time-out in seconds,
//       `onWaitTimeout` runs that long after this call.
//   onWaitTimeout   analytics gets the error "Time out on " and the current
//       scene's name; while still waiting, timeoutFn runs, or without one the
//       generic error popup opens ("generic_error_title", "generic_error_msg",
//       "button_close"); then the wait ends as hideWait ends it.
//   hideWait()      indicator off, flag cleared, pending time-out dropped.
// A wait without a time-out ends only through hideWait.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/timer.h"

namespace vantor {

class LoadScreen {
 public:
  LoadScreen() = default;
  LoadScreen(const LoadScreen&) = delete;
  LoadScreen& operator=(const LoadScreen&) = delete;

  void showWait(std::optional<double> timeoutSeconds = std::nullopt, std::function<void()> startFn = {},
                std::function<void()> timeoutFn = {});
  void hideWait();
  bool isWaiting() const { return waiting_; }

  // Drops the pending time-out and start functions (a fresh context).
  void release();

 private:
  void onWaitTimeout(const std::function<void()>& timeoutFn);
  bool ownRuntime() const;
  void cancelTimeout();

  bool waiting_ = false;
  platform::TimerHandle timeout_;
  std::vector<platform::TimerHandle> starts_;
  uint64_t runtimeSerial_ = 0;
};

extern LoadScreen& loadScreen;

}  // namespace vantor
