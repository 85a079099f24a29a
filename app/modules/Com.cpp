// The link module: callbacks, set-up and the platform defaults of its services
// (sending, connection keeping and incoming dispatch are in ComSending.cpp,
// ComConnection.cpp and ComIncoming.cpp).

#include "modules/Com.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "modules/ComAppServices.h"
#include "modules/Cryption.h"
#include "modules/Popup.h"
#include "modules/tidewireSocket.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/runtime.h"
#include "platform/system.h"

#include "modules/ComMessages.h"

namespace vantor {

// The link's files share their helpers and names through ComMessages.h.
using namespace comdetail;


std::vector<std::string> playerNames(const Value& players) {
  std::vector<std::string> names;
  if (!players.is_array()) return names;
  for (const auto& p : players) {
    if (p.is_object()) names.push_back(getString(p, "name"));
    else if (p.is_string()) names.push_back(p.get<std::string>());
  }
  return names;
}

// ---------------------------------------------------------------- callbacks

void ComCallBacks::run(const std::string& name, const Value& message) {
  auto it = map_.find(name);
  if (it == map_.end()) return;
  // The callback may replace itself while it runs.
  MessageCallback fn = it->second;
  if (fn) fn(message);
}

// ---------------------------------------------------------------- set-up

ComModule::ComModule() {
  services_ = &comAppServices();
  msgRecieved = [this](const Value& m) { dispatch(m); };
}

ComModule::~ComModule() = default;

void ComModule::load() {
  if (loaded_) return;
  loaded_ = true;
  listeners_.push_back(platform::addEventListener("connected", [this](platform::Event&) {
    isConnected_ = true;
    performOnConnect();
    // The debug switch is a record {name, params}: a scene to open after each log-in.
    Value target = services_ ? services_->debugSwitch("goToScene") : Value();
    if (target.is_object() && has(target, "name"))
      later(800, [this, target] {
        popupQueue().gotoScene("scenes." + getString(target, "name"), sceneOptions(target.value("params", Value())));
      });
  }));
  listeners_.push_back(platform::addEventListener("disconnected", [this](platform::Event&) { isConnected_ = false; }));
  // The socket client is polled on every display frame for the whole run.
  listeners_.push_back(platform::addEventListener("enterFrame", [this](platform::Event&) {
    if (com_) com_->poll();
  }));
}

void ComModule::release() {
  if (platform::hasRuntime()) {
    for (auto h : listeners_) platform::removeEventListener(h);
    for (auto h : pending_) platform::timer::cancel(h);
    if (maintainTimer_) platform::timer::cancel(maintainTimer_);
  }
  listeners_.clear();
  pending_.clear();
  maintainTimer_ = {};
  loaded_ = false;
}

void ComModule::later(double ms, std::function<void()> fn) {
  // Forget handles of timers that ran out, so the list stays short.
  std::erase_if(pending_, [](platform::TimerHandle h) { return !platform::timer::isActive(h); });
  pending_.push_back(platform::timer::performWithDelay(ms, std::move(fn)));
}

void ComModule::dispatchEvent(Value event) { platform::dispatchEvent(std::move(event)); }

std::string ComModule::text(const std::string& key, const std::vector<std::string>& args) {
  return services_ ? services_->text(key, args) : key;
}

void ComModule::log(const std::string& line) {
  if (services_) services_->console(line);
  else platform::console().print(line);
}

std::string ComModule::userName() { return services_ ? services_->userName() : std::string(); }

long long ComModule::deviceSeconds() { return static_cast<long long>(std::floor(platform::unixTime())); }

long long ComModule::msSinceStart() { return static_cast<long long>(std::floor(platform::getTimer())); }

// ---------------------------------------------------------------- default services

bool ComServices::probeServer(const std::string& host, int port, int timeoutMs) {
  std::string error;
  bool ok = probeTcp(host, port, timeoutMs, error);
  if (!ok) console("Com: server probe failed: " + error);
  return ok;
}

void ComServices::console(const std::string& line) { platform::console().print(line); }

bool ComServices::networkAvailable() { return platform::systemInfo().networkReachable; }

void ComServices::openUrl(const std::string& address) { platform::native().openUrl(address); }

void ComServices::openMail(const std::string& to, const std::string& subject, const std::string& body) {
  platform::MailOptions mail;
  mail.to = {to};
  mail.subject = subject;
  mail.body = body;
  platform::native().showMailPopup(mail);
}

void ComServices::analyticsEvent(const std::string& category, const std::string& action, const std::string& label,
                                 double value) {
  platform::analytics().event(category, action, label, value);
}

void ComServices::analyticsTiming(const std::string& category, const std::string& name, double ms,
                                  const std::string& customKey, double customValue) {
  platform::analytics().timing(category, name, static_cast<long long>(ms), "",
                               customKey.empty() ? Value::object() : Value{{customKey, customValue}});
}

bool ComServices::oneIn(int n) {
  static std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<int>(1, n)(gen) == 1;
}

}  // namespace vantor
