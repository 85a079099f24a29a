#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/IAP.h"
#include "platform/stores.h"

namespace vantor::test {
namespace {

using platform::Value;

struct Outcome {
  bool ok;
  std::string state;
  long long amount;
};

class IAPTest : public AccountFixture {
 protected:
  std::shared_ptr<platform::FakeStore> store;
  std::vector<Outcome> outcomes;

  void SetUp() override {
    AccountFixture::SetUp();
    makeStore("apple");
    loadIAP();
  }
  void makeStore(const std::string& target) {
    store = std::make_shared<platform::FakeStore>(target);
    store->products = Value::array({{{"productIdentifier", "app.chips.1000"}, {"title", "$1000"}, {"price", 0.99}}});
  }
  void loadIAP() {
    IAP.load(store);
    IAP.setProductLists({{"products", {{"chips", {{"app.chips.1000", {{"order", 1}}}}}}}});
    IAP.setProductTypes("chips");
  }
  // Buys the one product through the pre-check and the store's answer.
  void buy() {
    IAP.purchace("app.chips.1000", [this](bool ok, const std::string& s, long long a) { outcomes.push_back({ok, s, a}); });
    ASSERT_EQ(fake->sentNamed("connectionTest").size(), 1u);
    fake->reply({{"_name", "connectionTest"}});
    ASSERT_EQ(store->purchaseRequests.size(), 1u);
    store->answers.deliver();
  }
};

TEST_F(IAPTest, ShownListKeepsServerOrderAndHidesInactive) {
  IAP.setProductLists({{"products",
                        {{"chips",
                          {{"a", {{"order", 2}}},
                           {"b", {{"order", 1}}},
                           {"c", Value::object()},
                           {"d", {{"order", 1}}},
                           {"e", {{"order", 3}, {"inactive", 1}}},
                           {"f", {{"disabled", "1"}, {"labelText", "Best value!"}}}}}}}});
  IAP.setProductTypes("chips");
  Value fromStore = Value::array();
  for (const char* id : {"c", "a", "d", "e", "b", "f", "x"})
    fromStore.push_back({{"productIdentifier", id}, {"title", std::string(id) + " (Vantor) "}});
  Value shown = IAP.filterProducts(fromStore);
  std::vector<std::string> ids;
  for (const auto& p : shown) ids.push_back(p["productIdentifier"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "a", "c", "f"}));
  EXPECT_EQ(shown[4]["title"], "f");
  EXPECT_EQ(shown[4]["disabled"], true);
  EXPECT_EQ(shown[4]["extraText"], "Best value!");
  EXPECT_EQ(shown[0]["disabled"], false);
}

TEST_F(IAPTest, OnlyTheLatestOpenProductRequestIsAnswered) {
  std::vector<int> answered;
  IAP.loadProducts([&](const Value&) { answered.push_back(1); });
  IAP.loadProducts([&](const Value& shown) {
    answered.push_back(2);
    EXPECT_EQ(shown.size(), 1u);
  });
  store->answers.deliver();
  EXPECT_EQ(answered, (std::vector<int>{2}));
  // The scene closed before the store answered.
  IAP.loadProducts([&](const Value&) { answered.push_back(3); });
  IAP.cancelProducts();
  store->answers.deliver();
  EXPECT_EQ(answered, (std::vector<int>{2}));
}

// The store transaction ends (finished, and consumed on a consuming store)
// only once the server has confirmed the purchase.
TEST_F(IAPTest, TransactionEndsOnlyAfterTheServerConfirms) {
  for (const std::string target : {"apple", "google"}) {
    SCOPED_TRACE(target);
    makeStore(target);
    fake = std::make_shared<FakeServices>();
    startRun();
    loadIAP();
    outcomes.clear();
    fake->sent.clear();
    fake->connect();
    IAP.loadProducts([](const Value&) {});  // the shop shows the prices first
    store->answers.deliver();
    buy();
    auto sent = fake->sentNamed("purchase");
    ASSERT_EQ(sent.size(), 1u);
    const Value& params = sent[0]["params"];
    EXPECT_EQ(params["productIdentifier"], "app.chips.1000");
    EXPECT_FALSE(params.value("receipt", "").empty());
    EXPECT_EQ(params["price"], 0.99);
    EXPECT_TRUE(store->finished.empty());
    EXPECT_TRUE(store->consumed.empty());
    EXPECT_EQ(IAP.pendingIdentifiers().size(), 1u);
    fake->reply({{"_name", "purchase"}, {"result", 1}, {"amount", 1000}});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].amount, 1000);
    EXPECT_EQ(store->finished.size(), 1u);
    EXPECT_EQ(store->consumed.size(), target == "google" ? 1u : 0u);
    EXPECT_TRUE(IAP.pendingIdentifiers().empty());
  }
}

