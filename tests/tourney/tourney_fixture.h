#pragma once
// The tourney manager on a real store file, with fakes for the link, the
// bank, the screens and the clocks. The user is "ann"; her usual opponent
// is "bob".
#include <gtest/gtest.h>

#include "support/keyed_popups.h"
#include "support/temp_documents.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "modules/Cryption.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/css.h"
#include "modules/game/Cleaner.h"
#include "modules/game/GameManager.h"
#include "modules/game/MyTurn.h"
#include "modules/game/TimeOut.h"
#include "modules/user/User.h"
#include "platform/files.h"

namespace vantor::tourneytest {

using platform::getInt;
using platform::getString;
using platform::Value;

struct TourneyFixture : ::testing::Test {
  TempDocuments tempDocs;
  std::filesystem::path docs;
  std::string me = "ann";
  std::optional<long long> serverNow = 5000000;
  double deviceNow = 1700000000;
  long long balance = 100000;
  int level = 2;
  bool premium = false;
  std::string scene = "scenes.scene_main";
  bool lobbyExists = true;
  int ids = 0;

  // What went out, in order: "tourney <id>", "game <id>", "server <_name>", "perm <tid>".
  std::vector<std::string> out;
  std::vector<Value> serverMessages;
  std::vector<vantor::test::KeyedPopup> popups;  // by catalogue key
  std::shared_ptr<vantor::test::RecordingPopupQueue> screens;
  int dbErrorPopups = 0;
  std::vector<std::string> scenes;  // "name params"
  std::vector<long long> spent;
  std::vector<std::string> analytics, rowsRemoved, status;
  int rowRedraws = 0, renders = 0;
  std::vector<std::pair<int, std::function<void()>>> timers;
  std::vector<std::string> sounds;

  void SetUp() override {
    out.clear();
    serverMessages.clear();
    popups.clear();
    dbErrorPopups = 0;
    scenes.clear();
    spent.clear();
    analytics.clear();
    rowsRemoved.clear();
    status.clear();
    timers.clear();
    sounds.clear();
    rowRedraws = renders = ids = 0;
    serverNow = 5000000;
    balance = 100000;
    level = 2;
    premium = false;
    scene = "scenes.scene_main";
    ASSERT_TRUE(tempDocs.make("vantor-tourney"));
    docs = tempDocs.path;
    Db.reset();
    Db.live = false;
    Db.hooks = {};
    Db.hooks.uniqueId = [] { return std::string("device-1"); };
    Db.hooks.userName = [this] { return me; };
    Db.hooks.ownerId = [] { return 1LL; };
    Db.hooks.console = [](const std::string&) {};
    Db.init();
    ASSERT_TRUE(Db.isOpen());
    _l.load("strings");
    vantor::test::echoCatalogue(_l);
    _user.reset();
    _user.name = me;
    _user.id = 1;
    _badgeCount = 0;
    _sceneParamsWorkAround = Value();
    MyTurn.reset();
    TimeOut.reset();
    Cleaner.reset();
    _gm.services = {};
    _gm.reset();
    auto& s = _gm.services;
    s.sendToServer = [this](const Value& m) {
      serverMessages.push_back(m);
      out.push_back("server " + getString(m, "_name"));
    };
    s.sendTourneyRow = [this](const std::string& tid, const std::string& invitee) {
      out.push_back("tourney " + tid + (invitee.empty() ? "" : " to " + invitee));
    };
    s.sendGameRow = [this](const std::string& gid) { out.push_back("game " + gid); };
    s.permDelete = [this](const std::string& tid) { out.push_back("perm " + tid); };
    s.balance = [this] { return balance; };
    s.spend = [this](long long a) {
      spent.push_back(a);
      balance -= a;
      return true;
    };
    s.currentLevel = [this](double) { return level; };
    s.premiumActive = [this] { return premium; };
    s.serverTime = [this] { return serverNow; };
    s.realServerTime = [this]() -> std::optional<double> {
      if (!serverNow) return std::nullopt;
      return static_cast<double>(*serverNow);
    };
    s.deviceSeconds = [this] { return deviceNow; };
    s.uniqueId = [this] { return "id" + std::to_string(++ids); };
    s.userName = [this] { return me; };
    s.currentScene = [this] { return scene; };
    s.sceneExists = [this](const std::string& n) { return n == "scenes.scene_main" && lobbyExists; };
    screens = std::make_shared<vantor::test::RecordingPopupQueue>();
    // The store's own error popup is kept apart from the manager's.
    screens->onShow = [this](const PopupOptions& p) {
      if (p.id == "dbError") ++dbErrorPopups;
      else popups.push_back(vantor::test::keyedPopup(p));
    };
    screens->onScene = [this](const std::string& n, const Value& options) {
      Value params = options.value("params", Value());
      scenes.push_back(n + (params.is_null() || params.empty() ? "" : " " + params.dump()) + (options.value("back", false) ? " back" : ""));
    };
    installPopupQueue(screens);
    css = Css();  // no scene parameters left from an earlier test
    s.showWait = [this](std::function<void()> f) { timers.emplace_back(100, std::move(f)); };
    s.after = [this](int ms, std::function<void()> f) { timers.emplace_back(ms, std::move(f)); };
    s.statusUpdate = [this](const std::string& t, bool) { status.push_back(t); };
    s.deleteTourneyRow = [this](const std::string& tid) { rowsRemoved.push_back(tid); };
    s.updateMainSceneTourneyRows = [this] { ++rowRedraws; };
    s.renderTourneyRows = [this] { ++renders; };
    s.playSound = [this](const std::string& g, const std::string& n) { sounds.push_back(g + "." + n); };
    s.analyticsEvent = [this](const std::string& c, const std::string& a, const std::string& l, double v,
                              const Value&) {
      analytics.push_back(c + "/" + a + "/" + l + "/" + platform::numberText(v));
    };
    s.console = [](const std::string&) {};
    s.gameServices = [this] {
      GameServices g = gameServiceDefaults();
      g.userName = [this] { return me; };
      g.uniqueId = [this] { return "g" + std::to_string(++ids); };
      g.serverTime = [this] { return serverNow.value_or(0); };
      g.send = [](const Value&, const std::vector<std::string>&) {};
      g.sendGameRow = [this](const Value& row) { out.push_back("game " + getString(row, "id")); };
      g.after = [](int, std::function<void()>) {};
      return g;
    };
  }
  void TearDown() override {
    resetPopupQueue();
    TimeOut.reset();
    _gm.reset();
    _gm.services = {};
    _user.reset();
    Db.closeDb();
    Db.reset();
    Db.hooks = {};
    tempDocs.remove();
  }

