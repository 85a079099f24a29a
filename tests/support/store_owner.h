#pragma once
// The store's owner and console as a test gives them: a fixed device id (or
// the app's unique ids), the user's name and id read when asked, and the
// console lines kept or dropped.
#include <functional>
#include <string>
#include <vector>

#include "modules/Db.h"
#include "modules/UniqueID.h"

namespace vantor::testing {

struct TestDbOwner : DbOwner {
  std::string deviceId;  // "" : the app's unique ids
  std::function<std::string()> name;
  std::function<long long()> owner;
  std::string uniqueId() override { return deviceId.empty() ? UniqueID.get() : deviceId; }
  std::string userName() override { return name(); }
  long long ownerId() override { return owner(); }
};

struct QuietDbDevice : AppDbDevice {
  std::vector<std::string>* lines = nullptr;  // kept here when given, else dropped
  void console(const std::string& line) override {
    if (lines) lines->push_back(line);
  }
};

inline std::shared_ptr<TestDbOwner> dbOwner(std::string deviceId, std::function<std::string()> name,
                                            std::function<long long()> owner) {
  auto o = std::make_shared<TestDbOwner>();
  o->deviceId = std::move(deviceId);
  o->name = std::move(name);
  o->owner = std::move(owner);
  return o;
}

inline std::shared_ptr<QuietDbDevice> quietDb(std::vector<std::string>* lines = nullptr) {
  auto d = std::make_shared<QuietDbDevice>();
  d->lines = lines;
  return d;
}

// Puts the app's own back.
inline void appDbServices(DbModule& db) {
  db.owner = std::make_shared<AppDbOwner>();
  db.device = std::make_shared<AppDbDevice>();
  db.link = nullptr;
}

}  // namespace vantor::testing
