#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/AppContext.h"
#include "modules/Bank.h"
#include "modules/vantorStatus.h"
#include "platform/console.h"
#include "platform/debug.h"
#include "platform/runtime.h"

namespace vantor::test {
namespace {

// Without an installed stand-in, app-wide events and timers are the
// platform's own: the bank hears a dispatched "creditsEvent", and a
// one-shot timer runs on the loop's manual clock.
class DefaultServicesTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    installAccountServices(nullptr);
    resetPopupQueue();
    platform::resetRuntime();
  }
};

TEST_F(DefaultServicesTest, EventsAndTimersRunOnThePlatform) {
  Bank.load();
  std::vector<platform::Value> announced;
  platform::addEventListener("bank_balance_updated_event", [&](platform::Event& e) { announced.push_back(e.data); });
  platform::dispatchEvent({{"name", "creditsEvent"}, {"credits", 900}});
  EXPECT_EQ(Bank.getBalance(), 900);
  EXPECT_EQ(announced.size(), 1u);

  int ran = 0;
  accountServices().runLater(600, [&] { ++ran; });
  platform::runtime().advance(599);
  EXPECT_EQ(ran, 0);
  platform::runtime().advance(1);
  EXPECT_EQ(ran, 1);
  EXPECT_DOUBLE_EQ(accountServices().elapsedMs(), 600);
}

// The listeners the bank and the premium status add through the services'
// default end with their context: the next context's modules (built in the
// same place) hear nothing of an event until they load themselves.
TEST_F(DefaultServicesTest, AFreshContextDropsTheAccountModulesListeners) {
  Bank.load();
  vantorStatus.load();
  installAccountServices(nullptr);
  freshAppContext();
  Time.setServerTime(1700000000);
  platform::dispatchEvent({{"name", "creditsEvent"}, {"credits", 900}});
  platform::dispatchEvent({{"name", "proEvent"}, {"pro", 1}});
  EXPECT_EQ(Bank.getBalance(), 0);
  EXPECT_FALSE(vantorStatus.isActive());
  EXPECT_EQ(vantorStatus.expiry(), 0);
  // Loaded again, they hear the next one.
  Bank.load();
  platform::dispatchEvent({{"name", "creditsEvent"}, {"credits", 700}});
  EXPECT_EQ(Bank.getBalance(), 700);
}

// A do-nothing default says once, in a development build, that it ran.
TEST_F(DefaultServicesTest, DoNothingDefaultsSayOnceThatTheyRan) {
  platform::debug::resetNotes();
  platform::console().setCapturing(true);
  platform::console().clearCaptured();
  popupQueue().show(PopupOptions{});
  popupQueue().show(PopupOptions{});
  accountServices().rateApp();
  const auto lines = platform::console().captured();
  platform::console().setCapturing(false);
  platform::console().clearCaptured();
  if (platform::debug::isLiveBuild()) {
    EXPECT_TRUE(lines.empty());
    return;
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("pop.show"), std::string::npos);
  EXPECT_NE(lines[1].find("accountServices.rateApp"), std::string::npos);
}

}  // namespace
}  // namespace vantor::test
