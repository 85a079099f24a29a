#pragma once
// The account modules on a real store: the app's `Db` on a prepared database
// file in a temporary documents folder, with the modules around them
// replaced by the recording fake.
#include <gtest/gtest.h>

#include "support/store_owner.h"
#include "support/temp_documents.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FakeServices.h"
#include "config.h"
#include "modules/AppContext.h"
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
    _debug.clear();
    fake = std::make_shared<FakeServices>();
    startRun();
  }
  void TearDown() override {
    _debug.clear();
    freshAppContext();
    tempDocs.remove();
  }
  // A start of the app on this documents folder, with the fake around it:
  // a fresh context, the store opened, the user read from it.
  void startRun() {
    freshAppContext();
    Db.live = false;
    Db.owner = vantor::testing::dbOwner("device-1", [] { return _user.name; }, [] { return _user.id; });
    Db.device = vantor::testing::quietDb(&storeConsole);
    firstRun = Db.init();
    ASSERT_TRUE(Db.isOpen());
    installEngineDefaults();
    echoCatalogue();
    installAccountServices(fake);
    installPopupQueue(fake);
    _user.setUser();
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
