#pragma once
// A store on a real SQLite file in a temporary documents folder, with the
// modules around it replaced by recorders and a manual device clock.
#include <gtest/gtest.h>

#include "support/temp_documents.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/Db.h"
#include "modules/Link.h"
#include "modules/UniqueID.h"
#include "modules/I18N.h"
#include "modules/Popup.h"
#include "platform/files.h"

namespace vantor::testing {

struct StoreFixture : ::testing::Test {
  TempDocuments tempDocs;
  std::filesystem::path docs;
  DbModule db;
  long long clock = 1000000;  // device seconds
  long long ownerId = 1;
  std::string userName = "Ace7";
  std::vector<platform::Value> sent;
  // The popups shown, with their buttons as (label, action).
  struct ShownPopup {
    std::string id, title, text;
    std::vector<std::pair<std::string, std::function<void()>>> buttons;
  };
  struct Screens : PopupQueue {
    StoreFixture* f;
    explicit Screens(StoreFixture* f) : f(f) {}
    void show(const PopupOptions& p) override {
      ShownPopup s{p.id, p.title, p.text, {}};
      for (const auto& b : p.buttons) s.buttons.emplace_back(b.label, b.func);
      f->popups.push_back(s);
    }
    void gotoScene(const std::string& name, const platform::Value&) override { f->scenes.push_back(name); }
  };
  std::vector<ShownPopup> popups;
  std::map<std::string, std::string> savedCatalogue;
  std::vector<std::string> consoleLines, scenes;
  std::vector<std::pair<int, std::function<void()>>> timers;
  std::vector<std::pair<std::string, std::string>> analyticsEvents;  // category, action
  // The mail popup's (to, subject, body); none: no mail is shown.
  std::function<void(const std::string&, const std::string&, const std::string&)> mail;
  bool appIds = false;  // the device id from the app's unique ids
  // Everything around the store, on the fixture's recorders.
  struct Around : DbOwner, DbDevice, Link {
    StoreFixture& f;
    explicit Around(StoreFixture& fixture) : f(fixture) {}
    std::string uniqueId() override { return f.appIds ? UniqueID.get() : "device" + std::to_string(++f.idCounter); }
    std::string userName() override { return f.userName; }
    long long ownerId() override { return f.ownerId; }
    long long deviceSeconds() override { return f.clock; }
    std::string currentScene() override { return f.currentScene; }
    void openMail(const std::string& to, const std::string& subject, const std::string& body) override {
      if (f.mail) f.mail(to, subject, body);
    }
    void analyticsEvent(const std::string& c, const std::string& a) override { f.analyticsEvents.emplace_back(c, a); }
    void runLater(int ms, std::function<void()> fn) override { f.timers.emplace_back(ms, std::move(fn)); }
    void console(const std::string& l) override { f.consoleLines.push_back(l); }
    void send(const platform::Value& m, const std::optional<std::vector<std::string>>&) override {
      f.sent.push_back(m);
    }
    void sendGameRow(const std::string&, const platform::Value&) override { ADD_FAILURE() << "a game row"; }
    void sendTourneyRow(const std::string&, const std::string&) override { ADD_FAILURE() << "a tourney row"; }
    void permDelete(const std::string&) override { ADD_FAILURE() << "a deletion"; }
  };
  std::shared_ptr<Around> around = std::make_shared<Around>(*this);
  std::string currentScene = "scenes.scene_main";
  int idCounter = 0;

  void SetUp() override {
    ASSERT_TRUE(tempDocs.make("vantor-store"));
    docs = tempDocs.path;
    db.live = false;
    db.owner = around;
    db.device = around;
    db.link = around;
    installPopupQueue(std::make_shared<Screens>(this));
    // The error popup's texts read as their keys.
    savedCatalogue = _l.strings;
    for (const char* key : {"database_error_title", "database_error_msg"}) _l.strings[key] = key;
  }
  void TearDown() override {
    resetPopupQueue();
    _l.strings = savedCatalogue;
    db.closeDb();
    tempDocs.remove();
  }
  // Opens the store; a failed open fails the test.
  void open() {
    db.init();
    ASSERT_TRUE(db.isOpen());
  }
  // Runs the timers that are due, one after another, as the app's timer
  // would; gives the milliseconds that passed.
  int runTimers() {
    int total = 0;
    while (!timers.empty()) {
      auto [ms, f] = std::move(timers.front());
      timers.erase(timers.begin());
      total += ms;
      f();
    }
    return total;
  }
  // Makes every later write to the table fail with a constraint that is
  // not a duplicate key.
  void failWritesTo(const std::string& table, const std::string& when = "1") {
    ASSERT_EQ(db.connection().exec("CREATE TEMP TRIGGER fail_" + table + " BEFORE INSERT ON main." + table +
                                   " WHEN " + when + " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  std::vector<platform::Value> rows(const std::string& sql) {
    return db.connection().query(sql, {});
  }
};

}  // namespace vantor::testing
