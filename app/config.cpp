#include "config.h"

namespace vantor {

DebugSwitches _debug;

namespace {
const platform::Value kUnset;
}

bool DebugSwitches::isSet(std::string_view name) const {
  auto it = table_.find(name);
  return it != table_.end() && platform::isPresent(*it);
}

const platform::Value& DebugSwitches::get(std::string_view name) const {
  auto it = table_.find(name);
  if (it == table_.end() || !platform::isPresent(*it)) return kUnset;
  return *it;
}

void DebugSwitches::set(std::string_view name, platform::Value value) {
  table_[std::string(name)] = std::move(value);
}

void DebugSwitches::remove(std::string_view name) { table_.erase(std::string(name)); }

void DebugSwitches::clear() { table_ = platform::Value::object(); }

std::vector<std::string> DebugSwitches::setNames() const {
  std::vector<std::string> names;
  for (auto it = table_.begin(); it != table_.end(); ++it)
    if (platform::isPresent(it.value())) names.push_back(it.key());
  return names;
}

}  // namespace vantor
