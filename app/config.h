#pragma once
// Build flags, configuration globals and the debug switch table. Start-up
// writes the run-time globals once; the rest are fixed for the build.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "platform/value.h"

namespace vantor {

// The switch table: switch name to value. A switch that is absent, null or
// false is unset; any other value (a flag, a number, a record, a list) sets it.
class DebugSwitches {
 public:
  bool isSet(std::string_view name) const;
  // The switch's value, or null when unset.
  const platform::Value& get(std::string_view name) const;
  void set(std::string_view name, platform::Value value = true);
  void remove(std::string_view name);
  void clear();
  // Names of the switches that are set, in name order.
  std::vector<std::string> setNames() const;

 private:
  platform::Value table_ = platform::Value::object();
};

extern DebugSwitches _debug;

}  // namespace vantor
