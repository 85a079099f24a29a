#include "platform/notifications.h"

#include <algorithm>

namespace platform {

int LocalNotifications::schedule(double secondsFromNow, std::string alert, std::string sound, Value custom) {
  LocalNotification n;
  n.id = nextId_++;
  n.secondsFromNow = secondsFromNow;
  n.dueAt = now_ ? now_() + secondsFromNow : 0;
  n.alert = std::move(alert);
  n.sound = std::move(sound);
  n.custom = custom.is_object() ? std::move(custom) : Value::object();
  scheduled_.push_back(std::move(n));
  return scheduled_.back().id;
}

bool LocalNotifications::cancel(int id) {
  auto it = std::remove_if(scheduled_.begin(), scheduled_.end(), [&](const LocalNotification& n) { return n.id == id; });
  if (it == scheduled_.end()) return false;
  scheduled_.erase(it, scheduled_.end());
  return true;
}

void LocalNotifications::cancelAll() { scheduled_.clear(); }

void LocalNotifications::reset() {
  scheduled_.clear();
  badge_ = 0;
  now_ = nullptr;
}

LocalNotifications& localNotifications() {
  static LocalNotifications n;
  return n;
}

}  // namespace platform
