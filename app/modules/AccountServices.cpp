/*
 * Gives account code one object through which to reach the link, events, timers, sounds, analytics
 * and screens. The base class forwards to the app's modules and the platform, and
 * AppAccountServices fills in the operations the base leaves abstract, some of them as notes
 * without effect. Callers get the installed set from the app context through accountServices().
 */
#include "modules/AccountServices.h"

#include "build_settings.h"
#include "modules/AppContext.h"
#include "modules/Com.h"
#include "modules/LoadScreen.h"
#include "modules/Sound.h"
#include "modules/Time.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace vantor {

AccountServices& accountServices() { return *appContext().accountServices; }

void installAccountServices(std::shared_ptr<AccountServices> services) {
  // Null becomes the app's own set, so accountServices() can dereference the pointer unchecked.
  // References taken from it earlier do not follow the change.
  appContext().accountServices = services ? std::move(services) : std::make_shared<AppAccountServices>();
}

bool AppAccountServices::sceneExists(const std::string& name) { return platform::runtime().scenes().isRegistered(name); }
void AppAccountServices::showWait(int timeoutSeconds) { loadScreen.showWait(timeoutSeconds); }
void AppAccountServices::hideWait() { loadScreen.hideWait(); }
void AppAccountServices::setLobbyBankroll(long long) { platform::debug::noteDoNothing("accountServices.setLobbyBankroll"); }
void AppAccountServices::removeOptionsRow(const std::string&) {
  platform::debug::noteDoNothing("accountServices.removeOptionsRow");
}
void AppAccountServices::rateApp() { platform::debug::noteDoNothing("accountServices.rateApp"); }
NetworkIdentity AppAccountServices::gameNetwork() {
  platform::debug::noteDoNothing("accountServices.gameNetwork");
  // A default identity has loggedIn false and empty strings, which callers read as nobody signed
  // in.
  return {};
}
NetworkIdentity AppAccountServices::socialNetwork() {
  platform::debug::noteDoNothing("accountServices.socialNetwork");
  return {};
}
void AppAccountServices::retrieveFriendsFromServer() { Friends.retrieveFriendsFromServer(); }

void AccountServices::send(const platform::Value& message, MessageCallback callback) {
  // Com.send gets its own copy, so the caller's message stays as it was.
  platform::Value m = message;
  Com.send(m, std::nullopt, std::move(callback));
}

void AccountServices::performOnConnect(std::function<void()> fn) { Com.performOnConnect(std::move(fn)); }

bool AccountServices::isConnected() { return Com.isConnected(); }

void AccountServices::setChannel(const std::string& channel) { Com.setChannel(channel); }

std::optional<long long> AccountServices::serverTime() { return Time.currentServerTime(); }

void AccountServices::playSound(const std::string& group, const std::string& name) { Sound_.play(group, name); }

// The listener receives only the event's data, and its return value does not reach the dispatcher.
// There is no call to remove a single one; the handles stay in the context's list.
void AccountServices::addEventListener(const std::string& name, MessageCallback fn) {
  // Kept by the context, which removes them before the next one is built:
  // the modules they call end with it.
  appContext().accountListeners.push_back(
      platform::addEventListener(name, [fn](platform::Event& e) { fn(e.data); }));
}

void AccountServices::dispatchEvent(const platform::Value& event) { platform::dispatchEvent(event); }

double AccountServices::elapsedMs() { return platform::getTimer(); }

void AccountServices::runLater(double ms, std::function<void()> fn) {
  platform::timer::performWithDelay(ms, std::move(fn));
}

void AccountServices::analyticsEvent(const std::string& category, const std::string& action,
                                     const std::string& label) {
  platform::analytics().event(category, action, label);
}

void AccountServices::analyticsTiming(const std::string& category, const std::string& name, double ms,
                                      const std::string& label) {
  // The cast drops the fraction: 12.9 ms is reported as 12.
  platform::analytics().timing(category, name, static_cast<long long>(ms), label);
}

void AccountServices::analyticsError(const std::string& description) { platform::analytics().error(description); }

void AccountServices::console(const std::string& line) {
  if (!build::isLive) platform::console().print(line);
}

platform::Color AccountServices::cssColor(const std::string& name) {
  // Names are matched exactly, in lower case. Any other name, "white" included, gives opaque
  // white, so a misspelt colour shows as white instead of failing.
  if (name == "red") return {0.85f, 0.16f, 0.16f, 1};
  if (name == "yellow") return {1, 0.84f, 0, 1};
  if (name == "black") return {0, 0, 0, 1};
  return {1, 1, 1, 1};
}

}  // namespace vantor
