#pragma once
// One-shot and repeating timers on the loop's clock. A timer fires at its
// exact due time (creation time + delay, then every delay after that); timers
// due at the same moment fire in the order they were made. A timer made with
// delay 0 fires at the same moment, right after the callback that made it.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace platform {

class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  bool operator==(const TimerHandle&) const = default;

 private:
  uint64_t id_ = 0;
};

struct TimerEvent {
  TimerHandle source;
  int count = 0;       // 1 for the first firing
  double time = 0;     // loop time of this firing (ms since start)
};

using TimerCallback = std::function<void(const TimerEvent&)>;

namespace timer {

// iterations: 1 = once, n = n times, 0 or below = forever.
TimerHandle performWithDelayFn(double delayMs, TimerCallback fn, int iterations = 1);

// Takes a callable on (const TimerEvent&) or without arguments.
template <class F>
TimerHandle performWithDelay(double delayMs, F fn, int iterations = 1) {
  if constexpr (std::is_invocable_v<F, const TimerEvent&>) {
    return performWithDelayFn(delayMs, TimerCallback(std::move(fn)), iterations);
  } else {
    return performWithDelayFn(delayMs, [f = std::move(fn)](const TimerEvent&) mutable { f(); }, iterations);
  }
}

// Each returns false (and does nothing) for a timer that has run out, was
// cancelled or never existed: cancelling a dead timer is harmless.
bool cancel(TimerHandle h);
// Keeps the time left until the next firing; resume counts it from then.
bool pause(TimerHandle h);
bool resume(TimerHandle h);
bool isActive(TimerHandle h);   // scheduled or paused, not yet run out
bool isPaused(TimerHandle h);
// Cancels every timer (used when a run is torn down).
void cancelAll();

}  // namespace timer
}  // namespace platform
