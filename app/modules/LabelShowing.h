#pragma once
// Which promotional label, if any, the lobby shows over its social icons:
// the rating label, or one of the follow and like labels.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace vantor {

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

// The settings the choice reads and marks, with the store's signatures.
class LabelSettings {
 public:
  virtual ~LabelSettings() = default;
  virtual std::optional<std::string> getSetting(std::string_view name) = 0;
  virtual bool setSetting(std::string_view name, const platform::Value& value) = 0;
};

// The device around it: the platform, the general generator, the console
// and the debug switch `alwaysShowRateDialog`.
class LabelDevice {
 public:
  virtual ~LabelDevice() = default;
  virtual bool isAndroid() = 0;
  virtual long long pickUpTo(long long n) = 0;  // 1..n
  virtual void console(const std::string& line) = 0;
  virtual bool alwaysShowRateDialog() = 0;
};

// The store `Db`'s settings.
class StoreLabelSettings final : public LabelSettings {
 public:
  std::optional<std::string> getSetting(std::string_view name) override;
  bool setSetting(std::string_view name, const platform::Value& value) override;
};

// The system information, the general generator, the console and `_debug`.
class AppLabelDevice final : public LabelDevice {
 public:
  bool isAndroid() override;
  long long pickUpTo(long long n) override;
  void console(const std::string& line) override;
  bool alwaysShowRateDialog() override;
};

class LabelShowing {
 public:
  // Both are needed; the app's own are `StoreLabelSettings` and `AppLabelDevice`.
  LabelShowing(std::shared_ptr<LabelSettings> settings, std::shared_ptr<LabelDevice> device);
  // On the app's own.
  static LabelShowing app();

  // "rate_" and the app version without its points: "rate_109".
  static std::string rateLabelKey();
  static const std::vector<std::string>& randomPool();  // "twitter", "fbLike"

  LabelChoice showLabel();
  // One key of the pool with equal chance; none when that one is done already.
  std::optional<std::string> pickRandomLabel();

 private:
  bool settingIsOne(std::string_view name) const;
  std::shared_ptr<LabelSettings> settings_;
  std::shared_ptr<LabelDevice> device_;
};

}  // namespace vantor
