// Purchases against the real server: only a receipt the store signed, for
// the product and transaction it names, from the store's live environment,
// grants anything, and each transaction grants once.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/identity.h"
#include "platform/stores.h"
#include "server_fixture.h"

using namespace vantor::testing;
using platform::Value;

namespace {

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The "purchase" params as the app sends them for a store transaction.
Value purchaseParams(const std::string& identifier, const std::string& product, const std::string& environment = "production",
                     const std::string& keyFile = "store.key") {
  const std::string receipt = platform::receiptText({environment, identifier, product});
  return {{"state", "purchased"},
          {"productIdentifier", product},
          {"identifier", identifier},
          {"receipt", receipt},
          {"signature", platform::signIdentity(platform::kStoreIdentity, receipt, nowSeconds(),
                                               fileText(certDir() / keyFile))}};
}

Value ask(TestClient& c, const Value& request) {
  c.send(request);
  auto r = c.waitFor(request["_name"]);
  return r ? *r : Value();
}

Value buy(TestClient& c, const Value& params) { return ask(c, {{"_name", "purchase"}, {"params", params}}); }

long long credits(TestClient& c, const std::string& who) {
  return ask(c, {{"_name", "playerStats"}, {"player", who}})["credits"].get<long long>();
}

}  // namespace

TEST_F(ServerTest, OnlyStoreSignedLiveReceiptsGrant) {
  makeAccount("alice", "pa");
  auto alice = loggedIn("alice", "pa", "device-alice-01");
  const long long start = credits(*alice, "alice");
  const std::string product = "com.vantor.chips.1000";

  Value otherProduct = purchaseParams("t-2", product);
  otherProduct["productIdentifier"] = "com.vantor.chips.25000";  // the receipt says 1000
  Value otherTransaction = purchaseParams("t-3", product);
  otherTransaction["identifier"] = "t-4";
  Value unsignedReceipt = purchaseParams("t-5", product);
  unsignedReceipt.erase("signature");
  struct Case {
    const char* what;
    Value params;
  };
  const Case refused[] = {
      {"signed by another key", purchaseParams("t-1", product, "production", "gamenetwork.key")},
      {"a receipt for another product", otherProduct},
      {"a receipt for another transaction", otherTransaction},
      {"no signature", unsignedReceipt},
      {"a test receipt", purchaseParams("t-6", product, "test")},
  };
  for (const auto& c : refused) {
    Value r = buy(*alice, c.params);
    EXPECT_EQ(r["result"], 0) << c.what;
  }
  EXPECT_EQ(credits(*alice, "alice"), start);

  Value r = buy(*alice, purchaseParams("t-7", product));
  EXPECT_EQ(r["result"], 1);
  EXPECT_EQ(r["amount"], 1000);
  EXPECT_EQ(credits(*alice, "alice"), start + 1000);
}

// A device that lost the confirmation sends the same transaction again (also
// on a new connection): it hears the same answer and nothing more is granted.
// Someone else's copy of the receipt is refused.
TEST_F(ServerTest, ARepeatedTransactionGrantsOnce) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  const Value params = purchaseParams("t-100", "com.vantor.chips.5000");
  long long start = 0;
  {
    auto alice = loggedIn("alice", "pa", "device-alice-01");
    start = credits(*alice, "alice");
    Value first = buy(*alice, params);
    ASSERT_EQ(first["result"], 1);
    EXPECT_EQ(first["amount"], 5000);
    alice->close();
  }
  auto alice = loggedIn("alice", "pa", "device-alice-01");
  Value again = buy(*alice, params);
  EXPECT_EQ(again["result"], 1);
  EXPECT_EQ(again["amount"], 5000);
  auto bob = loggedIn("bob", "pb", "device-bob-0001");
  const long long bobStart = credits(*bob, "bob");
  EXPECT_EQ(buy(*bob, params)["result"], 0);
  EXPECT_EQ(credits(*alice, "alice"), start + 5000);
  EXPECT_EQ(credits(*bob, "bob"), bobStart);
}