// The answer was lost with the link: the same transaction goes again on
// the next connection and stays open until confirmed.
TEST_F(IAPTest, UnconfirmedPurchaseIsSentAgainOnConnect) {
  fake->connect();
  buy();
  const Value first = fake->sentNamed("purchase").at(0);
  fake->connected = false;
  fake->dispatchEvent({{"name", "disconnected"}});
  fake->connect();
  auto sent = fake->sentNamed("purchase");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], first);
  EXPECT_TRUE(store->finished.empty());
  fake->reply({{"_name", "purchase"}, {"result", 1}, {"amount", 1000}});
  EXPECT_EQ(store->finished.size(), 1u);
}

// Bought offline: the purchase goes once the link is up, and only once.
TEST_F(IAPTest, PurchaseBoughtOfflineGoesOnceOnConnect) {
  buy();
  EXPECT_TRUE(fake->sentNamed("purchase").empty());
  fake->connect();
  ASSERT_EQ(fake->sentNamed("purchase").size(), 1u);
  fake->reply({{"_name", "purchase"}, {"result", 1}, {"amount", 1000}});
  EXPECT_EQ(store->finished.size(), 1u);
  EXPECT_TRUE(IAP.pendingIdentifiers().empty());
}

// Bought offline, then the app closed: the next start sends it on connecting.
TEST_F(IAPTest, PendingPurchaseSurvivesARestart) {
  buy();
  EXPECT_TRUE(fake->sentNamed("purchase").empty());
  const auto pending = IAP.pendingIdentifiers();
  ASSERT_EQ(pending.size(), 1u);
  fake = std::make_shared<FakeServices>();
  startRun();
  loadIAP();
  EXPECT_EQ(IAP.pendingIdentifiers(), pending);
  fake->connect();
  auto sent = fake->sentNamed("purchase");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["identifier"], pending[0]);
  fake->reply({{"_name", "purchase"}, {"result", 1}, {"amount", 1000}});
  ASSERT_EQ(store->finished.size(), 1u);
  EXPECT_EQ(store->finished[0]["identifier"], pending[0]);
  EXPECT_TRUE(IAP.pendingIdentifiers().empty());
}

TEST_F(IAPTest, StoreOutcomesReachTheCallback) {
  struct Case {
    std::string state, error, expected;
    bool popup;
  } cases[] = {
      {"cancelled", "", "cancelled", false},
      {"failed", "User canceled the dialog", "cancelled", false},
      {"failed", "", "failed", true},
      {"failed", "Network down", "failed", true},
  };
  fake->connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state + " " + c.error);
    store->purchaseState = c.state;
    store->purchaseError = c.error;
    store->purchaseRequests.clear();
    fake->sent.clear();
    outcomes.clear();
    const auto popups = fake->popups.size();
    buy();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].state, c.expected);
    EXPECT_EQ(fake->popups.size() > popups, c.popup);
    EXPECT_TRUE(IAP.pendingIdentifiers().empty());
  }
}

}  // namespace
}  // namespace vantor::test
