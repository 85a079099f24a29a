/*
 * Drives the tourney manager against a real store in a temporary folder while every outside effect
 * lands in plain vectors and counters. SetUp resets that state and calls startRun, which builds
 * the app context, opens the store and puts one Around object into the manager's service slots.
 * Around answers questions from the fixture's fields and writes calls back into them, so a test
 * sets a field, acts on the manager, then reads the recorders. Delayed work sits in a queue until
 * runTimers is called. The store helpers write rows for the manager to load, and the fail helpers
 * make later writes to a table break.
 */
#pragma once
// The tourney manager on a real store file, with fakes for the link, the
// bank, the screens and the clocks. The user is "ann"; her usual opponent
// is "bob".
#include <gtest/gtest.h>

#include "support/keyed_popups.h"
#include "support/store_owner.h"
#include "support/temp_documents.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "modules/Cryption.h"
#include "modules/AppContext.h"
#include "modules/Db.h"
#include "modules/Link.h"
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
  // Empty stands for an unknown server time: both manager clocks then return nullopt, while the
  // tables' clock falls back to 0.
  std::optional<long long> serverNow = 5000000;
  double deviceNow = 1700000000;
  long long balance = 100000;
  int level = 2;
  bool premium = false;
  std::string scene = "scenes.scene_main";
  bool lobbyExists = true;
  // One counter serves the manager and the tables, so numbers never repeat between them: a manager
  // id "id1" is followed by a table id "g2".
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
  // Delay and callback. The delay is there for tests to read; it does not affect when the callback
  // runs.
  std::vector<std::pair<int, std::function<void()>>> timers;
  std::vector<std::string> sounds;
  std::vector<std::string> dismissed, randomUpdates;  // popups dismissed; "tid p1 p2 number"
  std::string focus;  // the table in focus on the table screen

  // Everything around the manager, on the fixture's recorders.
  struct Around : ManagerAccount, ManagerScreens, ManagerFrame, Link {
    // Calls write through this reference, so the fixture must outlive the object.
    TourneyFixture& f;
    explicit Around(TourneyFixture& fixture) : f(fixture) {}
    // Link
    void send(const Value& m, const std::optional<std::vector<std::string>>&) override {
      f.serverMessages.push_back(m);
      f.out.push_back("server " + getString(m, "_name"));
    }
    // An invitee adds a suffix: "tourney T1" becomes "tourney T1 to bob".
    void sendTourneyRow(const std::string& tid, const std::string& invitee) override {
      f.out.push_back("tourney " + tid + (invitee.empty() ? "" : " to " + invitee));
    }
    void sendGameRow(const std::string& gid, const Value&) override { f.out.push_back("game " + gid); }
    void permDelete(const std::string& tid) override { f.out.push_back("perm " + tid); }
    // Account
    long long balance() override { return f.balance; }
    // Succeeds whatever the balance, which may go below zero; the refusal of a purchase has to
    // come from the caller's own check of balance().
    bool spend(long long a) override {
      f.spent.push_back(a);
      f.balance -= a;
      return true;
    }
    int currentLevel(double) override { return f.level; }
    bool premiumActive() override { return f.premium; }
    std::optional<long long> serverTime() override { return f.serverNow; }
    std::optional<double> realServerTime() override {
      if (!f.serverNow) return std::nullopt;
      return static_cast<double>(*f.serverNow);
    }
    double deviceSeconds() override { return f.deviceNow; }
    std::string uniqueId() override { return "id" + std::to_string(++f.ids); }
    std::string userName() override { return f.me; }
    // Screens
    void dismissPopup(const std::string& id) override { f.dismissed.push_back(id); }
    std::string currentScene() override { return f.scene; }
    bool sceneExists(const std::string& n) override { return n == "scenes.scene_main" && f.lobbyExists; }
    // The callback joins the timer queue with a delay of 100, so nothing behind the wait happens
    // before runTimers.
    void showWait(std::function<void()> fn) override { f.timers.emplace_back(100, std::move(fn)); }
    void statusUpdate(const std::string& t, bool) override { f.status.push_back(t); }
    void deleteTourneyRow(const std::string& tid) override { f.rowsRemoved.push_back(tid); }
    void updateMainSceneTourneyRows() override { ++f.rowRedraws; }
    void renderTourneyRows() override { ++f.renders; }
    std::string tableInFocus() override { return f.focus; }
    // Reads the first two entries of p unchecked, so p must hold at least two.
    void randomGameUpdate(const std::string& tid, const std::vector<std::string>& p, long long n) override {
      f.randomUpdates.push_back(tid + " " + p[0] + " " + p[1] + " " + std::to_string(n));
    }
    void sendNewPicRequest(const std::string&) override {}
    // Frame
    void after(int ms, std::function<void()> fn) override { f.timers.emplace_back(ms, std::move(fn)); }
    void playSound(const std::string& g, const std::string& n) override { f.sounds.push_back(g + "." + n); }
    void analyticsEvent(const std::string& c, const std::string& a, const std::string& l, double v,
                        const Value&) override {
      f.analytics.push_back(c + "/" + a + "/" + l + "/" + platform::numberText(v));
    }
    void analyticsError(const std::string&) override {}
    void stopwatchStart(const std::string&) override {}
    void console(const std::string&) override {}
    bool debugSwitch(const std::string&) override { return false; }
    // The tables get the app's services with this device's user, ids and
    // clock; their game rows go out as the manager's do, their timers wait.
    struct FixtureTableFrame : AppTableFrame {
      TourneyFixture& f;
      explicit FixtureTableFrame(TourneyFixture& fixture) : f(fixture) {}
      std::string userName() override { return f.me; }
      std::string uniqueId() override { return "g" + std::to_string(++f.ids); }
      long long serverTime() override { return f.serverNow.value_or(0); }
      // The callback is dropped, not queued: runTimers never runs a table's timer.
      void after(int, std::function<void()>) override {}
    };
    struct TableLink : Link {
      TourneyFixture& f;
      explicit TableLink(TourneyFixture& fixture) : f(fixture) {}
      void send(const Value&, const std::optional<std::vector<std::string>>&) override {}
      // The id is taken from the row itself, so a row without its id shows up in the log.
      void sendGameRow(const std::string&, const Value& row) override { f.out.push_back("game " + getString(row, "id")); }
      void sendTourneyRow(const std::string&, const std::string&) override {}
      void permDelete(const std::string&) override {}
    };
    // Starts from the app's defaults and replaces just the frame and the link. Each call makes new
    // objects, but they share the fixture's log and id counter.
    GameServices gameServices() override {
      GameServices g = gameServiceDefaults();
      g.frame = std::make_shared<FixtureTableFrame>(f);
      g.link = std::make_shared<TableLink>(f);
      return g;
    }
  };

  // The fields me, deviceNow and lobbyExists are not reset here, so a test that calls SetUp again
  // keeps its own values for them.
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
    dismissed.clear();
    randomUpdates.clear();
    focus.clear();
    rowRedraws = renders = ids = 0;
    serverNow = 5000000;
    balance = 100000;
    level = 2;
    premium = false;
    scene = "scenes.scene_main";
    ASSERT_TRUE(tempDocs.make("vantor-tourney"));
    docs = tempDocs.path;
    // These globals live outside the fixture object, so a value left by an earlier test is
    // overwritten here.
    _badgeCount = 0;
    _sceneParamsWorkAround = Value();
    startRun();
  }
  // A start of the app on this documents folder: a fresh context, the store
  // opened, the user "ann", the fakes around the manager.
  void startRun() {
    // A test may call startRun again to act out a restart: the folder, the recorders and the id
    // counter carry over, while the context and the popup queue are new. The owner and device must
    // be in place before Db.init.
    freshAppContext();
    Db.live = false;
    // The lambda reads me at the time of the call, so a later change of the field is seen.
    Db.owner = vantor::testing::dbOwner("device-1", [this] { return me; }, [] { return 1LL; });
    Db.device = vantor::testing::quietDb();
    Db.init();
    ASSERT_TRUE(Db.isOpen());
    _l.load("strings");
    vantor::test::echoCatalogue(_l);
    _user.name = me;
    _user.id = 1;
    auto fakes = std::make_shared<Around>(*this);
    // The same object fills all four slots, which keeps every entry of out in one true order.
    _gm.services = {fakes, fakes, fakes, fakes};
    screens = std::make_shared<vantor::test::RecordingPopupQueue>();
    // The store's own error popup is kept apart from the manager's.
    screens->onShow = [this](const PopupOptions& p) {
      // A store error raises only the counter, so tests can compare popups exactly.
      if (p.id == "dbError") ++dbErrorPopups;
      else popups.push_back(vantor::test::keyedPopup(p));
    };
    screens->onScene = [this](const std::string& n, const Value& options) {
      // Null or empty params leave the bare name; a back change to the lobby without params reads
      // "scenes.scene_main back".
      Value params = options.value("params", Value());
      scenes.push_back(n + (params.is_null() || params.empty() ? "" : " " + params.dump()) + (options.value("back", false) ? " back" : ""));
    };
    installPopupQueue(screens);
  }
  void TearDown() override {
    // The context is replaced while the folder holding its store still exists.
    freshAppContext();
    tempDocs.remove();
  }

  // Runs the waiting timers in order, including those they start.
  void runTimers() {
    while (!timers.empty()) {
      // The callback is moved out and its entry erased before the call, because it may append to
      // timers and so move the vector's storage. Order is that of arrival: a delay of 1000 queued
      // before one of 100 runs first. A callback that always queues another would keep the loop
      // going forever.
      auto f = std::move(timers.front().second);
      timers.erase(timers.begin());
      f();
    }
  }
  static Value players(const std::string& invited, const std::string& creator) {
    // The invited player comes first and the creator second; the defaults below give bob, then
    // ann.
    return Value::array({Value{{"name", invited}}, Value{{"name", creator}}});
  }
  // A stored tourney row; `fields` override the defaults.
  void storeTourney(const std::string& tid, Value fields = Value::object()) {
    Value t{{"id", tid},        {"players", players("bob", me)}, {"creator", me}, {"bet", 100},
            {"name", tid},      {"gametype", 1},   {"structure", 2}, {"status", 1},
            {"accepted", 1},    {"declined", 0},   {"cancelled", 0}, {"winner", ""},
            {"surrendered", ""}, {"isnew", 0},     {"started", 1000}, {"ended", 0},
            {"tcount", 1},      {"gcount", 3},     {"israndom", 0},  {"timedout", 0}};
    // Keys missing from the defaults are added as well.
    for (auto& [k, v] : fields.items()) t[k] = v;
    // A failed assertion leaves only this helper; the test body runs on, marked as failed.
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
    // Set after the copy, so the table count wins over a gcount passed in fields. The other fields
    // reach the tourney row alone; the tables keep their defaults, with ids such as "T1-g1" to
    // "T1-g3".
    f["gcount"] = tables;
    storeTourney(tid, f);
    for (int i = 1; i <= tables; ++i) storeGame(tid + "-g" + std::to_string(i), tid);
    // Memory is filled from the store, so the rows have to be written before these calls.
    _gm.addGames();
    _gm.refreshTournamentsFromDb();
  }
  // A missing row comes back as a null Value.
  Value tourneyRow(const std::string& tid) { return Db.getTournamentRow(tid).value_or(Value()); }
  Value gameRow(const std::string& gid) { return Db.getGameRow(gid).value_or(Value()); }
  void failUpdatesOf(const std::string& table) {
    // A temporary trigger belongs to the connection and is not written to the store file, so the
    // failure ends when that connection closes. It fires per row: an update that matches no row
    // still succeeds. The trigger's name is fixed by the table, so a second call for the same
    // table on one connection fails the assertion.
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER failu_" + table + " BEFORE UPDATE ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  void failInsertsInto(const std::string& table) {
    // Works like the update trigger under its own name, so both can be set on one table.
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER faili_" + table + " BEFORE INSERT ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  std::vector<std::string> popupTitles() const {
    std::vector<std::string> t;
    for (const auto& p : popups) t.push_back(p.title);
    return t;
  }
  // Counts by prefix: "tourney T1" also matches "tourney T1 to bob" and "tourney T10", and an
  // empty prefix counts everything.
  int countOut(const std::string& prefix) const {
    int n = 0;
    for (const auto& o : out)
      if (o.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

}  // namespace vantor::tourneytest
