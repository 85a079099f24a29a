#pragma once
// Local scheduled notifications and the app icon's badge number. A desktop
// delivers neither, so both are kept here for the app and its tests to read.
#include <functional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace platform {

struct LocalNotification {
  int id = 0;
  double secondsFromNow = 0;  // as asked
  double dueAt = 0;           // Unix seconds, when a time source is set; else 0
  std::string alert;
  std::string sound;  // file name, may be empty
  Value custom = Value::object();
};

class LocalNotifications {
 public:
  // Schedules a notification; gives its id. Nothing cancels earlier ones.
  int schedule(double secondsFromNow, std::string alert, std::string sound = "", Value custom = Value::object());
  bool cancel(int id);
  void cancelAll();
  const std::vector<LocalNotification>& scheduled() const { return scheduled_; }

  // The app icon's badge number.
  int badge() const { return badge_; }
  void setBadge(int n) { badge_ = n < 0 ? 0 : n; }

  // Supplies the current Unix time in seconds for dueAt.
  void setTimeSource(std::function<double()> now) { now_ = std::move(now); }
  void reset();

 private:
  int nextId_ = 1;
  int badge_ = 0;
  std::vector<LocalNotification> scheduled_;
  std::function<double()> now_;
};

LocalNotifications& localNotifications();

}  // namespace platform
