/*
 * Follows credit claims out to the server and their answers back in. Outgoing claims are read from
 * the fake's sent list, and its connected state decides whether they leave at once or wait. A
 * granted answer leads to a popup, an analytics entry, a setting in the real store and a delayed
 * sound, so the tests advance the fake's clock by hand. The bonus record and two stored settings
 * decide whether a referred-by claim is made.
 */
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/CreditEvents.h"

namespace vantor::test {
namespace {

class CreditEventsTest : public AccountFixture {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
  }
};

TEST_F(CreditEventsTest, ClaimsWaitForTheLink) {
  std::vector<platform::Value> replies;
  // Without a claim id the credit type itself is sent as the id, as the first message below shows.
  CreditEvents.sendCreditRequest("twitter");
  CreditEvents.sendCreditRequest("referredBy", std::string("Zed"), [&](const platform::Value& r) { replies.push_back(r); });
  EXPECT_TRUE(fake->sent.empty());
  fake->connect();
  ASSERT_EQ(fake->sent.size(), 2u);
  EXPECT_EQ(fake->sent[0].message, (platform::Value{{"_name", "creditEvent"}, {"creditType", "twitter"}, {"claimID", "twitter"}}));
  EXPECT_EQ(fake->sent[1].message["claimID"], "Zed");
  // Only the second claim passed a callback, so one reply leaves one entry.
  fake->reply({{"_name", "creditEvent"}, {"result", 1}});
  EXPECT_EQ(replies.size(), 1u);
  // While connected a claim goes out at once.
  CreditEvents.sendCreditRequest("fbLike");
  EXPECT_EQ(fake->sent.size(), 3u);
}

TEST_F(CreditEventsTest, GrantedBonusShowsItsPopupMarksTheSettingAndRings) {
  // The popup depends on the credit type: the two referral types have their own texts, while
  // "twitter" and "rate_109" share the general one. The claim id is shown in capitals, "bob7" as
  // "BOB7", and a message without "pro" leaves the last argument empty, as in "300|".
  struct Case {
    platform::Value message;
    std::string title, text;
  } cases[] = {
      {{{"creditType", "twitter"}, {"credits", 250}}, "bank_creditEvent_bonus_title", "bank_creditEvent_bonus_msg|$250"},
      {{{"creditType", "rate_109"}, {"credits", 100}}, "bank_creditEvent_bonus_title", "bank_creditEvent_bonus_msg|$100"},
      {{{"creditType", "referrals"}, {"claimID", "bob7"}, {"credits", 500}, {"pro", 7}},
       "referral_popup_claimed_title", "referral_popup_confirm_msg|BOB7|500|7"},
      {{{"creditType", "referredBy"}, {"claimID", "amy"}, {"credits", 300}},
       "referralBy_popup_claimed_title", "referralBy_popup_confirm_msg|300|"},
  };
  // Taken by value, because the loop completes the message with its name and result.
  for (auto c : cases) {
    std::string type = c.message["creditType"];
    SCOPED_TRACE(type);
    c.message["_name"] = "creditEvent";
    c.message["result"] = 1;
    // The fake keeps its sounds from case to case, so only the growth is compared.
    size_t sounds = fake->sounds.size();
    CreditEvents.incomingCreditEvent(c.message);
    ASSERT_FALSE(fake->popups.empty());
    EXPECT_EQ(fake->popups.back().title, c.title);
    EXPECT_EQ(fake->popups.back().text, c.text);
    EXPECT_EQ(fake->popups.back().buttons.at(0).label, "button_continue");
    EXPECT_EQ(fake->analytics.back(), (std::vector<std::string>{"event", "Credit event", "Bonus release", type}));
    EXPECT_EQ(Db.getSetting(type), "1");
    // The sound is due 600 ms after the answer: silent at 599, played one step later.
    fake->advance(599);
    EXPECT_EQ(fake->sounds.size(), sounds);
    fake->advance(1);
    ASSERT_EQ(fake->sounds.size(), sounds + 1);
    EXPECT_EQ(fake->sounds.back(), (std::pair<std::string, std::string>{"menu", "cash"}));
  }
}

TEST_F(CreditEventsTest, RefusedClaimShowsAndStoresNothing) {
  // A refusal may come with an error code or without one; neither may leave a popup or a setting
  // behind.
  for (const platform::Value& m : {platform::Value{{"creditType", "twitter"}, {"result", 0}, {"error", 1}},
                                   platform::Value{{"creditType", "twitter"}, {"result", 0}}}) {
    CreditEvents.incomingCreditEvent(m);
  }
  EXPECT_TRUE(fake->popups.empty());
  EXPECT_FALSE(Db.getSetting("twitter").has_value());
  // Well past the 600 ms delay of the sound, so one that had been scheduled would have played by
  // now.
  fake->advance(1000);
  EXPECT_TRUE(fake->sounds.empty());
  EXPECT_EQ(fake->consoleLines.size(), 1u);  // only the one claimed before
}

TEST_F(CreditEventsTest, BonusRecordQueries) {
  // With no record set yet, the counts read as 0 and the second bonus value as null.
  EXPECT_EQ(CreditEvents.referralsUsed(), (std::pair<long long, long long>{0, 0}));
  EXPECT_EQ(CreditEvents.getReferralBonusAmount().first, 0);
  EXPECT_TRUE(CreditEvents.getReferralBonusAmount().second.is_null());
  EXPECT_FALSE(CreditEvents.hasBeenReferred());

  // "used" is left out of the referrals here and must read as 0, giving 0 of 10. A referred-by
  // "used" of 0 means not referred.
  CreditEvents.setBonuses({{"referrals", {{"max", 10}, {"credits", 500}}}, {"referredBy", {{"used", 0}}}});
  EXPECT_EQ(CreditEvents.referralsUsed(), (std::pair<long long, long long>{0, 10}));
  EXPECT_EQ(CreditEvents.getReferralBonusAmount().first, 500);
  EXPECT_FALSE(CreditEvents.hasBeenReferred());

  // A granted referred-by bonus marks the record at once.
  CreditEvents.incomingCreditEvent({{"creditType", "referredBy"}, {"result", 1}, {"credits", 300}, {"pro", 3}});
  EXPECT_TRUE(CreditEvents.hasBeenReferred());
  CreditEvents.setBonuses({{"referrals", {{"used", 4}, {"max", 10}, {"credits", 500}, {"pro", 7}}}, {"referredBy", {{"used", 1}}}});
  EXPECT_EQ(CreditEvents.referralsUsed(), (std::pair<long long, long long>{4, 10}));
  EXPECT_EQ(CreditEvents.getReferralBonusAmount().second, 7);
  EXPECT_TRUE(CreditEvents.hasBeenReferred());
}

TEST_F(CreditEventsTest, ReferredByClaimNeedsAReferrerAFinishedTourneyAndNoEarlierBonus) {
  // A claim needs a referrer's name, a tourney count that reads as a number above 0, and a record
  // without an earlier referred-by bonus. Each refused case breaks just one of these.
  struct Case {
    const char* what;
    std::optional<std::string> referrer, tourneyCount;
    bool referred, claims;
  } cases[] = {
      {"all there", "Zed", "2", false, true},
      {"no tourney yet", "Zed", "0", false, false},
      {"count not a number", "Zed", "two", false, false},
      {"no count", "Zed", std::nullopt, false, false},
      {"no referrer", std::nullopt, "3", false, false},
      {"already referred", "Zed", "3", true, false},
  };
  // While connected a claim is sent at once, so an empty sent list means that none was made, not
  // that one is waiting for the link.
  fake->connected = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake->sent.clear();
    // Settings stay in the store between cases; without this the "no referrer" case would still
    // find "Zed".
    Db.connection().run("DELETE FROM settings WHERE name IN ('referredByName', 'tourneyCount')");
    if (c.referrer) Db.setSetting("referredByName", *c.referrer);
    if (c.tourneyCount) Db.setSetting("tourneyCount", *c.tourneyCount);
    CreditEvents.setBonuses({{"referredBy", {{"used", c.referred ? 1 : 0}}}});
    CreditEvents.sendReferredByCreditClaim();
    // The analytics entry is written in the refused cases too, so it does not prove a claim.
    EXPECT_EQ(fake->analytics.back(), (std::vector<std::string>{"event", "Credit event", "Setting Referred By", ""}));
    // The claim leaves after 3000 ms. The refused cases wait just as long, so a late claim would
    // be noticed.
    fake->advance(2999);
    EXPECT_TRUE(fake->sent.empty());
    fake->advance(1);
    if (c.claims) {
      ASSERT_EQ(fake->sent.size(), 1u);
      EXPECT_EQ(fake->sent[0].message, (platform::Value{{"_name", "creditEvent"}, {"creditType", "referredBy"}, {"claimID", "Zed"}}));
    } else {
      EXPECT_TRUE(fake->sent.empty());
    }
  }
}

}  // namespace
}  // namespace vantor::test
