/*
 * Chooses at most one label per showLabel call, then takes its text and colours from a fixed
 * table. The rating label is tried first, and the random pool only when that gave no key. The two
 * "show..." settings work as requests that are used up: the branch that serves one writes 0 back,
 * so a later call needs a fresh 1. Settings and device sit behind interfaces, so the choice itself
 * touches neither the store nor the platform directly.
 */
#include "modules/LabelShowing.h"

#include <map>
#include <stdexcept>

#include "config.h"
#include "modules/Db.h"
#include "platform/console.h"
#include "platform/system.h"
#include "platform/random.h"

namespace vantor {

namespace {

struct LabelLook {
  std::vector<std::string> texts;
  LabelColors colors;
};

// Built on the first call and kept. It must hold the rating key and every name in randomPool(),
// since showLabel looks keys up with at(), which throws on a missing one.
const std::map<std::string, LabelLook>& looks() {
  static const std::map<std::string, LabelLook> table = {
      {LabelShowing::rateLabelKey(),
       {{"LOVE IT? PLEASE RATE!"}, {"white", "white", "red", "yellow", "black"}}},
      {"twitter", {{"FOLLOW ME? I FOLLOW YOU!"}, {"black", "red", "yellow", "red", "white"}}},
      {"fbLike", {{"LIKE THIS? LIKE ON FB!"}, {"black", "red", "yellow", "red", "white"}}},
  };
  return table;
}

}  // namespace

LabelShowing::LabelShowing(std::shared_ptr<LabelSettings> settings, std::shared_ptr<LabelDevice> device)
    : settings_(std::move(settings)), device_(std::move(device)) {
  // Tests the members, because the parameters have already been moved from. The other methods then
  // use both pointers without a check.
  if (!settings_ || !device_) throw std::invalid_argument("label choice needs the settings and the device");
}

LabelShowing LabelShowing::app() {
  return LabelShowing(std::make_shared<StoreLabelSettings>(), std::make_shared<AppLabelDevice>());
}

std::optional<std::string> StoreLabelSettings::getSetting(std::string_view name) { return Db.getSetting(name); }
bool StoreLabelSettings::setSetting(std::string_view name, const platform::Value& v) { return Db.setSetting(name, v); }

bool AppLabelDevice::isAndroid() { return platform::systemInfo().isAndroid(); }
long long AppLabelDevice::pickUpTo(long long n) { return platform::rng().upTo(n); }
void AppLabelDevice::console(const std::string& line) { platform::console().print(line); }
bool AppLabelDevice::alwaysShowRateDialog() { return _debug.isSet("alwaysShowRateDialog"); }

std::string LabelShowing::rateLabelKey() {
  std::string digits;
  // With a version text of "1.09" this gives "109". A version with other digits gets a key of its
  // own, so a mark stored under the earlier key no longer counts.
  for (char c : platform::numberText(_version))
    if (c != '.') digits += c;
  return "rate_" + digits;
}

const std::vector<std::string>& LabelShowing::randomPool() {
  static const std::vector<std::string> pool = {"twitter", "fbLike"};
  return pool;
}

// Only the exact text "1" counts; a setting that is absent or holds "0" reads as false.
bool LabelShowing::settingIsOne(std::string_view name) const {
  const auto v = settings_->getSetting(name);
  return v && *v == "1";
}

std::optional<std::string> LabelShowing::pickRandomLabel() {
  const auto& pool = randomPool();
  const long long at = device_->pickUpTo(static_cast<long long>(pool.size()));
  // The draw counts from 1: with two names, 1 gives pool[0] and 2 gives pool[1]. A number outside
  // the range means no label.
  if (at < 1 || at > static_cast<long long>(pool.size())) return std::nullopt;
  const std::string& key = pool[static_cast<std::size_t>(at - 1)];
  // There is no second draw, so with one of the two names done, that draw ends without a label
  // although the other is still open.
  if (settingIsOne(key)) return std::nullopt;
  return key;
}

LabelChoice LabelShowing::showLabel() {
  std::optional<std::string> key;
  const std::string rateKey = rateLabelKey();
  const bool always = device_->alwaysShowRateDialog();
  // The debug switch overrides both settings, but not the Android test inside.
  if ((settingIsOne("showRateLabel") && !settingIsOne(rateKey)) || always) {
    // Any stored value counts here, even an empty one. This path leaves showRateLabel as it is and
    // the key unset, so the random label still gets its turn.
    if (device_->isAndroid() && settings_->getSetting("lastrateday").has_value()) {
      device_->console("rating label skipped: the rating prompt was shown before");
    } else {
      key = rateKey;
      settings_->setSetting("showRateLabel", 0);
    }
  }
  if (!key && settingIsOne("showRandomLabel")) {
    key = pickRandomLabel();
    // Cleared even when the pick gave nothing: one request is one attempt.
    settings_->setSetting("showRandomLabel", 0);
  }
  LabelChoice choice;
  if (!key) return choice;
  const LabelLook& look = looks().at(*key);
  long long at = device_->pickUpTo(static_cast<long long>(look.texts.size()));
  // Unlike the pool draw, a number out of range falls back to the first text, as the key is
  // already settled.
  if (at < 1 || at > static_cast<long long>(look.texts.size())) at = 1;
  choice.key = key;
  choice.text = look.texts[static_cast<std::size_t>(at - 1)];
  choice.colors = look.colors;
  return choice;
}

}  // namespace vantor
