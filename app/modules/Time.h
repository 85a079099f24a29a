#pragma once
// The server clock: server seconds from the `_time` of the last "connected"
// plus the device seconds since. Only this unit converts between the two.
#include <functional>
#include <optional>
#include <string_view>

namespace vantor {

// The device's Unix time in seconds, with fractions, from the platform's
// clock (a manual one in tests).
double deviceSecondsNow();
// Milliseconds since the app started, from the platform's loop.
double millisecondsSinceStart();

class TimeModule {
 public:
  using DeviceClock = std::function<double()>;  // Unix seconds with fractions

  explicit TimeModule(DeviceClock deviceClock = deviceSecondsNow);

  void setDeviceClock(DeviceClock deviceClock);
  // Keeps the server's seconds and the device's whole seconds of this moment.
  void setServerTime(double serverSeconds);
  // Whole server seconds, strictly increasing over the run; none before the
  // first setServerTime. Only for stamps that must be unique and increasing
  // (action rows): every call moves the clock on by at least one second.
  std::optional<long long> getServerTime();
  // The whole server seconds of this moment, for readers that compare or
  // show times (ages, time-outs, expiries); it leaves the increasing rule
  // alone, so reading never runs the clock ahead.
  std::optional<long long> currentServerTime() const;
  // With fractions, outside the increasing rule; none before the first set.
  std::optional<double> getRealServerTime() const;
  // currentServerTime() - t, rounded down.
  std::optional<long long> getSecondsSince(double t = 0) const;
  // The age band of a number of seconds: "moments ago" .. "a long time ago".
  static std::string_view getHumanReadable(double seconds);


 private:
  DeviceClock clock_;
  std::optional<double> server_;
  long long deviceWhole_ = 0;
  long long last_ = 0;  // never reset by a later setServerTime
};

// In the current app context (modules/AppContext.h).
extern TimeModule& Time;

}  // namespace vantor
