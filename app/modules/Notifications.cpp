#include "modules/Notifications.h"

#include "config.h"
#include "modules/AccountServices.h"
#include "modules/I18N.h"
#include "modules/Db.h"
#include "modules/user/User.h"
#include "platform/push.h"
#include "platform/system.h"

namespace vantor {


void NotificationsModule::load() {
  auto& s = accountServices();
  if (_debug.isSet("notificationsShowPopup")) Db.setSetting("systemNotificationPopUpShown", 0);
  const auto& sys = platform::systemInfo();
  hasNotificationsEnabled = sys.isAndroid() || Db.getSetting("systemNotificationPopUpShown") == "1";
  auto push = platform::pushService();
  // On Apple devices the system's prompt comes only after the player agreed
  // in the app's own popup.
  if (sys.isApple()) push->setAutoRegister(false);
  push->start(appId, projectNumber, [](const platform::Value&) {});
  push->onIds([this](const std::string& playerId, const std::string& token) { idsReceived(playerId, token); });
  if (!listening_) {
    listening_ = true;
    s.addEventListener("connected", [this](const platform::Value&) { sendOnce(); });
  }
}

void NotificationsModule::idsReceived(const std::string& playerId, const std::string& pushToken) {
  if (pushToken.empty()) {
    Db.setSetting("notificationsPermanentlyDisabled", 1);
    return;
  }
  token_ = pushToken;
  playerId_ = playerId;
  const auto& sys = platform::systemInfo();
  if (sys.isAndroid()) {
    deviceType_ = "android";
  } else if (sys.isApple()) {
    deviceType_ = "ios";
  } else {
    deviceType_ = "";
    accountServices().console("Push token on an unknown kind of device: " + sys.platformName);
  }
  sendOnce();
  Db.setSetting("notificationsPermanentlyDisabled", 0);
}

void NotificationsModule::sendOnce() {
  if (sent_ || !_user.isLoggedIn() || !accountServices().isConnected()) return;
  sent_ = addDeviceIDToServer();
}

bool NotificationsModule::addDeviceIDToServer() {
  if (token_.size() <= 1) return false;
  accountServices().send(
      {{"_name", "addDeviceID"}, {"deviceID", token_}, {"gameThriveID", playerId_}, {"deviceType", deviceType_}},
      nullptr);
  return true;
}

void NotificationsModule::tag(const std::string& key, const platform::Value& value) {
  platform::pushService()->sendTag(key, platform::scalarText(value));
}

void NotificationsModule::addPurchaseToGameThrive(double amount) { platform::pushService()->sendPurchase(amount); }

void NotificationsModule::clearNotifications() { platform::pushService()->clearNotifications(); }

void NotificationsModule::showPushPopUp() {
  auto& s = accountServices();
  if (hasNotificationsEnabled) {
    s.console("Push notifications are enabled already");
    return;
  }
  PopupOptions p;
  p.title = _l.get("push_question_title");
  p.text = _l.get("push_question_msg");
  p.buttons.push_back({_l.get("button_no"), [] {
                         auto& sv = accountServices();
                         Db.setSetting("notificationUserDisabled", 1);
                         sv.analyticsEvent("User", "Notification enable popup", "No");
                         PopupOptions d;
                         d.title = _l.get("push_disabled_title");
                         d.text = _l.get("push_disabled_msg");
                         d.buttons.push_back({_l.get("button_continue"), nullptr, false});
                         popupQueue().show(d);
                       }});
  p.buttons.push_back({_l.get("button_yes"), [this] {
                         auto& sv = accountServices();
                         Db.setSetting("systemNotificationPopUpShown", 1);
                         platform::pushService()->registerForNotifications();
                         sv.analyticsEvent("User", "Notification enable popup", "Yes");
                         if (sv.sceneExists("scenes.scene_options")) sv.removeOptionsRow("pushNotifications");
                         sv.runLater(500, [this] { hasNotificationsEnabled = true; });
                       }});
  popupQueue().show(p);
}

}  // namespace vantor
