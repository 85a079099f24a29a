#include "modules/vantorStatus.h"

#include <cmath>

#include "config.h"
#include "modules/AccountServices.h"
#include "modules/Db.h"

namespace vantor {

vantorStatusModule vantorStatus;

namespace {
constexpr long long kExpiringWindow = 5 * 86400;
constexpr int kDailyBonus = 50;
constexpr int kDailyProBonus = 150;

double roundOneDecimal(double v) { return std::floor(v * 10 + 0.5) / 10; }
}  // namespace

void vantorStatusModule::load() {
  if (loaded_) return;
  loaded_ = true;
  accountServices().addEventListener("proEvent", [this](const platform::Value& e) { proEvent(e); });
}

void vantorStatusModule::reset() {
  expiry_ = 0;
  lifetime_ = false;
  loaded_ = false;
}

bool vantorStatusModule::isActive() const {
  if (expiry_ == 1) return true;
  auto now = accountServices().serverTime();
  return now && *now < expiry_;
}

bool vantorStatusModule::isExpiring() const {
  auto now = accountServices().serverTime();
  return now && isActive() && !lifetime_ && expiry_ - *now <= kExpiringWindow;
}

vantorStatusModule::IconState vantorStatusModule::iconState() const {
  if (isExpiring()) return IconState::expiring;
  return isActive() ? IconState::active : IconState::inActive;
}

void vantorStatusModule::proEvent(const platform::Value& event) {
  auto& s = accountServices();
  if (!s.serverTime()) {
    s.console("Not setting Vantorly status expiration time, no server time");
    return;
  }
  platform::Value pro = event.is_object() && event.contains("pro") ? event["pro"] : platform::Value(0);
  if (_debug.isSet("proExpires")) pro = _debug.get("proExpires");
  expiry_ = pro.is_number() ? static_cast<long long>(std::llround(pro.get<double>())) : 0;
  lifetime_ = expiry_ == 1;
  Db.setSetting("vantorStatus", isActive() ? expiry_ : 0);
}

std::string vantorStatusModule::timeLeftText(long long secondsLeft) {
  double left = static_cast<double>(secondsLeft);
  double days = roundOneDecimal(left / 86400);
  double hours = roundOneDecimal(left / 3600);
  double minutes = std::floor(left / 60 + 0.5);
  if (days > 1) return platform::numberText(days) + " days";
  if (minutes < 95) return platform::numberText(minutes) + " minutes";
  return platform::numberText(hours) + " hours";
}

void vantorStatusModule::showStatusPopup() {
  auto& s = accountServices();
  PopupOptions p;
  p.title = "Vantorly status";
  PopupButton close{s.text("button_close"), nullptr, false};
  if (lifetime_) {
    p.subTitle = "Vantor lifetime status";
    p.text = "Thank you for your LIFETIME support!";
    p.buttons.push_back(close);
  } else if (isActive()) {
    p.subTitle = timeLeftText(expiry_ - s.serverTime().value_or(0)) + " left";
    p.text = "Thank you for your support!";
    p.buttons.push_back(close);
    p.buttons.push_back({"Add time", [] { accountServices().gotoScene("scenes.scene_shopPro", platform::Value()); }});
  } else {
    p.text = s.text("main_button_vantorlyAd", {std::to_string(kDailyProBonus), std::to_string(kDailyBonus)});
    p.buttons.push_back(close);
    p.buttons.push_back({s.text("shop_button_getVantorly"),
                         [] { accountServices().gotoScene("scenes.scene_shop", platform::Value()); }});
  }
  s.showPopup(p);
}

}  // namespace vantor
