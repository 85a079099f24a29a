/*
 * Tracks the end of the player's premium status and shows it as an icon and a popup. load connects
 * proEvent, which takes the end time from the server's event, saves it as a setting and recolours
 * the latest icon. The active and expiring states are computed from the server clock on each call,
 * but the icon's colours change when setIconColor runs. An end value of 1 marks a lifetime status
 * and is handled apart from real times throughout.
 */
#include "modules/vantorStatus.h"

#include <cmath>

#include "config.h"
#include "modules/AccountServices.h"
#include "modules/I18N.h"
#include "modules/Db.h"
#include "platform/touch.h"

namespace vantor {


namespace {
// Five days in seconds, 432000; exactly that much time left already counts as expiring.
constexpr long long kExpiringWindow = 5 * 86400;

// Halves round up for the positive times used here: 1.25 becomes 12.5, then 13, then 1.3.
double roundOneDecimal(double v) { return std::floor(v * 10 + 0.5) / 10; }
}  // namespace

void vantorStatusModule::load() {
  // A second load would register a second listener and handle each event twice.
  if (loaded_) return;
  loaded_ = true;
  accountServices().addEventListener("proEvent", [this](const platform::Value& e) { proEvent(e); });
}

bool vantorStatusModule::isActive() const {
  // Lifetime needs no clock. Any other status counts as inactive while the server time is unknown.
  if (expiry_ == 1) return true;
  auto now = accountServices().serverTime();
  return now && *now < expiry_;
}

bool vantorStatusModule::isExpiring() const {
  auto now = accountServices().serverTime();
  // Lifetime has to be excluded: its end value of 1 minus the current time is far below zero and
  // would pass the window test.
  return now && isActive() && !lifetime_ && expiry_ - *now <= kExpiringWindow;
}

vantorStatusModule::IconState vantorStatusModule::iconState() const {
  // Tested first because an expiring status is also active.
  if (isExpiring()) return IconState::expiring;
  return isActive() ? IconState::active : IconState::inActive;
}

void vantorStatusModule::proEvent(const platform::Value& event) {
  auto& s = accountServices();
  // Without a clock the end cannot be judged, so the previous status and the saved setting stay
  // untouched.
  if (!s.serverTime()) {
    s.console("Not setting Vantorly status expiration time, no server time");
    return;
  }
  platform::Value pro = event.is_object() && event.contains("pro") ? event["pro"] : platform::Value(0);
  if (_debug.isSet("proExpires")) pro = _debug.get("proExpires");
  // A missing or non-numeric value becomes 0, meaning no status.
  expiry_ = pro.is_number() ? static_cast<long long>(std::llround(pro.get<double>())) : 0;
  lifetime_ = expiry_ == 1;
  // Must follow the assignment of expiry_, which isActive reads. At server time 2000, an end of
  // 2500 is saved as 2500, but an end of 1500 as 0.
  Db.setSetting("vantorStatus", isActive() ? expiry_ : 0);
  setIconColor();
}

namespace {
// The theme's image, or a plain disc of that size while the image is missing.
platform::DisplayObject* iconPart(platform::Group* group, const std::string& file) {
  auto& s = accountServices();
  platform::DisplayObject* obj = platform::display::newImageRect(group, "img/" + std::string(_theme) + "/" + file, 30, 30);
  if (!obj) obj = platform::display::newCircle(group, 0, 0, 15);
  obj->anchorX = 0.5;
  obj->anchorY = s.optionsIconAnchorY();
  obj->x = 30;
  obj->y = s.optionsIconY();
  return obj;
}
}  // namespace

platform::Group* vantorStatusModule::getIcon(platform::Group* parent) {
  platform::Group* group = platform::display::newGroup(parent);
  platform::Rect* area = platform::display::newRect(group, 0, 0, 60, 50);
  // Invisible but still hit-testable, so touches count over the whole 60 x 50 area and not just on
  // the 30 x 30 image.
  area->alpha = 0;
  area->isHitTestable = true;
  platform::DisplayObject* bg = iconPart(group, "vIconBg.png");
  bg->setFillColor(0.5f, 0.5f, 0.5f);
  platform::DisplayObject* img = iconPart(group, "vIcon.png");
  platform::Handle<platform::Rect> areaHandle(area);
  area->addEventListener("touch", [this, areaHandle](platform::Event& e) {
    platform::Rect* a = areaHandle.get();
    if (!a) return true;
    if (!e.touch) return true;
    const platform::TouchEvent& t = *e.touch;
    using platform::TouchPhase;
    if (t.phase == TouchPhase::Began) {
      // Focus ties the touch to this area, so its release is reported here even after the finger
      // slides off. The popup opens only if the touch ends inside the bounds; a cancelled touch
      // just gives up the focus.
      platform::touch::setFocus(a, t.id);
    } else if ((t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled) && platform::touch::focus(t.id) == a) {
      platform::touch::setFocus(nullptr, t.id);
      if (t.phase == TouchPhase::Ended && a->contentBounds().contains(t.x, t.y)) showStatusPopup();
    }
    return true;
  });
  // Replaces the handles of any earlier icon, which setIconColor then no longer reaches. The new
  // icon has neutral colours until setIconColor is called.
  iconGroup = platform::Handle<platform::Group>(group);
  iconBg = platform::Handle<platform::DisplayObject>(bg);
  icon = platform::Handle<platform::DisplayObject>(img);
  return group;
}

bool vantorStatusModule::setIconColor() {
  platform::DisplayObject* bg = iconBg.get();
  platform::DisplayObject* img = icon.get();
  if (!iconGroup || !bg || !img) return false;
  auto& s = accountServices();
  const platform::Color grey{0.5f, 0.5f, 0.5f, 1};
  // Each case sets both colours and both alphas, so nothing remains from the state shown before.
  switch (iconState()) {
    case IconState::inActive:
      bg->setFillColor(s.cssColor("red"));
      bg->alpha = 1;
      img->setFillColor(s.cssColor("white"));
      img->alpha = 1;
      break;
    case IconState::active:
      bg->setFillColor(grey);
      bg->alpha = 0.6;
      img->setFillColor(s.cssColor("white"));
      img->alpha = 0.7;
      break;
    case IconState::expiring:
      bg->setFillColor(grey);
      bg->alpha = 0.6;
      img->setFillColor(s.cssColor("yellow"));
      img->alpha = 1;
      break;
  }
  return true;
}

std::string vantorStatusModule::timeLeftText(long long secondsLeft) {
  double left = static_cast<double>(secondsLeft);
  double days = roundOneDecimal(left / 86400);
  double hours = roundOneDecimal(left / 3600);
  double minutes = std::floor(left / 60 + 0.5);
  // Compares the rounded values: 129600 s gives "1.5 days", while 86400 s rounds to 1 day, is not
  // above 1, and gives "24 hours". From 95 minutes on hours are used, so 5700 s gives "1.6 hours".
  if (days > 1) return platform::numberText(days) + " days";
  if (minutes < 95) return platform::numberText(minutes) + " minutes";
  return platform::numberText(hours) + " hours";
}

void vantorStatusModule::showStatusPopup() {
  auto& s = accountServices();
  PopupOptions p;
  p.title = "Vantorly status";
  PopupButton close{_l.get("button_close"), nullptr, false};
  // Tested before isActive, which is also true for lifetime; the other branch would compute a
  // negative time left from the end value 1.
  if (lifetime_) {
    p.subTitle = "Vantor lifetime status";
    p.text = "Thank you for your LIFETIME support!";
    p.buttons.push_back(close);
  } else if (isActive()) {
    p.subTitle = timeLeftText(expiry_ - s.serverTime().value_or(0)) + " left";
    p.text = "Thank you for your support!";
    p.buttons.push_back(close);
    p.buttons.push_back({"Add time", [] { popupQueue().gotoScene("scenes.scene_shopPro", sceneOptions()); }});
  } else {
    p.text = _l.get("main_button_vantorlyAd", {_dailyProBonus, _dailyBonus});
    p.buttons.push_back(close);
    p.buttons.push_back({_l.get("shop_button_getVantorly"),
                         [] { popupQueue().gotoScene("scenes.scene_shop", sceneOptions()); }});
  }
  popupQueue().show(p);
}

}  // namespace vantor
