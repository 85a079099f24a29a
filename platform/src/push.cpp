#include "platform/push.h"

namespace platform {

void FakePushService::start(const std::string& id, const std::string& project, OpenedHandler onOpened) {
  started = true;
  appId = id;
  projectNumber = project;
  opened_ = std::move(onOpened);
}

void FakePushService::onIds(IdsHandler handler) {
  ids_ = std::move(handler);
  if (ids_ && haveIds_) ids_(playerId_, token_);
}

void FakePushService::deliverIds(const std::string& playerId, const std::string& pushToken) {
  haveIds_ = true;
  playerId_ = playerId;
  token_ = pushToken;
  if (ids_) ids_(playerId_, token_);
}

void FakePushService::openNotification(const Value& notification) {
  if (opened_) opened_(notification);
}

namespace {
std::shared_ptr<PushService>& pushSlot() {
  static std::shared_ptr<PushService> s = std::make_shared<FakePushService>();
  return s;
}
}  // namespace

std::shared_ptr<PushService> pushService() { return pushSlot(); }
void setPushService(std::shared_ptr<PushService> service) {
  pushSlot() = service ? std::move(service) : std::make_shared<FakePushService>();
}

}  // namespace platform
