#pragma once
// Push registration: starts the push service's client, keeps the device's
// push token and the service's player id, and tells the game server once
// per run which device belongs to the logged-in user ("addDeviceID"). Also
// asks for permission on Apple devices with the app's own popup before the
// system's, tags the service's player record and reports purchases to it.
#include <string>

#include "platform/value.h"

namespace vantor {

class NotificationsModule {
 public:
  // The service's application id and cloud project number.
  static constexpr const char* appId = "5b0e7a42-3c1d-4f8e-9a6b-2d4c8e1f7a90";
  static constexpr const char* projectNumber = "703318402261";

  // The set-up at load: permission state, the service's start, its ids
  // handler and the "connected" listener.
  void load();

  bool hasNotificationsEnabled = false;

  // Sends "addDeviceID" when a token is there; false otherwise.
  bool addDeviceIDToServer();
  void tag(const std::string& key, const platform::Value& value);
  void addPurchaseToGameThrive(double amount);
  void showPushPopUp();
  void clearNotifications();

  // The service's ids; either may be empty.
  void idsReceived(const std::string& playerId, const std::string& pushToken);

  const std::string& pushToken() const { return token_; }
  const std::string& deviceType() const { return deviceType_; }
  bool sent() const { return sent_; }

 private:
  void sendOnce();
  std::string token_;
  std::string playerId_;
  std::string deviceType_;
  bool sent_ = false;
  bool listening_ = false;
};

// In the current app context (modules/AppContext.h).
extern NotificationsModule& Notifications;

}  // namespace vantor
