#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/Notifications.h"
#include "modules/Update.h"
#include "modules/game/Blinds.h"
#include "platform/push.h"
#include "platform/system.h"

namespace vantor::test {
namespace {

class UpdateTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    push = std::make_shared<platform::FakePushService>();
    platform::setPushService(push);
    platform::systemInfo().reset();
  }
  void TearDown() override {
    platform::setPushService(nullptr);
    platform::systemInfo().reset();
    AccountFixture::TearDown();
  }
  void storeVersion(const std::optional<std::string>& v) {
    Db.connection().run("DELETE FROM settings WHERE name = 'versionNumber'");
    if (v) Db.setSetting("versionNumber", *v);
  }
  long long deepStackAvailable() {
    return platform::getInt(rows("SELECT available FROM structure WHERE name = 'deepStack'").at(0), "available");
  }
  std::shared_ptr<platform::FakePushService> push;
};

TEST_F(UpdateTest, FirstRunOnlyRecordsTheVersion) {
  ASSERT_TRUE(firstRun);
  storeVersion("1.05");
  Update.checkUpdate(true);
  EXPECT_EQ(Db.getSetting("versionNumber"), "1.09");
  EXPECT_TRUE(fake->popups.empty());
  EXPECT_EQ(deepStackAvailable(), 0);
  EXPECT_TRUE(push->tags.empty());
  fake->advance(1000);
  EXPECT_EQ(push->tags, (std::map<std::string, std::string>{{"version", "1.09"}}));
}

TEST_F(UpdateTest, StoredVersionDecidesTagAndMigration) {
  struct Case {
    std::optional<std::string> stored;
    bool tagged, migrated;
  } cases[] = {
      {std::nullopt, true, true}, {"1.08", true, true}, {"junk", true, true},
      {"1.09", false, false},     {"1.1", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("absent"));
    push->tags.clear();
    fake->popups.clear();
    Blinds.structures = std::make_shared<BlindStructures>();
    Db.connection().run("UPDATE structure SET available = 0 WHERE name = 'deepStack'");
    storeVersion(c.stored);
    Update.checkUpdate(false);
    EXPECT_EQ(Db.getSetting("versionNumber"), "1.09");
    fake->advance(1000);
    EXPECT_EQ(push->tags.count("version"), c.tagged ? 1u : 0u);
    EXPECT_EQ(deepStackAvailable(), c.migrated ? 1 : 0);
    // The blind structures are loaded again with the deep stack offered.
    int deepStack = -1;
    for (const auto& [id, st] : *Blinds.structures)
      if (st.name == "deepStack") deepStack = st.available;
    EXPECT_EQ(deepStack, c.migrated ? 1 : -1);
    ASSERT_EQ(fake->popups.size(), c.migrated ? 1u : 0u);
    if (c.migrated) {
      EXPECT_EQ(fake->popups[0].title, "New update!");
    }
  }
}

TEST_F(UpdateTest, MigrationRemovesOnlyTheBannedFriendName) {
  Db.addFriend("VantorSupport", 1);
  Db.addFriend("vantorsupport", 2);
  Db.addFriend("Vantor", 1);
  Db.addFriend("VantorSupport2", 1);
  storeVersion("1.0");
  Update.checkUpdate(false);
  auto left = rows("SELECT name FROM friends ORDER BY name");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]["name"], "Vantor");
  EXPECT_EQ(left[1]["name"], "VantorSupport2");
}

TEST_F(UpdateTest, DebugVersionRehearsesTheMigration) {
  storeVersion("1.09");
  _debug.set("setVersion", "1.02");
  Update.checkUpdate(false);
  EXPECT_EQ(deepStackAvailable(), 1);
  EXPECT_EQ(fake->popups.size(), 1u);
}

TEST_F(UpdateTest, WhatsNewPopupsChainByTheirButtons) {
  platform::systemInfo().platformName = "android";
  storeVersion("1.08");
  Update.checkUpdate(false);
  EXPECT_NE(fake->popups[0].text.find("rate (and +1) this version"), std::string::npos);
  EXPECT_TRUE(fake->press("See what's new"));
  EXPECT_EQ(fake->popups.back().title, "What's new");
  EXPECT_TRUE(fake->press("See more"));
  EXPECT_EQ(fake->popups.back().title, "Even more");
  EXPECT_EQ(fake->popups.back().text.rfind("You can <em>turn off notification</em> in Options. <em>Join", 0), 0u);
  EXPECT_TRUE(fake->press("See more"));
  EXPECT_EQ(fake->popups.back().title, "Bunch of fixes");
  EXPECT_TRUE(fake->press("Please Rate!"));
  EXPECT_EQ(fake->rated, 1);
  EXPECT_EQ(fake->popups.size(), 4u);

  // "Close" ends the chain; on Apple devices the texts differ.
  fake->popups.clear();
  platform::systemInfo().platformName = "ios";
  Update.showWhatsNew(0);
  EXPECT_NE(fake->popups[0].text.find("Remember to rate this version."), std::string::npos);
  fake->press("See what's new");
  EXPECT_TRUE(fake->press("Close"));
  EXPECT_EQ(fake->popups.size(), 2u);
  Update.showWhatsNew(2);
  EXPECT_EQ(fake->popups.back().text.rfind("<em>Join higher level</em>", 0), 0u);
}

}  // namespace
}  // namespace vantor::test
