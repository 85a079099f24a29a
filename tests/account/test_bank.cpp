/*
 * Feeds the bank server events and direct calls, then checks what it hands to the recording fake.
 * The bank is loaded after the fake is installed, so its listeners sit on the fake that dispatches
 * the events. A new balance shows as the stored number, as a level event and an update event, and
 * on the lobby bar if the main scene exists.
 */
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/Bank.h"

namespace vantor::test {
namespace {

// The bankroll levels are the prepared database's: minimums 1, 500, 2500,
// 10000 and 50000 chips for levels 1 to 5.
class BankTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    Bank.load();
  }
  // Works on a copy, since the argument is const, and adds the name that the bank listens for.
  void credits(const platform::Value& e) {
    platform::Value ev = e;
    ev["name"] = "creditsEvent";
    fake->dispatchEvent(ev);
  }
};

TEST_F(BankTest, CreditsEventReplacesTheBalanceAndAnnouncesIt) {
  fake->existingScenes = {"scenes.scene_main"};
  credits({{"credits", 2500}, {"cost", 100}, {"profit", -100}, {"time", 5}});
  EXPECT_EQ(Bank.getBalance(), 2500);
  ASSERT_EQ(fake->bankrollBar, std::vector<long long>{2500});
  auto levels = fake->eventsNamed("event_achievement_level");
  ASSERT_EQ(levels.size(), 1u);
  // 2500 is exactly the minimum of level 3, so a minimum belongs to its own level.
  EXPECT_EQ(levels[0]["level"], 3);
  EXPECT_EQ(fake->eventsNamed("bank_balance_updated_event").size(), 1u);

  // Local changes in between are replaced by the server's next value, and
  // the same value is announced again.
  Bank.earn(500);
  credits({{"credits", 2500}});
  EXPECT_EQ(Bank.getBalance(), 2500);
  EXPECT_EQ(fake->bankrollBar, (std::vector<long long>{2500, 3000, 2500}));

  // Without credits the balance becomes 0, still announced.
  credits({{"time", 9}});
  EXPECT_EQ(Bank.getBalance(), 0);
  EXPECT_EQ(fake->bankrollBar.back(), 0);
  EXPECT_EQ(fake->eventsNamed("event_achievement_level").back()["level"], 0);
}

TEST_F(BankTest, SpendOnlyWhatTheBalanceCovers) {
  struct Case {
    long long balance, amount;
    bool spent;
    long long after;
  } cases[] = {
      {1000, 1000, true, 0},  {1000, 999, true, 1},    {1000, 1001, false, 1000},
      {0, 0, true, 0},        {-50, 0, false, -50},    {-50, 1, false, -50},
  };
  // The balance must be at least the amount: 0 covers 0, but -50 does not cover even 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " - " + std::to_string(c.amount));
    credits({{"credits", c.balance}});
    // Counted after the balance is set, so only the spend's own announcements are in the
    // difference. A spend that succeeds adds two, even for an amount of 0.
    size_t eventsBefore = fake->events.size();
    EXPECT_EQ(Bank.canAfford(c.amount), c.spent);
    EXPECT_EQ(Bank.spend(c.amount), c.spent);
    EXPECT_EQ(Bank.getBalance(), c.after);
    // A refused spend announces nothing.
    EXPECT_EQ(fake->events.size() - eventsBefore, c.spent ? 2u : 0u);
  }
}

TEST_F(BankTest, EarnWithoutTheLobbyDispatchesButWritesNoBar) {
  // No scene is listed as existing, so the bar stays unwritten. 1500 lies between 500 and 2500,
  // which gives level 2.
  Bank.earn(1500);
  EXPECT_EQ(Bank.getBalance(), 1500);
  EXPECT_TRUE(fake->bankrollBar.empty());
  EXPECT_EQ(fake->eventsNamed("event_achievement_level").back()["level"], 2);
  EXPECT_EQ(fake->eventsNamed("bank_balance_updated_event").size(), 1u);
}

TEST_F(BankTest, NegativeBalanceAffordsNothingAndAnnouncesLevelZero) {
  fake->existingScenes = {"scenes.scene_main"};
  credits({{"credits", -300}});
  EXPECT_EQ(Bank.getBalance(), -300);
  EXPECT_FALSE(Bank.canAfford(1));
  EXPECT_EQ(fake->bankrollBar.back(), -300);
  EXPECT_EQ(fake->eventsNamed("event_achievement_level").back()["level"], 0);
}

TEST_F(BankTest, EachBonusEventShowsOnePopupAndLeavesTheBalance) {
  // A bonus added locally would show up here as 750 or 900 instead of 700.
  credits({{"credits", 700}});
  fake->dispatchEvent({{"name", "bonusEvent"}, {"credits", 50}, {"time", 1}});
  fake->dispatchEvent({{"name", "bonusEvent"}, {"credits", 150}, {"time", 2}});
  ASSERT_EQ(fake->popups.size(), 2u);
  EXPECT_EQ(fake->popups[0].title, "bank_bonus_popup_title");
  EXPECT_EQ(fake->popups[0].text, "bank_bonus_popup_msg|$50");
  EXPECT_EQ(fake->popups[1].text, "bank_bonus_popup_msg|$150");
  ASSERT_EQ(fake->popups[1].buttons.size(), 1u);
  EXPECT_EQ(fake->popups[1].buttons[0].label, "button_continue");
  EXPECT_FALSE(fake->popups[1].buttons[0].func);
  EXPECT_EQ(Bank.getBalance(), 700);
}

}  // namespace
}  // namespace vantor::test
