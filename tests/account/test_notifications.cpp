#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/Notifications.h"
#include "platform/push.h"
#include "platform/system.h"

namespace vantor::test {
namespace {

class NotificationsTest : public AccountFixture {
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
  void load(const std::string& platformName) {
    platform::systemInfo().platformName = platformName;
    Notifications.load();
  }
  void logIn() {
    Db.makeUser("Ivy", std::string("pw"), std::nullopt, std::nullopt);
    _user.setUser();
  }
  std::shared_ptr<platform::FakePushService> push;
};

TEST_F(NotificationsTest, DeviceIdGoesOutOncePerRunWhenTokenUserAndLinkAreThere) {
  load("ios");
  EXPECT_TRUE(push->started);
  EXPECT_EQ(push->appId, NotificationsModule::appId);
  push->deliverIds("player-1", "token-abc");
  EXPECT_EQ(Db.getSetting("notificationsPermanentlyDisabled"), "0");
  fake->connect();  // nobody logged in yet
  EXPECT_TRUE(fake->sentNamed("addDeviceID").empty());

  logIn();
  fake->connect();
  auto sent = fake->sentNamed("addDeviceID");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (platform::Value{{"_name", "addDeviceID"}, {"deviceID", "token-abc"}, {"gameThriveID", "player-1"}, {"deviceType", "ios"}}));
  fake->connect();
  EXPECT_EQ(fake->sentNamed("addDeviceID").size(), 1u);
}

TEST_F(NotificationsTest, TokenArrivingWhileConnectedIsSentAtOnce) {
  logIn();
  fake->connected = true;
  load("android");
  push->deliverIds("p2", "tok-android");
  auto sent = fake->sentNamed("addDeviceID");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["deviceType"], "android");
}

TEST_F(NotificationsTest, ShortOrMissingTokensAreNotSent) {
  logIn();
  load("android");
  push->deliverIds("p3", "x");  // one character
  fake->connect();
  fake->connect();
  EXPECT_TRUE(fake->sentNamed("addDeviceID").empty());
  EXPECT_FALSE(Notifications.sent());

  push->deliverIds("p3", "");
  EXPECT_EQ(Db.getSetting("notificationsPermanentlyDisabled"), "1");
  EXPECT_TRUE(fake->sentNamed("addDeviceID").empty());

  push->deliverIds("p3", "tok-later");  // tried again at the next chance
  EXPECT_EQ(fake->sentNamed("addDeviceID").size(), 1u);
}

TEST_F(NotificationsTest, PermissionStateAtLoad) {
  struct Case {
    const char* platform;
    std::optional<std::string> shown;
    bool debugPopup;
    bool enabled, autoRegister;
  } cases[] = {
      {"android", std::nullopt, false, true, true},
      {"ios", std::nullopt, false, false, false},
      {"ios", "1", false, true, false},
      {"ios", "1", true, false, false},
      {"desktop", "0", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + (c.debugPopup ? " rehearsing" : ""));
    startRun();
    push = std::make_shared<platform::FakePushService>();
    platform::setPushService(push);
    Db.connection().run("DELETE FROM settings WHERE name = 'systemNotificationPopUpShown'");
    if (c.shown) Db.setSetting("systemNotificationPopUpShown", *c.shown);
    _debug.clear();
    if (c.debugPopup) _debug.set("notificationsShowPopup");
    load(c.platform);
    EXPECT_EQ(Notifications.hasNotificationsEnabled, c.enabled);
    EXPECT_EQ(push->autoRegister, c.autoRegister);
  }
}

TEST_F(NotificationsTest, PermissionPopupYes) {
  load("ios");
  fake->existingScenes = {"scenes.scene_options"};
  Notifications.showPushPopUp();
  ASSERT_EQ(fake->popups.size(), 1u);
  EXPECT_EQ(fake->popups[0].title, "push_question_title");
  EXPECT_TRUE(fake->press("button_yes"));
  EXPECT_EQ(Db.getSetting("systemNotificationPopUpShown"), "1");
  EXPECT_EQ(push->registrations, 1);
  EXPECT_EQ(fake->removedOptionRows, std::vector<std::string>{"pushNotifications"});
  EXPECT_EQ(fake->analytics.back(), (std::vector<std::string>{"event", "User", "Notification enable popup", "Yes"}));

  fake->advance(499);
  Notifications.showPushPopUp();  // still asks within the 500 ms
  EXPECT_EQ(fake->popups.size(), 2u);
  fake->advance(1);
  EXPECT_TRUE(Notifications.hasNotificationsEnabled);
  Notifications.showPushPopUp();
  EXPECT_EQ(fake->popups.size(), 2u);
}

TEST_F(NotificationsTest, PermissionPopupNoAndAndroid) {
  load("ios");
  Notifications.showPushPopUp();
  EXPECT_TRUE(fake->press("button_no"));
  EXPECT_EQ(Db.getSetting("notificationUserDisabled"), "1");
  EXPECT_FALSE(Db.getSetting("systemNotificationPopUpShown").has_value());
  EXPECT_EQ(push->registrations, 0);
  ASSERT_EQ(fake->popups.size(), 2u);
  EXPECT_EQ(fake->popups[1].title, "push_disabled_title");
  EXPECT_EQ(fake->popups[1].buttons.at(0).label, "button_continue");
  fake->advance(1000);
  EXPECT_FALSE(Notifications.hasNotificationsEnabled);

  startRun();  // the next start of the app
  fake->popups.clear();
  load("android");
  Notifications.showPushPopUp();
  EXPECT_TRUE(fake->popups.empty());
}

TEST_F(NotificationsTest, TagsPurchasesAndClearingReachTheService) {
  load("android");
  Notifications.tag("version", 1.09);
  Notifications.tag("username", "Ivy");
  Notifications.addPurchaseToGameThrive(4.99);
  Notifications.clearNotifications();
  EXPECT_EQ(push->tags, (std::map<std::string, std::string>{{"username", "Ivy"}, {"version", "1.09"}}));
  EXPECT_EQ(push->purchases, std::vector<double>{4.99});
  EXPECT_EQ(push->clears, 1);
}

}  // namespace
}  // namespace vantor::test
