#pragma once
// Build flags, configuration globals and the debug switch table. The fixed
// values are constants of the build; start-up writes the run-time ones once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "platform/value.h"

namespace vantor {

// ---- Build flags
inline constexpr bool _isLive = build::isLive;
inline constexpr bool _betaMode = build::isBeta;

// ---- The debug switch table
// Switch name to value. A switch that is absent, null or false is unset; any
// other value (a flag, a number, a record, a list) sets it. A live table
// holds nothing: writes are dropped and every switch reads as unset.
class DebugSwitches {
 public:
  explicit DebugSwitches(bool live = _isLive) : live_(live) {}

  bool isLive() const { return live_; }
  bool isSet(std::string_view name) const;
  // The switch's value, or null when unset.
  const platform::Value& get(std::string_view name) const;
  void set(std::string_view name, platform::Value value = true);
  void remove(std::string_view name);
  void clear();
  // Names of the switches that are set, in name order.
  std::vector<std::string> setNames() const;

 private:
  bool live_;
  platform::Value table_ = platform::Value::object();
};

extern DebugSwitches _debug;

// The switches a debug build starts with set. Empty in a live build, so the
// presets are not even in it.
std::vector<std::string> debugPresets();

// Builds the table as start-up does: the presets, then the developer's own
// switches (`overrides`, a record of switch name to value; false clears a
// preset), then `allowTouchThroughPopup` with `enableDebugMenu`. Then the
// live rule: a live table removes every set switch; a debug table marks
// `enabled` and `showPrintStatements` when any switch is set.
void buildDebugSwitches(DebugSwitches& table, const platform::Value& overrides = platform::Value::object());

// The console rule: printing is on only while `showPrintStatements` is set
// and `forceHidePrintStatements` is not; never in a live build.
bool consolePrintingAllowed(const DebugSwitches& table);
// Silences the platform console for the run unless the rule allows printing.
void applyConsoleRule(const DebugSwitches& table);

// ---- Configuration globals with one value each
inline constexpr std::string_view _appName = "Vantor";
inline constexpr std::string_view _databaseName = "defaultIcon.raw";
inline constexpr double _version = 1.09;
inline constexpr int _dataVersion = 1;
inline constexpr int _maxLevels = 5;
inline constexpr int _netWorkFreqAnalytics = 10;
inline constexpr bool _disableHideTableButton = true;
inline constexpr int _defaultTimeOut = 20;  // seconds
inline constexpr int _maximumUserNameLength = 12;
inline constexpr double _fastForwardSpeed = 0.1;
inline constexpr double _fastForwardSoundSpeed = 1.6;
inline constexpr int _defaultTableCount = 3;
inline constexpr int _defaultGameType = 1;
inline constexpr int _defaultBlindID = 2;
inline constexpr long long _timeBetweenNudges = 18000;  // seconds
inline constexpr int _maxWaitingRandom = 3;
inline constexpr int _maxTournaments = 6;
inline constexpr int _cleaningLaunchCount = 50;
inline constexpr int _cleaningMaxAge = 7;  // days
inline constexpr int _cleaningMinToDelete = 50;
inline constexpr long long _dailyBonus = 50;
inline constexpr long long _dailyProBonus = 150;
inline constexpr std::string_view _sreenCapFileShareName = "cap.png";
inline constexpr int _sideSwipeZoneWidth = 24;
inline constexpr std::string_view _theme = "default";  // the image folder under "img/"
inline constexpr std::string_view _privacyPolicy = build::privacyPolicy;
struct AppIds {
  std::string_view ios;
  std::string_view android;
};
inline constexpr AppIds _appIDs{build::appIdIos, build::appIdAndroid};

// Unchanged defaults of the values that debug switches may change.
inline constexpr double kPlaybackSpeed = 1;
inline constexpr double kReplayPlaybackSpeed = 0.6;
inline constexpr double kHighSpeedPlayback = 0.2;
inline constexpr long long kTurnTimeLimit = 259200;  // 72 hours

// ---- Values start-up sets (and, where named, others write later)
extern double _playbackSpeed;        // speed factor of new actions
extern double _replayPlaybackSpeed;  // speed factor of seen actions and replays
extern long long _turnTimeLimit;     // seconds of idleness before a time-out
extern bool _tutorialEnabled;        // from the setting `skipTutorial`
extern int _badgeCount;              // the lobby and the tourney manager write it
extern long long _launchCounter;     // from the setting `launchCounter`
extern platform::Value _sceneParamsWorkAround;  // the table scene's last parameters
extern std::vector<std::string> launchArgs;     // as the platform passed them
extern std::string _imageUploadURL;
extern std::string _imageDownloadURL;

// Sets the speeds and the time-out limit from the switches (`highSpeed`,
// `turnLimit`) and the picture addresses from the game server's host.
void applyConfiguration(const DebugSwitches& table, std::string_view serverHost);
// Back to the values before start-up, for tests.
void resetConfiguration();

}  // namespace vantor
