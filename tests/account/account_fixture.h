#pragma once
// The account modules on a real store: the app's `Db` on a prepared database
// file in a temporary documents folder, with the modules around them
// replaced by the recording fake.
#include <gtest/gtest.h>

#include "support/temp_documents.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FakeServices.h"
#include "config.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/css.h"
#include "modules/game/Blinds.h"
#include "modules/game/Game.h"
#include "modules/game/Levels.h"
#include "modules/user/User.h"
#include "platform/files.h"

namespace vantor::test {

struct AccountFixture : ::testing::Test {
  TempDocuments tempDocs;
  std::filesystem::path docs;
  std::shared_ptr<FakeServices> fake;
  std::vector<std::string> storeConsole;
  bool firstRun = false;

  void SetUp() override {
    ASSERT_TRUE(tempDocs.make("vantor-account"));
    docs = tempDocs.path;
    Db.reset();
    Db.live = false;
    Db.hooks = {};
    Db.hooks.uniqueId = [] { return std::string("device-1"); };
    Db.hooks.userName = [] { return _user.name; };
    Db.hooks.ownerId = [] { return _user.id; };
    Db.hooks.console = [this](const std::string& l) { storeConsole.push_back(l); };
    firstRun = Db.init();
    ASSERT_TRUE(Db.isOpen());
    // The engine's levels and blind structures read this store.
    Levels.reset();
    Blinds.reset();
    installEngineDefaults();
    echoCatalogue();
    fake = std::make_shared<FakeServices>();
    installAccountServices(fake);
    installPopupQueue(fake);
    css = Css();  // no scene parameters left from an earlier test
    _debug.clear();
    _user.reset();
    _user.setUser();
  }
  void TearDown() override {
    installAccountServices(nullptr);
    resetPopupQueue();
    _user.reset();
    _debug.clear();
    Db.closeDb();
    Db.reset();
    Db.hooks = {};
    tempDocs.remove();
  }
  // The app's catalogue with each text replaced by its key and one "|_?"
  // per placeholder: popups then read "key|arg|arg", and a key missing from
  // the catalogue, or a text with other placeholders than the code fills,
  // shows in the test.
  static void echoCatalogue() {
    _l.load("strings");
    ASSERT_FALSE(_l.strings.empty()) << "the catalogue resource is missing";
    for (auto& [key, text] : _l.strings) {
      std::string echo = key;
      for (size_t at = text.find("_?"); at != std::string::npos; at = text.find("_?", at + 2)) echo += "|_?";
      text = echo;
    }
  }
  std::vector<platform::Value> rows(const std::string& sql, const std::vector<platform::Value>& values = {}) {
    return Db.connection().query(sql, values);
  }
  // Every later insert into the table fails with a constraint that is not a duplicate key.
  void failInsertsInto(const std::string& table) {
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER fail_" + table + " BEFORE INSERT ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
  void failUpdatesOf(const std::string& table) {
    ASSERT_EQ(Db.connection().exec("CREATE TEMP TRIGGER failu_" + table + " BEFORE UPDATE ON main." + table +
                                   " BEGIN SELECT RAISE(ABORT, 'injected'); END"),
              SQLITE_OK);
  }
};

}  // namespace vantor::test
