#pragma once
// `IAP`: sells chip packs and premium days through the platform store. The
// game server says which products exist (its "getProducts" reply) and grants
// each purchase on the store's signed receipt. A bought transaction stays
// pending in the local store until the server has confirmed it: it is sent
// again on every connection until then, and only then is the store told the
// transaction is finished (and, with a consuming store, consumed), so a lost
// answer or a closed app never loses a purchase.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/stores.h"
#include "platform/value.h"

namespace vantor {

class IAPModule {
 public:
  using ProductsCallback = std::function<void(const platform::Value& shown)>;  // null: no products
  using PurchaseCallback = std::function<void(bool ok, const std::string& state, long long amount)>;
  using RestoreCallback = std::function<void(const std::string& identifier)>;

  // Starts the store with the transaction listener, reads the purchases still
  // pending and sends them once the link is up (and at every connection).
  void load(std::shared_ptr<platform::Store> store = platform::platformStore());
  bool loaded() const { return loaded_; }

  // `IAPproductLists`: the server's "getProducts" reply, and a copy of one kind.
  void setProductLists(const platform::Value& reply);
  platform::Value productList(const std::string& kind) const;

  void setProductTypes(const std::string& kind);
  // Asks the store for the current kind's products. Only the latest request
  // is answered; `cancelProducts` (a shop scene closing) drops any answer.
  void loadProducts(ProductsCallback callback);
  void cancelProducts();
  // The shown list of the store's products: `inactive` ones and those the
  // server does not list left out; by `order` (equal orders keep the store's
  // order), unordered ones last.
  platform::Value filterProducts(const platform::Value& storeProducts);

  void purchace(const std::string& productId, PurchaseCallback callback);
  void restore(RestoreCallback callback);
  void consume1(const std::string& identifier);
  void consume2(const platform::Value& what);

  // Transactions bought but not yet confirmed by the server (identifiers).
  std::vector<std::string> pendingIdentifiers();
  void resendPending();

 private:
  void onStoreTransaction(const platform::Value& t);
  void checkPurchaseAllowed(const std::string& productId, std::function<void(bool, const std::string&)> decided);
  void sendPurchase(const std::string& identifier);
  void onPurchaseReply(const platform::Value& reply);
  void failed(const std::string& reason);
  platform::Value pending();
  void savePending(const platform::Value& p);

  std::shared_ptr<platform::Store> store_;
  bool loaded_ = false, consumeAfterConfirm_ = false;
  platform::Value lists_ = platform::Value::object();
  std::string kind_;
  platform::Value properties_ = platform::Value::object();
  std::vector<std::string> ids_;
  platform::Value prices_ = platform::Value::object();
  PurchaseCallback purchaseCallback_;
  RestoreCallback restoreCallback_;
  ProductsCallback productsCallback_;
  long long productsRequest_ = 0;
  // Identifiers sent and not yet answered, oldest first (one reply each, in order).
  std::vector<std::string> inFlight_;
};

extern IAPModule& IAP;

}  // namespace vantor