  // Runs the waiting timers in order, including those they start.
  void runTimers() {
    while (!timers.empty()) {
      auto f = std::move(timers.front().second);
      timers.erase(timers.begin());
      f();
    }
  }
  static Value players(const std::string& invited, const std::string& creator) {
    return Value::array({Value{{"name", invited}}, Value{{"name", creator}}});
  }
  // A stored tourney row; `fields` override the defaults.
  void storeTourney(const std::string& tid, Value fields = Value::object()) {
    Value t{{"id", tid},        {"players", players("bob", me)}, {"creator", me}, {"bet", 100},
            {"name", tid},      {"gametype", 1},   {"structure", 2}, {"status", 1},
            {"accepted", 1},    {"declined", 0},   {"cancelled", 0}, {"winner", ""},
            {"surrendered", ""}, {"isnew", 0},     {"started", 1000}, {"ended", 0},
            {"tcount", 1},      {"gcount", 3},     {"israndom", 0},  {"timedout", 0}};
    for (auto& [k, v] : fields.items()) t[k] = v;
    ASSERT_TRUE(Db.insertTourney(t));
  }
  // A stored table row of the tourney.
  void storeGame(const std::string& gid, const std::string& tid, Value fields = Value::object()) {
    Value g{{"id", gid},  {"tid", tid},         {"bet", 100},       {"hand", 1},     {"name", ""},
            {"players", players("bob", me)},    {"gametype", 1},    {"structureid", 2}, {"ended", 0},
            {"winner", ""}, {"surrendered", ""}, {"timedout", 0},   {"status", 1},   {"isnew", 0}};
    for (auto& [k, v] : fields.items()) g[k] = v;
    ASSERT_TRUE(Db.insertGame(g));
  }
  // A tourney with its tables stored and loaded into memory.
  void storeTourneyWithTables(const std::string& tid, int tables = 3, Value fields = Value::object()) {
    Value f = fields;
    f["gcount"] = tables;
    storeTourney(tid, f);
    for (int i = 1; i <= tables; ++i) storeGame(tid + "-g" + std::to_string(i), tid);
    _gm.addGames();
    _gm.refreshTournamentsFromDb();
  }
  Value tourneyRow(const std::string& tid) { return Db.getTournamentRow(tid).value_or(Value()); }
  Value gameRow(const std::string& gid) { return Db.getGameRow(gid).value_or(Value()); }
  void failUpdatesOf(const std::string& table) {
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER failu_" + table + " BEFORE UPDATE ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  void failInsertsInto(const std::string& table) {
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER faili_" + table + " BEFORE INSERT ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  std::vector<std::string> popupTitles() const {
    std::vector<std::string> t;
    for (const auto& p : popups) t.push_back(p.title);
    return t;
  }
  int countOut(const std::string& prefix) const {
    int n = 0;
    for (const auto& o : out)
      if (o.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

}  // namespace vantor::tourneytest
