#include "platform/stores.h"

#include <chrono>

#include "platform/identity.h"
#include "platform/random.h"

namespace platform {

void FakeStore::reportTransaction(const Value& transaction) {
  Value t = transaction;
  answers.post([this, t] {
    if (listener_) listener_(t);
  });
}

void FakeStore::loadProducts(const std::vector<std::string>& ids, ProductsAnswer answer) {
  Value found = Value::array();
  std::vector<std::string> invalid;
  for (const auto& id : ids) {
    bool known = false;
    for (const auto& p : products)
      if (getString(p, "productIdentifier") == id) {
        found.push_back(p);
        known = true;
        break;
      }
    if (!known) invalid.push_back(id);
  }
  answers.post([answer, found, invalid] {
    if (answer) answer(found, invalid);
  });
}

void FakeStore::purchase(const std::string& productId) {
  purchaseRequests.push_back(productId);
  // Identifiers stay unique across runs, as a store's do.
  const std::string id = "transaction-" + entropyHex(8);
  Value t = {{"state", purchaseState}, {"productIdentifier", productId}, {"identifier", id}};
  if (purchaseState == "purchased") {
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string receipt = receiptText({environment, id, productId});
    t["receipt"] = receipt;
    if (!signingKey.empty()) t["signature"] = signIdentity(kStoreIdentity, receipt, now, signingKey);
    t["date"] = std::to_string(now);
  }
  if (purchaseState == "failed") t["errorString"] = purchaseError;
  reportTransaction(t);
}

void FakeStore::restore() {
  ++restoreRequests;
  for (const auto& o : owned) {
    Value t = o;
    t["state"] = "restored";
    reportTransaction(t);
  }
}

void FakeStore::consume(const Value& what) {
  consumed.push_back(what);
  if (what.is_array())
    for (const auto& id : what) reportTransaction({{"state", "consumed"}, {"identifier", id}});
}

namespace {
std::shared_ptr<Store>& storeSlot() {
  static std::shared_ptr<Store> s;
  return s;
}
}  // namespace

std::shared_ptr<Store> platformStore() { return storeSlot(); }
void setPlatformStore(std::shared_ptr<Store> store) { storeSlot() = std::move(store); }

}  // namespace platform
