#pragma once
// Named millisecond measurements for analytics timings.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

class Stopwatch {
 public:
  using Clock = std::function<double()>;  // milliseconds since the app started

  Stopwatch();
  explicit Stopwatch(Clock clock);
  void setClock(Clock clock);

  // Starts (or starts again) the measurement of that name.
  void start(std::string_view name);
  // Whole milliseconds since its start, rounded down, and forgets it; none
  // when it was never started or already stopped.
  std::optional<long long> stop(std::string_view name);

 private:
  Clock clock_;
  std::map<std::string, double, std::less<>> started_;
};

// In the current app context (modules/AppContext.h).
extern Stopwatch& _stopwatch;

}  // namespace vantor
