#pragma once
// Which promotional label, if any, the lobby shows over its social icons:
// the rating label, or one of the follow and like labels.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace vantor {

class DebugSwitches;

// Colour names of the style table's `colors` ("white", "red", "yellow", "black").
struct LabelColors {
  std::string smallTxt, smallBgStroke, smallBg, bg, text;
  bool operator==(const LabelColors&) const = default;
};

struct LabelChoice {
  std::optional<std::string> key;  // none: no label
  std::string text;                // "" without a label
  std::optional<LabelColors> colors;
};

class LabelShowing {
 public:
  // What the unit reads and writes around it. The settings hooks have the
  // store's signatures, so the store plugs straight in.
  struct Hooks {
    std::function<std::optional<std::string>(std::string_view)> getSetting;
    std::function<bool(std::string_view, const platform::Value&)> setSetting;
    std::function<bool()> isAndroid;
    std::function<long long(long long)> pickUpTo;  // 1..n, the general generator
    std::function<void(const std::string&)> console;
    const DebugSwitches* debug = nullptr;  // `alwaysShowRateDialog`
  };

  explicit LabelShowing(Hooks hooks);
  // The app's own: the store `Db`, the system information, the general
  // generator, the console and `_debug`.
  static Hooks appHooks();

  // "rate_" and the app version without its points: "rate_109".
  static std::string rateLabelKey();
  static const std::vector<std::string>& randomPool();  // "twitter", "fbLike"

  LabelChoice showLabel();
  // One key of the pool with equal chance; none when that one is done already.
  std::optional<std::string> pickRandomLabel();

 private:
  bool settingIsOne(std::string_view name) const;
  Hooks hooks_;
};

}  // namespace vantor
