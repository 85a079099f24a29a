#pragma once
// A fake socket client and recording neighbours for the message layer's
// tests, on a fresh platform runtime with the manual clock.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "modules/Com.h"
#include "modules/Popup.h"
#include "platform/runtime.h"

namespace linktest {

using platform::Value;

// Stands in for the TLS socket: records what is published and lets the test
// play the server's side.
class FakeClient : public vantor::TidewireClient {
 public:
  FakeClient() : TidewireClient(vantor::TidewireConfig{}) {}
  bool subscribe(vantor::SubscribeOptions o) override {
    ++subscribes;
    options = std::move(o);
    open = subscribeWorks;
    return open;
  }
  bool unsubscribe() override {
    bool had = open;
    open = false;
    return had;
  }
  bool publish(const Value& m) override {
    if (!open) return false;
    sent.push_back(m);
    return true;
  }
  void poll() override { ++polls; }
  bool hasSocket() const override { return open; }

  void deliver(const Value& m) { options.callback(m); }
  void closeByServer() { options.errorback("closed"); }
  // Sent messages of one kind.
  std::vector<Value> sentNamed(const std::string& name) const {
    std::vector<Value> out;
    for (const auto& m : sent)
      if (m.value("_name", "") == name) out.push_back(m);
    return out;
  }

  bool subscribeWorks = true;
  bool open = false;
  int subscribes = 0;
  int polls = 0;
  vantor::SubscribeOptions options;
  std::vector<Value> sent;
};

// Records what the link asks of the modules around it; answers from its fields.
class FakeServices : public vantor::ComServices, public vantor::PopupQueue {
 public:
  std::string user, device = "device-1";
  std::vector<Value> undelivered;
  std::map<std::string, Value> tourneyRows, gameRows;
  std::set<std::string> friends, heldTourneys;
  std::map<std::string, int> positions;  // gid -> the user's position (any hand)
  bool stores = true;                    // the store's answer to incoming rows
  bool network = true;
  int probeFailures = 0;                 // the first n probes fail
  std::string scene;
  std::map<std::string, Value> debug;
  double realTime = 1700000123.25;

  std::vector<std::string> calls;  // "what arg" in order
  std::vector<vantor::PopupOptions> popups;
  std::vector<std::string> status;  // texts shown, "+" appended for hide-soon, "hide"
  std::vector<Value> tourneysIn, gamesIn, actionsIn;
  std::vector<std::string> console_;
  double serverTime = -1;
  int probes = 0, ids = 0;

