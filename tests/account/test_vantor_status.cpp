#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/Time.h"
#include "modules/vantorStatus.h"
#include "platform/runtime.h"
#include "platform/touch.h"

namespace vantor::test {
namespace {

using State = vantorStatusModule::IconState;
constexpr long long kNow = 1800000000;
constexpr long long kDay = 86400;

class VantorStatusTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    vantorStatus.load();
    fake->server = kNow;
  }
  void pro(const platform::Value& value) { fake->dispatchEvent({{"name", "proEvent"}, {"time", kNow}, {"pro", value}}); }
};

TEST_F(VantorStatusTest, EventsSetStatusSettingAndIconState) {
  struct Case {
    const char* what;
    platform::Value pro;
    bool active, lifetime;
    std::string setting;
    State state;
  } cases[] = {
      {"lifetime", 1, true, true, "1", State::active},
      {"none", 0, false, false, "0", State::inActive},
      {"ended", kNow - 1, false, false, "0", State::inActive},
      {"ends now", kNow, false, false, "0", State::inActive},
      {"five days left", kNow + 5 * kDay, true, false, std::to_string(kNow + 5 * kDay), State::expiring},
      {"a second more", kNow + 5 * kDay + 1, true, false, std::to_string(kNow + 5 * kDay + 1), State::active},
      {"absent", nullptr, false, false, "0", State::inActive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pro(c.pro);
    EXPECT_EQ(vantorStatus.isActive(), c.active);
    EXPECT_EQ(vantorStatus.isLifeTime(), c.lifetime);
    EXPECT_EQ(Db.getSetting("vantorStatus"), c.setting);
    EXPECT_EQ(vantorStatus.iconState(), c.state);
  }
}

TEST_F(VantorStatusTest, AnEndDuringTheRunTakesEffectAtOnce) {
  pro(kNow + 3600);
  EXPECT_TRUE(vantorStatus.isActive());
  EXPECT_EQ(vantorStatus.iconState(), State::expiring);
  fake->server = kNow + 3600;
  EXPECT_FALSE(vantorStatus.isActive());
  EXPECT_EQ(vantorStatus.iconState(), State::inActive);
  // A lifetime status never runs out.
  pro(1);
  fake->server = kNow + 1000 * kDay;
  EXPECT_TRUE(vantorStatus.isActive());
}

// The app's own reading of the server clock (the real `Time`) on a device
// clock that stands still: however often the status is asked, the clock
// does not run ahead of the server.
struct RealClockServices : FakeServices {
  std::optional<long long> serverTime() override { return AccountServices::serverTime(); }
};

TEST_F(VantorStatusTest, AskingOftenOnTheRealClockDoesNotRunTheStatusOut) {
  fake = std::make_shared<RealClockServices>();
  startRun();
  vantorStatus.load();
  Time.setDeviceClock([] { return 1700000000.0; });
  Time.setServerTime(static_cast<double>(kNow));
  struct Case {
    const char* what;
    long long left;
    State state;
  } cases[] = {{"five days and a second", 5 * kDay + 1, State::active}, {"two minutes", 120, State::expiring}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pro(kNow + c.left);
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(vantorStatus.isActive()) << "call " << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(vantorStatus.iconState(), c.state);
    vantorStatus.showStatusPopup();
    EXPECT_EQ(fake->popups.back().subTitle, vantorStatusModule::timeLeftText(c.left) + " left");
  }
}

TEST_F(VantorStatusTest, EventBeforeTheServerTimeIsIgnored) {
  fake->server.reset();
  pro(kNow + 10 * kDay);
  EXPECT_FALSE(vantorStatus.isActive());
  EXPECT_EQ(fake->consoleLines.back(), "Not setting Vantorly status expiration time, no server time");
  EXPECT_FALSE(Db.getSetting("vantorStatus").has_value());

  fake->server = kNow;
  pro(kNow + 10 * kDay);
  EXPECT_TRUE(vantorStatus.isActive());
  pro(kNow - 10);  // a later past value switches it off
  EXPECT_FALSE(vantorStatus.isActive());
}

TEST_F(VantorStatusTest, DebugSwitchReplacesTheServersValue) {
  _debug.set("proExpires", kNow + 2 * kDay);
  pro(0);
  EXPECT_TRUE(vantorStatus.isActive());
  EXPECT_EQ(vantorStatus.expiry(), kNow + 2 * kDay);
}

TEST_F(VantorStatusTest, TimeLeftText) {
  struct Case {
    long long seconds;
    std::string text;
  } cases[] = {
      {36 * 3600, "1.5 days"}, {2 * kDay, "2 days"},      {24 * 3600, "24 hours"},
      {100 * 60, "1.7 hours"}, {94 * 60, "94 minutes"},   {95 * 60, "1.6 hours"},
      {40 * 60 + 29, "40 minutes"}, {23 * 3600 + 42 * 60, "23.7 hours"},
  };
  for (const auto& c : cases) EXPECT_EQ(vantorStatusModule::timeLeftText(c.seconds), c.text) << c.seconds;
}

TEST_F(VantorStatusTest, StatusPopupByState) {
  pro(1);
  vantorStatus.showStatusPopup();
  {
    const auto& p = fake->popups.back();
    EXPECT_EQ(p.title, "Vantorly status");
    EXPECT_EQ(p.subTitle, "Vantor lifetime status");
    EXPECT_EQ(p.text, "Thank you for your LIFETIME support!");
    ASSERT_EQ(p.buttons.size(), 1u);
    EXPECT_EQ(p.buttons[0].label, "button_close");
  }

  pro(kNow + 36 * 3600);
  vantorStatus.showStatusPopup();
  {
    const auto& p = fake->popups.back();
    EXPECT_EQ(p.subTitle, "1.5 days left");
    EXPECT_EQ(p.text, "Thank you for your support!");
    ASSERT_EQ(p.buttons.size(), 2u);
  }
  EXPECT_TRUE(fake->press("Add time"));
  EXPECT_EQ(fake->sceneChanges.back().first, "scenes.scene_shopPro");

  pro(0);
  vantorStatus.showStatusPopup();
  {
    const auto& p = fake->popups.back();
    EXPECT_FALSE(p.subTitle.has_value());
    EXPECT_EQ(p.text, "main_button_vantorlyAd|150|50");
  }
  EXPECT_TRUE(fake->press("shop_button_getVantorly"));
  EXPECT_EQ(fake->sceneChanges.back().first, "scenes.scene_shop");
  EXPECT_TRUE(fake->press("button_close"));
  EXPECT_EQ(fake->sceneChanges.size(), 2u);
}

TEST_F(VantorStatusTest, IconColoursFollowTheStatus) {
  platform::resetRuntime();
  EXPECT_FALSE(vantorStatus.setIconColor());
  pro(kNow + 10 * kDay);  // before the lobby made its icon: no error

  platform::Group* group = vantorStatus.getIcon();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->numChildren(), 3);
  EXPECT_TRUE(vantorStatus.setIconColor());
  const platform::Color grey{0.5f, 0.5f, 0.5f, 1};
  struct Case {
    platform::Value pro;
    platform::Color bg;
    double bgAlpha;
    platform::Color fg;
    double fgAlpha;
  } cases[] = {
      {0, fake->cssColor("red"), 1, fake->cssColor("white"), 1},
      {kNow + 10 * kDay, grey, 0.6, fake->cssColor("white"), 0.7},
      {kNow + 2 * kDay, grey, 0.6, fake->cssColor("yellow"), 1},
      {1, grey, 0.6, fake->cssColor("white"), 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pro.dump());
    pro(c.pro);  // each event colours the icon
    EXPECT_EQ(vantorStatus.iconBg->fill.color, c.bg);
    EXPECT_DOUBLE_EQ(vantorStatus.iconBg->alpha, c.bgAlpha);
    EXPECT_EQ(vantorStatus.icon->fill.color, c.fg);
    EXPECT_DOUBLE_EQ(vantorStatus.icon->alpha, c.fgAlpha);
  }
  group->removeSelf();
  EXPECT_FALSE(vantorStatus.setIconColor());
}

TEST_F(VantorStatusTest, IconOpensThePopupOnATouchThatEndsOnIt) {
  platform::resetRuntime();
  platform::Group* group = vantorStatus.getIcon();
  group->x = 100;
  group->y = 200;
  platform::touch::drag(110, 210, 300, 400);  // ends outside the area
  EXPECT_TRUE(fake->popups.empty());
  EXPECT_EQ(platform::touch::focus(), nullptr);
  EXPECT_TRUE(platform::touch::tap(155, 245));
  ASSERT_EQ(fake->popups.size(), 1u);
  EXPECT_EQ(fake->popups[0].title, "Vantorly status");
}

}  // namespace
}  // namespace vantor::test
