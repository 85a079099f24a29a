#include "modules/Time.h"

#include <cmath>
#include <stdexcept>

#include "platform/runtime.h"

namespace vantor {


double deviceSecondsNow() { return platform::unixTime(); }

double millisecondsSinceStart() { return platform::getTimer(); }

TimeModule::TimeModule(DeviceClock deviceClock) { setDeviceClock(std::move(deviceClock)); }

void TimeModule::setDeviceClock(DeviceClock deviceClock) {
  if (!deviceClock) throw std::invalid_argument("the server clock needs a device clock");
  clock_ = std::move(deviceClock);
}

void TimeModule::setServerTime(double serverSeconds) {
  server_ = serverSeconds;
  deviceWhole_ = static_cast<long long>(std::floor(clock_()));
}

std::optional<long long> TimeModule::currentServerTime() const {
  if (!server_) return std::nullopt;
  const long long nowWhole = static_cast<long long>(std::floor(clock_()));
  return static_cast<long long>(std::floor(*server_ + static_cast<double>(nowWhole - deviceWhole_)));
}

std::optional<long long> TimeModule::getServerTime() {
  auto now = currentServerTime();
  if (!now) return std::nullopt;
  long long value = *now;
  if (value <= last_) value = last_ + 1;
  last_ = value;
  return value;
}

std::optional<double> TimeModule::getRealServerTime() const {
  if (!server_) return std::nullopt;
  return *server_ + (clock_() - static_cast<double>(deviceWhole_));
}

std::optional<long long> TimeModule::getSecondsSince(double t) const {
  const auto now = currentServerTime();
  if (!now) return std::nullopt;
  return static_cast<long long>(std::floor(static_cast<double>(*now) - t));
}

std::string_view TimeModule::getHumanReadable(double seconds) {
  struct Band {
    double below;
    std::string_view text;
  };
  static constexpr Band bands[] = {
      {70, "moments ago"},       {1800, "minutes ago"},     {3600, "an hour ago"},
      {4800, "over an hour ago"}, {10800, "few hours ago"},  {43200, "hours ago"},
      {86400, "yesterday"},      {518400, "few days ago"},  {777600, "a week ago"},
      {1036800, "over a week ago"}, {1382400, "few weeks ago"}, {2419200, "weeks ago"},
      {3628800, "a month ago"},  {4838400, "months ago"},
  };
  for (const Band& b : bands)
    if (seconds < b.below) return b.text;
  return "a long time ago";
}

}  // namespace vantor