  std::vector<Value> getUndelivered() override { return undelivered; }
  std::optional<Value> getTournamentRow(const std::string& tid) override {
    auto it = tourneyRows.find(tid);
    return it == tourneyRows.end() ? std::nullopt : std::optional<Value>(it->second);
  }
  std::optional<Value> getGameRow(const std::string& gid) override {
    auto it = gameRows.find(gid);
    return it == gameRows.end() ? std::nullopt : std::optional<Value>(it->second);
  }
  void markAsDelivered(const std::string& kind, const std::string& id) override {
    calls.push_back("delivered " + kind + " " + id);
  }
  bool friendExists(const std::string& name) override { return friends.count(name) > 0; }
  std::string userName() override { return user; }
  std::string uiid() override { return device; }
  Value loginInfo() override { return Value{{"name", user}, {"pw", "digest"}}; }
  void setBetaTester() override { calls.push_back("betaTester"); }
  void sendUserExistsRequest(const std::string& name) override { calls.push_back("userExists " + name); }
  bool hasTournament(const std::string& tid) override { return heldTourneys.count(tid) > 0; }
  bool incomingTourney(const Value& m, bool mayShowRequest, bool isNew) override {
    Value r = m;
    r["mayShowRequest"] = mayShowRequest;
    r["isNew"] = isNew;
    tourneysIn.push_back(r);
    return stores;
  }
  bool incomingGame(const Value& m, bool isNew) override {
    gamesIn.push_back(m);
    return stores;
  }
  bool insertAction(const Value& record) override {
    actionsIn.push_back(record);
    return stores;
  }
  std::optional<int> positionInGame(const std::string& gid, long long) override {
    auto it = positions.find(gid);
    return it == positions.end() ? std::nullopt : std::optional<int>(it->second);
  }
  void notifyMyTurn(const std::string& gid) override { calls.push_back("myTurn " + gid); }
  void checkForPendingTournamentRequests() override { calls.push_back("pendingRequests"); }
  void incomingActionOnTable(const std::string& gid) override { calls.push_back("incomingAction " + gid); }
  void updateMainSceneTourneyRows() override { calls.push_back("lobbyRows"); }
  bool chatReceived(const std::string& from, const std::string& partner, const std::string& text,
                    const std::string& tid, double time) override {
    calls.push_back("chat " + from + ">" + partner + " " + text + " " + tid + " " + platform::numberText(time));
    return stores;
  }
  void sendNewPicRequest(const std::string& name) override { calls.push_back("picRequest " + name); }
  void incomingCreditEvent(const Value&) override { calls.push_back("creditEvent"); }
  void setBonuses(const Value&) override { calls.push_back("bonuses"); }
  // What this fake leaves alone: the answers a run without those modules gives.
  bool actionEndsMove(const Value&) override { return true; }
  bool isImageUpdated(const std::string&, double) override { return false; }
  void downloadUserImage(const std::string&) override {}
  std::string supportMailAddress() override { return ""; }
  void stopwatchStart(const std::string&) override {}
  double stopwatchStop(const std::string&) override { return 0; }
  std::string currentScene() override { return scene; }
  bool sceneExists(const std::string& name) override { return name == "scenes.scene_shop"; }
  void gotoScene(const std::string& name, const Value&) override { calls.push_back("goto " + name); }
  void show(const vantor::PopupOptions& p) override { popups.push_back(p); }
  void statusUpdate(const std::string& text, bool hideSoon) override { status.push_back(text + (hideSoon ? "+" : "")); }
  void statusHide() override { status.push_back("hide"); }
  std::string text(const std::string& key, const std::vector<std::string>& args) override {
    std::string t = "[" + key;
    for (const auto& a : args) t += " " + a;
    return t + "]";
  }
  void openUrl(const std::string& a) override { calls.push_back("url " + a); }
  void openMail(const std::string& to, const std::string& subject, const std::string& body) override {
    calls.push_back("mail " + subject + ": " + body);
  }
  void setServerTime(double t) override { serverTime = t; }
  double realServerTime() override { return realTime; }
  std::string uniqueId() override { return "uid" + std::to_string(++ids); }
  bool networkAvailable() override { return network; }
  bool probeServer(const std::string&, int, int) override { return ++probes > probeFailures; }
  void console(const std::string& line) override { console_.push_back(line); }
  void analyticsEvent(const std::string&, const std::string&, const std::string&, double) override {}
  void analyticsTiming(const std::string&, const std::string&, double, const std::string&, double) override {}
  bool oneIn(int) override { return false; }
  Value debugSwitch(const std::string& name) override {
    auto it = debug.find(name);
    return it == debug.end() ? Value() : it->second;
  }
};

// A fresh run: manual clock, the link loaded and set up with fakes.
struct ComRun {
  ComRun() {
    vantor::freshAppContext();
    platform::resetRuntime();
    vantor::Com.makeClient = [this](const vantor::TidewireConfig&) {
      auto c = std::make_unique<FakeClient>();
      client = c.get();
      return c;
    };
    vantor::Com.setServices(&services);
    vantor::installPopupQueue(std::shared_ptr<vantor::PopupQueue>(&services, [](vantor::PopupQueue*) {}));
    vantor::Com.load();
    for (const char* name : {"connected", "disconnected", "syncComplete", "creditsEvent", "proEvent", "bonusEvent",
                             "dismissPopup", "event_opponentTable"})
      platform::addEventListener(name, [this](platform::Event& e) { events.push_back(e.data); });
    vantor::Com.init(vantor::ServerSettings{"localhost", 4433, 14, 5, "", false});
  }
  ~ComRun() { vantor::freshAppContext(); }
  void advance(double ms) { platform::runtime().advance(ms); }
  // setChannel and the check that follows: a subscribed fake socket.
  void subscribe(const std::string& channel = "alice") {
    vantor::Com.setChannel(channel);
    advance(300);
  }
  // The server's successful log-in answer.
  void logIn(Value extra = Value::object()) {
    Value m = {{"_name", "connected"}, {"result", 1}, {"_time", 1700000500}};
    m.update(extra);
    client->deliver(m);
  }
  std::vector<Value> eventsNamed(const std::string& name) const {
    std::vector<Value> out;
    for (const auto& e : events)
      if (e.value("name", "") == name) out.push_back(e);
    return out;
  }

  FakeServices services;
  FakeClient* client = nullptr;
  std::vector<Value> events;
};

}  // namespace linktest
