#pragma once
// What the account, bank, premium-status, credit, version and push modules
// need of the modules around them, besides the store `Db` and the debug
// switches, which they use directly (popups and scene changes go to
// `popupQueue()`, Popup.h): the link, scenes,
// app-wide events, timers, the server clock, texts, sounds, analytics and a
// few style facts. The link, app-wide events, timers, the clocks, sounds,
// analytics and the console default to the app's own (`Com`, the platform,
// `Time`, `Sound_`); every other operation must be given (a missing one is a
// build error): `AppAccountServices` is the app's set until the screens
// exist. Tests install a recording fake.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/display.h"
#include "platform/value.h"
#include "modules/Popup.h"

namespace vantor {

// Who is signed in to an outside service (the game network or the social
// network) in this run. A connector that has not signed in gives none.
struct NetworkIdentity {
  bool loggedIn = false;
  std::string id;      // playerID / id
  std::string name;    // playerAlias / name
  // The network's signed assertion of the id (platform/identity.h), fresh
  // from the network: the server takes it for a few minutes only.
  std::string secret;
};

using MessageCallback = std::function<void(const platform::Value&)>;

class AccountServices {
 public:
  virtual ~AccountServices() = default;

  // ---- Link
  // Without recipients; the callback, when given, is kept under the
  // message's `_name` for every later message of that name.
  virtual void send(const platform::Value& message, MessageCallback callback);
  virtual void performOnConnect(std::function<void()> fn);
  virtual bool isConnected();
  virtual void setChannel(const std::string& channel);

  // ---- App-wide events (the payload carries the event's `name`)
  virtual void addEventListener(const std::string& name, MessageCallback fn);
  virtual void dispatchEvent(const platform::Value& event);

  // ---- Scenes, wait indicator (popups and scene changes go to `popupQueue()`)
  virtual bool sceneExists(const std::string& name) = 0;
  virtual void showWait(int timeoutSeconds) = 0;
  virtual void hideWait() = 0;
  // The lobby's bankroll bar, written only while the lobby exists.
  virtual void setLobbyBankroll(long long amount) = 0;
  // The options scene's list, while that scene exists.
  virtual void removeOptionsRow(const std::string& rowName) = 0;
  // The rating prompt: opens the store page and claims the rating bonus.
  virtual void rateApp() = 0;

  // ---- Outside services
  virtual NetworkIdentity gameNetwork() = 0;
  virtual NetworkIdentity socialNetwork() = 0;
  virtual void retrieveFriendsFromServer() = 0;

  // ---- Clocks and timers
  // Whole server seconds of this moment, read without advancing the
  // clock's increasing rule; none before the first "connected".
  virtual std::optional<long long> serverTime();
  // Milliseconds since start, for timings.
  virtual double elapsedMs();
  // A one-shot timer.
  virtual void runLater(double ms, std::function<void()> fn);

  // ---- Sounds, analytics, console, style
  virtual void playSound(const std::string& group, const std::string& name);
  virtual void analyticsEvent(const std::string& category, const std::string& action, const std::string& label);
  virtual void analyticsTiming(const std::string& category, const std::string& name, double ms,
                               const std::string& label);
  virtual void analyticsError(const std::string& description);
  // Silent in a live build.
  virtual void console(const std::string& line);
  // The style table: a named colour of its `colors`, and where the lobby
  // puts its options icon (`optionsIconY`, `optionsIconAnchorY` of `body`).
  virtual platform::Color cssColor(const std::string& name);
  virtual double optionsIconY() { return 25; }
  virtual double optionsIconAnchorY() { return 0.5; }
};

// The app's set until the screens are built: the link, events, timers, clocks,
// sounds, analytics and the console as above, the friends' reload to `Friends`,
// whether a scene exists to the scene manager's registered scenes; the other
// screens' operations and the network identities note once on the console of
// a development build that they ran, and do nothing (nobody is signed in).
class AppAccountServices final : public AccountServices {
 public:
  bool sceneExists(const std::string& name) override;
  void showWait(int timeoutSeconds) override;
  void hideWait() override;
  void setLobbyBankroll(long long amount) override;
  void removeOptionsRow(const std::string& rowName) override;
  void rateApp() override;
  NetworkIdentity gameNetwork() override;
  NetworkIdentity socialNetwork() override;
  void retrieveFriendsFromServer() override;
};

// The app context's services (`AppAccountServices` until others are installed).
AccountServices& accountServices();
void installAccountServices(std::shared_ptr<AccountServices> services);

}  // namespace vantor
