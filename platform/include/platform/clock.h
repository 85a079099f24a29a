#pragma once
// Time sources. The loop keeps its own "now" (milliseconds since start); a
// clock only tells it how far the world has moved on. The real clock is the
// one place in the whole program that reads the wall clock.
#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock was made. The manual clock reports the time
  // the loop was last advanced to.
  virtual double elapsedMs() const = 0;
  // Unix time in seconds (with fraction) when the loop's time is nowMs.
  virtual double unixTime(double nowMs) const = 0;
  virtual bool isManual() const = 0;
};

// Test clock: time moves only through Runtime::advance.
class ManualClock : public Clock {
 public:
  explicit ManualClock(double unixAtStart = 1700000000.0) : unixAtStart_(unixAtStart) {}
  double elapsedMs() const override { return elapsed_; }
  double unixTime(double nowMs) const override { return unixAtStart_ + nowMs / 1000.0; }
  bool isManual() const override { return true; }
  // Unix time at loop time 0.
  void setUnixAtStart(double seconds) { unixAtStart_ = seconds; }
  void setElapsed(double ms) { elapsed_ = ms; }

 private:
  double unixAtStart_;
  double elapsed_ = 0;
};

// The wall clock: a steady clock for elapsed time, the system clock for Unix time.
std::unique_ptr<Clock> makeRealClock();

}  // namespace platform
