#pragma once
// The phone stores for in-app purchases. Products and transactions are
// records as the stores give them: a product has `productIdentifier`,
// `title`, `description`, `localizedPrice` and `price`; a transaction has
// `state` ("purchased", "restored", "consumed", "cancelled", "failed"),
// `productIdentifier`, `identifier`, `signature`, `receipt`, `date`,
// `originalReceipt`, `originalIdentifier`, `originalDate`, `errorType` and
// `errorString`, each only when known.
//
// A purchase's `receipt` names the store's environment ("production", or
// "test" for a sandbox), the transaction identifier and the product id; the
// store signs it (its `signature`, made as platform/identity.h makes
// assertions, network kStoreIdentity) with a key the app never holds, so
// the game server, which holds the public half, grants only what the store
// sold.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deferred.h"
#include "platform/identity.h"
#include "platform/value.h"

namespace platform {

class Store {
 public:
  using TransactionListener = std::function<void(const Value& transaction)>;
  // The products found (a list of records) and the ids the store does not know.
  using ProductsAnswer = std::function<void(const Value& products, const std::vector<std::string>& invalidIds)>;

  virtual ~Store() = default;
  // "apple" or "google".
  virtual std::string target() const = 0;
  virtual void init(TransactionListener listener) = 0;
  virtual bool isActive() const = 0;
  virtual bool canMakePurchases() const = 0;
  virtual void loadProducts(const std::vector<std::string>& ids, ProductsAnswer answer) = 0;
  virtual void purchase(const std::string& productId) = 0;
  virtual void restore() = 0;
  // Consumes purchases; `what` is passed on as the caller gives it
  // (usually a list of transaction identifiers).
  virtual void consume(const Value& what) = 0;
  virtual void finishTransaction(const Value& transaction) = 0;
};

// A store whose answers tests and the simulator's settings script.
class FakeStore : public Store {
 public:
  explicit FakeStore(std::string target = "apple") : target_(std::move(target)) {}

  // --- the script ---
  bool active = true;
  bool purchasesAllowed = true;
  Value products = Value::array();
  // The state the next purchases end in, with the error text for "failed".
  std::string purchaseState = "purchased";
  std::string purchaseError;
  // Transactions reported again by restore(), "restored" being set on each.
  Value owned = Value::array();
  DeferredAnswers answers;
  // The store's own private key (PEM, Ed25519) that signs its receipts, and
  // the environment its receipts name. Without a key receipts go unsigned.
  std::string signingKey;
  std::string environment = "production";

  // Reports any transaction, as a store does on its own.
  void reportTransaction(const Value& transaction);

  // --- what the app asked ---
  std::vector<std::string> purchaseRequests;
  std::vector<Value> consumed;
  std::vector<Value> finished;
  int restoreRequests = 0;
  bool initialized() const { return static_cast<bool>(listener_); }

  std::string target() const override { return target_; }
  void init(TransactionListener listener) override { listener_ = std::move(listener); }
  bool isActive() const override { return active && initialized(); }
  bool canMakePurchases() const override { return purchasesAllowed; }
  void loadProducts(const std::vector<std::string>& ids, ProductsAnswer answer) override;
  void purchase(const std::string& productId) override;
  void restore() override;
  void consume(const Value& what) override;
  void finishTransaction(const Value& transaction) override { finished.push_back(transaction); }

 private:
  std::string target_;
  TransactionListener listener_;
};

// The platform's store, or none (a desktop has none unless a test or the
// simulator's settings install one).
std::shared_ptr<Store> platformStore();
void setPlatformStore(std::shared_ptr<Store> store);

}  // namespace platform
