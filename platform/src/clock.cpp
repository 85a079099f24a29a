#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {
// The only reader of the wall clock in the program.
class RealClock : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  double elapsedMs() const override {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }
  double unixTime(double) const override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  bool isManual() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_;
};
}  // namespace

std::unique_ptr<Clock> makeRealClock() { return std::make_unique<RealClock>(); }

}  // namespace platform
