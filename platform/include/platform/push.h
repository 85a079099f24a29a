#pragma once
// The push-notification service's client: start, the ids it delivers (its
// player id and the device's push token), tags on the player record,
// purchase reports, the permission request and clearing delivered
// notifications.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/deferred.h"
#include "platform/value.h"

namespace platform {

class PushService {
 public:
  // Either id may be empty: no token on a simulator or without permission.
  using IdsHandler = std::function<void(const std::string& playerId, const std::string& pushToken)>;
  using OpenedHandler = std::function<void(const Value& notification)>;

  virtual ~PushService() = default;
  virtual void start(const std::string& appId, const std::string& projectNumber, OpenedHandler onOpened) = 0;
  // Off: the permission prompt waits for registerForNotifications().
  virtual void setAutoRegister(bool on) = 0;
  virtual void onIds(IdsHandler handler) = 0;
  virtual void registerForNotifications() = 0;
  virtual void sendTag(const std::string& key, const std::string& value) = 0;
  virtual void sendPurchase(double amount) = 0;
  virtual void clearNotifications() = 0;
};

// A push service whose deliveries tests and the simulator script.
class FakePushService : public PushService {
 public:
  // --- what the app asked ---
  bool started = false;
  std::string appId;
  std::string projectNumber;
  bool autoRegister = true;
  int registrations = 0;
  int clears = 0;
  std::map<std::string, std::string> tags;
  std::vector<double> purchases;

  // --- the script ---
  // Delivers ids to the handler (now, or when it is registered).
  void deliverIds(const std::string& playerId, const std::string& pushToken);
  void openNotification(const Value& notification);

  void start(const std::string& id, const std::string& project, OpenedHandler onOpened) override;
  void setAutoRegister(bool on) override { autoRegister = on; }
  void onIds(IdsHandler handler) override;
  void registerForNotifications() override { ++registrations; }
  void sendTag(const std::string& key, const std::string& value) override { tags[key] = value; }
  void sendPurchase(double amount) override { purchases.push_back(amount); }
  void clearNotifications() override { ++clears; }

 private:
  IdsHandler ids_;
  OpenedHandler opened_;
  bool haveIds_ = false;
  std::string playerId_, token_;
};

// The app's push service; a FakePushService unless one is installed.
std::shared_ptr<PushService> pushService();
void setPushService(std::shared_ptr<PushService> service);

}  // namespace platform
