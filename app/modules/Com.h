#pragma once
// The message layer: the app's one link to the game server. It adds the
// envelope to every outgoing message, keeps the reply callbacks and the
// on-connect queue, keeps the connection alive and logged in, dispatches
// every incoming message, answers with receipts, resends unconfirmed rows
// and follows the server's replay after each log-in.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/ComServices.h"
#include "modules/tidewire.h"
#include "platform/events.h"
#include "platform/timer.h"
#include "platform/value.h"

namespace vantor {

// The server settings record made at start-up.
struct ServerSettings {
  std::string server;
  int port = 443;
  int pingTime = 14;     // seconds between keep-alive steps
  int pongPatience = 5;  // seconds a pong may be late beyond that
  std::string caFile;    // trusted roots for the server's certificate (a setting)
  bool disableSSL = false;  // the debug switch: plain TCP
};

using MessageCallback = std::function<void(const platform::Value&)>;

// Reply callbacks by message name: one per name, replaced by the next.
class ComCallBacks {
 public:
  void add(MessageCallback fn, const std::string& name) { map_[name] = std::move(fn); }
  void run(const std::string& name, const platform::Value& message);
  bool has(const std::string& name) const { return map_.count(name) > 0; }
  bool clear(const std::string& name) { return map_.erase(name) > 0; }
  void clearAll() { map_.clear(); }

 private:
  std::map<std::string, MessageCallback> map_;
};

// The names in a row's player list (objects with a `name`, or plain names).
std::vector<std::string> playerNames(const platform::Value& players);

class ComModule {
 public:
  ComModule();
  ~ComModule();
  ComModule(const ComModule&) = delete;
  ComModule& operator=(const ComModule&) = delete;

  // Adds the app-wide listeners ("connected", "disconnected") and the
  // per-frame poll; done once at start-up, when the module is loaded.
  void load();
  // Lets go of what `load` and the link hold in the platform runtime (its
  // listeners and timers), which outlives the module.
  void release();
  void setServices(ComServices* services) { services_ = services; }
  // Makes the socket client at `init`; tests put a fake socket here.
  std::function<std::unique_ptr<TidewireClient>(const TidewireConfig&)> makeClient;
  ComServices* services() const { return services_; }

  // ---- Sending
  // Adds the envelope and writes the message as one frame. False when the
  // link was never set up (nothing sent, no callback kept); else true,
  // also when no socket took it (the message is then lost).
  bool send(platform::Value& message, const std::optional<std::vector<std::string>>& to = std::nullopt,
            MessageCallback callback = {}, const std::string& debugLabel = "NA");
  bool send(platform::Value&& message, const std::optional<std::vector<std::string>>& to = std::nullopt,
            MessageCallback callback = {}, const std::string& debugLabel = "NA");
  ComCallBacks callBacks;
  void clearCallBack(const std::string& name);
  void performOnConnect(std::function<void()> fn = {});
  void sendReceipt(const std::string& id);
  void permDelete(const std::string& tid);
  void sendTourneyRow(const std::string& tid, std::optional<platform::Value> row = std::nullopt,
                      const std::string& invitee = "");
  void sendGameRow(const std::string& gid, std::optional<platform::Value> row = std::nullopt);
  // Sends every own row still at status 0; true when there was any.
  bool sendUndelivered();
  long long getlastConnectTime() const { return lastConnectTime_; }

  // The row messages (envelope not yet added) and their recipients.
  struct RowMessage {
    platform::Value message;
    std::vector<std::string> to;
  };
  static RowMessage tourneyMessage(const platform::Value& row, const std::string& invitee, const std::string& userName);
  static RowMessage gameMessage(const platform::Value& row);
  static RowMessage actionMessage(const platform::Value& row);

  // ---- Connection keeping and log-in
  void init(const ServerSettings& settings);
  void setChannel(const std::string& name);
  void maintainConnection(bool force = false);
  void connect();
  void confirmConnectivity(std::function<void(bool)> then);
  void connectionWarning();
  void disconnect();
  // `text` none: the catalogue text "disconnected_msg".
  void forceDisconnect(const std::optional<std::string>& text = std::nullopt);
  void errorRecieved(const std::string& error);

  // ---- Incoming
  // The dispatcher the socket client calls for every message; assigning
  // another function takes over from the next message on.
  MessageCallback msgRecieved;
  void dispatch(const platform::Value& message);
  bool isMyTurnAction(const platform::Value& message, bool isNew);

  // ---- State
  TidewireClient* com() const { return com_.get(); }
  bool isConnected() const { return isConnected_; }
  bool forcedDisconnected() const { return forcedDisconnected_; }
  // Resume clears it before reconnecting; the reconnect button does the same.
  void clearForcedDisconnect() { forcedDisconnected_ = false; }
  const std::string& channel() const { return channel_; }
  long long pingTime() const { return pingTimeMs_; }
  int pongPatience = 5;
  long long timeOfLastPongOrReconnect() const { return timeOfLastPongOrReconnect_; }
  long long connectionWarningShownTime() const { return connectionWarningShownTime_; }
  bool newTourneysDuringSync() const { return newTourneysDuringSync_; }
  bool isCheckingConnectivity() const { return checking_; }

 private:
  void handleConnected(const platform::Value& m);
  void handlePong(const platform::Value& m);
  void handleTourney(const platform::Value& m, bool isNew);
  void handleAction(const platform::Value& m, bool isNew);
  void handleChat(const platform::Value& m);
  void handlePopup(const platform::Value& m);
  void handleFriendAddedYou(const platform::Value& m);
  void handlePlayerStats(platform::Value& m);
  void endSync(const platform::Value& m);
  void sendDeletion(const std::string& kind, const std::string& field, const std::string& param);
  // Receipts name a row's kind and id but not its version: a tourney or
  // table row changed after a sending could otherwise be confirmed by the
  // receipt of the older sending. So the row messages sent on this
  // connection are kept per row in sending order (the server answers in
  // that order), and a receipt confirms the row only while it still reads
  // as the message that receipt answers.
  void rememberSent(const std::string& kind, const std::string& id, const platform::Value& message);
  void rowReceipt(const std::string& kind, const std::string& id);
  void checkNetwork();
  void probe();
  void finishCheck(bool ok);
  void later(double ms, std::function<void()> fn);
  void dispatchEvent(platform::Value event);
  std::string text(const std::string& key, const std::vector<std::string>& args = {});
  void log(const std::string& line);
  std::string userName();
  long long deviceSeconds();
  long long msSinceStart();

  ComServices* services_ = nullptr;
  std::unique_ptr<TidewireClient> com_;
  ServerSettings settings_;
  long long pingTimeMs_ = 14000;
  std::string channel_;
  bool forcedDisconnected_ = false;
  long long connectionWarningShownTime_ = 0;
  long long lastConnectTime_ = 0;
  long long timeOfLastPongOrReconnect_ = 0;
  platform::TimerHandle maintainTimer_;
  bool isConnected_ = false;
  std::vector<std::function<void()>> onConnectQueue_;
  bool newTourneysDuringSync_ = false;
  bool checking_ = false;
  int failedNetworkChecks_ = 0;
  int failedProbes_ = 0;
  std::function<void(bool)> checkThen_;
  std::vector<platform::TimerHandle> pending_;  // one-shot timers, cancelled by release
  // "kind id" -> the row messages sent on this connection and not yet acknowledged, oldest first.
  std::map<std::string, std::deque<platform::Value>> unconfirmed_;
  std::vector<platform::ListenerHandle> listeners_;
  bool loaded_ = false;
};

// In the current app context (modules/AppContext.h).
extern ComModule& Com;

}  // namespace vantor
