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

LabelShowing::LabelShowing(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.getSetting || !hooks_.setSetting)
    throw std::invalid_argument("label choice needs the settings");
  if (!hooks_.isAndroid) hooks_.isAndroid = [] { return false; };
  if (!hooks_.pickUpTo) hooks_.pickUpTo = [](long long n) { return platform::rng().upTo(n); };
  if (!hooks_.console) hooks_.console = [](const std::string&) {};
}

LabelShowing::Hooks LabelShowing::appHooks() {
  Hooks h;
  h.getSetting = [](std::string_view name) { return Db.getSetting(name); };
  h.setSetting = [](std::string_view name, const platform::Value& v) { return Db.setSetting(name, v); };
  h.isAndroid = [] { return platform::systemInfo().isAndroid(); };
  h.pickUpTo = [](long long n) { return platform::rng().upTo(n); };
  h.console = [](const std::string& line) { platform::console().print(line); };
  h.debug = &_debug;
  return h;
}

std::string LabelShowing::rateLabelKey() {
  std::string digits;
  for (char c : platform::numberText(_version))
    if (c != '.') digits += c;
  return "rate_" + digits;
}

const std::vector<std::string>& LabelShowing::randomPool() {
  static const std::vector<std::string> pool = {"twitter", "fbLike"};
  return pool;
}

bool LabelShowing::settingIsOne(std::string_view name) const {
  const auto v = hooks_.getSetting(name);
  return v && *v == "1";
}

std::optional<std::string> LabelShowing::pickRandomLabel() {
  const auto& pool = randomPool();
  const long long at = hooks_.pickUpTo(static_cast<long long>(pool.size()));
  if (at < 1 || at > static_cast<long long>(pool.size())) return std::nullopt;
  const std::string& key = pool[static_cast<std::size_t>(at - 1)];
  if (settingIsOne(key)) return std::nullopt;
  return key;
}

LabelChoice LabelShowing::showLabel() {
  std::optional<std::string> key;
  const std::string rateKey = rateLabelKey();
  const bool always = hooks_.debug && hooks_.debug->isSet("alwaysShowRateDialog");
  if ((settingIsOne("showRateLabel") && !settingIsOne(rateKey)) || always) {
    if (hooks_.isAndroid() && hooks_.getSetting("lastrateday").has_value()) {
      hooks_.console("rating label skipped: the rating prompt was shown before");
    } else {
      key = rateKey;
      hooks_.setSetting("showRateLabel", 0);
    }
  }
  if (!key && settingIsOne("showRandomLabel")) {
    key = pickRandomLabel();
    hooks_.setSetting("showRandomLabel", 0);
  }
  LabelChoice choice;
  if (!key) return choice;
  const LabelLook& look = looks().at(*key);
  long long at = hooks_.pickUpTo(static_cast<long long>(look.texts.size()));
  if (at < 1 || at > static_cast<long long>(look.texts.size())) at = 1;
  choice.key = key;
  choice.text = look.texts[static_cast<std::size_t>(at - 1)];
  choice.colors = look.colors;
  return choice;
}

}  // namespace vantor
