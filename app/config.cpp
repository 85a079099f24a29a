#include "config.h"

#include "platform/console.h"

namespace vantor {

DebugSwitches _debug;

double _playbackSpeed = kPlaybackSpeed;
double _replayPlaybackSpeed = kReplayPlaybackSpeed;
long long _turnTimeLimit = kTurnTimeLimit;
bool _tutorialEnabled = false;
int _badgeCount = 0;
long long _launchCounter = 0;
platform::Value _sceneParamsWorkAround = platform::Value::object();
std::vector<std::string> launchArgs;
std::string _imageUploadURL;
std::string _imageDownloadURL;

namespace {
const platform::Value kUnset;
}

// ---- Switch table

bool DebugSwitches::isSet(std::string_view name) const {
  if (live_) return false;
  auto it = table_.find(name);
  return it != table_.end() && platform::isPresent(*it);
}

const platform::Value& DebugSwitches::get(std::string_view name) const {
  if (live_) return kUnset;
  auto it = table_.find(name);
  if (it == table_.end() || !platform::isPresent(*it)) return kUnset;
  return *it;
}

void DebugSwitches::set(std::string_view name, platform::Value value) {
  if (live_) return;
  table_[std::string(name)] = std::move(value);
}

void DebugSwitches::remove(std::string_view name) { table_.erase(std::string(name)); }

void DebugSwitches::clear() { table_ = platform::Value::object(); }

std::vector<std::string> DebugSwitches::setNames() const {
  std::vector<std::string> names;
  if (live_) return names;
  for (auto it = table_.begin(); it != table_.end(); ++it)
    if (platform::isPresent(it.value())) names.push_back(it.key());
  return names;
}

std::vector<std::string> debugPresets() {
  if constexpr (_isLive) {
    return {};
  } else {
    return {"hideDebugNotification", "showPrintStatements", "forceHidePrintStatements",
            "iapUseDemoProducts", "debugSkipStore"};
  }
}

void buildDebugSwitches(DebugSwitches& table, const platform::Value& overrides) {
  if (table.isLive()) {
    // Nothing is written into a live table, and whatever it holds goes.
    for (const std::string& name : table.setNames()) table.remove(name);
    return;
  }
  for (const std::string& name : debugPresets()) table.set(name);
  if (overrides.is_object())
    for (auto it = overrides.begin(); it != overrides.end(); ++it) table.set(it.key(), it.value());
  if (table.isSet("enableDebugMenu")) table.set("allowTouchThroughPopup");
  if (!table.setNames().empty()) {
    table.set("enabled");
    table.set("showPrintStatements");
  }
}

bool consolePrintingAllowed(const DebugSwitches& table) {
  if (_isLive || table.isLive()) return false;
  return table.isSet("showPrintStatements") && !table.isSet("forceHidePrintStatements");
}

void applyConsoleRule(const DebugSwitches& table) {
  platform::console().setSilenced(!consolePrintingAllowed(table));
}

// ---- Run-time values

void applyConfiguration(const DebugSwitches& table, std::string_view serverHost) {
  const bool fast = table.isSet("highSpeed");
  _playbackSpeed = fast ? kHighSpeedPlayback : kPlaybackSpeed;
  _replayPlaybackSpeed = fast ? kHighSpeedPlayback : kReplayPlaybackSpeed;
  const platform::Value& limit = table.get("turnLimit");
  _turnTimeLimit = limit.is_number() ? limit.get<long long>() : kTurnTimeLimit;
  // Pictures travel over TLS like the game link: the upload carries a credential.
  _imageUploadURL = "https://" + std::string(serverHost) + "/upload";
  _imageDownloadURL = "https://" + std::string(serverHost) + "/images/";
}

void resetConfiguration() {
  _playbackSpeed = kPlaybackSpeed;
  _replayPlaybackSpeed = kReplayPlaybackSpeed;
  _turnTimeLimit = kTurnTimeLimit;
  _tutorialEnabled = false;
  _badgeCount = 0;
  _launchCounter = 0;
  _sceneParamsWorkAround = platform::Value::object();
  launchArgs.clear();
  _imageUploadURL.clear();
  _imageDownloadURL.clear();
}

}  // namespace vantor
