#include "modules/IAP.h"

#include <algorithm>
#include <chrono>

#include "functions/general.h"
#include "modules/AccountServices.h"
#include "modules/Db.h"
#include "modules/Popup.h"

namespace vantor {

using platform::Value;
using platform::getString;

namespace {
constexpr const char* kPendingSetting = "iapPending";
const char* const kParamKeys[] = {"price",  "state",           "productIdentifier",  "signature",
                                  "identifier", "receipt", "date", "originalReceipt", "originalIdentifier",
                                  "originalDate", "errorType", "errorString"};

void showPopup(const std::string& title, const std::string& text, const std::string& button) {
  PopupOptions p;
  p.title = title;
  p.text = text;
  p.buttons.push_back({button, {}});
  popupQueue().show(p);
}

void reportPopup() {
  showPopup("Sorry",
            "There was a problem sending your new purchase to the Vantor server. Your game might not be updated "
            "with your purchase. Please send an email to us and we will get right back to you.",
            "button_close");
}

void failurePopup() {
  showPopup("Failed", "Something went wrong with your purchase. Please try again later.", "button_continue");
}

std::string strippedTitle(std::string title) {
  // Store titles carry the app's name in parentheses: "1 Month (Vantor)".
  std::string out;
  int depth = 0;
  for (char c : title) {
    if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    else if (depth == 0) out += c;
  }
  auto b = out.find_first_not_of(" \t"), e = out.find_last_not_of(" \t");
  return b == std::string::npos ? "" : out.substr(b, e - b + 1);
}
}  // namespace

void IAPModule::load(std::shared_ptr<platform::Store> store) {
  if (loaded_) return;
  loaded_ = true;
  store_ = std::move(store);
  if (!store_) {
    accountServices().console("In-app purchases are not supported on this system/device.");
  } else {
    consumeAfterConfirm_ = store_->target() == "google";
    store_->init([this](const Value& t) { onStoreTransaction(t); });
  }
  accountServices().addEventListener("connected", [this](const Value&) { resendPending(); });
  accountServices().addEventListener("disconnected", [this](const Value&) { inFlight_.clear(); });
  if (accountServices().isConnected()) resendPending();
}

void IAPModule::setProductLists(const Value& reply) {
  lists_ = {{"chips", Value::object()}, {"subscriptions", Value::object()}};
  if (reply.contains("products") && reply["products"].is_object())
    for (const char* kind : {"chips", "subscriptions"})
      if (reply["products"].contains(kind) && reply["products"][kind].is_object()) lists_[kind] = reply["products"][kind];
}

Value IAPModule::productList(const std::string& kind) const {
  if (!lists_.contains(kind)) {
    accountServices().console("Product list does not exist");
    return Value::object();
  }
  return lists_[kind];
}

void IAPModule::setProductTypes(const std::string& kind) {
  kind_ = kind;
  properties_ = productList(kind);
  ids_.clear();
  for (auto it = properties_.begin(); it != properties_.end(); ++it) ids_.push_back(it.key());
}

void IAPModule::loadProducts(ProductsCallback callback) {
  const long long request = ++productsRequest_;
  productsCallback_ = std::move(callback);
  if (!store_) return;
  store_->loadProducts(ids_, [this, request](const Value& products, const std::vector<std::string>& invalid) {
    for (const auto& id : invalid) accountServices().console("Invalid product id: " + id);
    // A later request or a closed scene makes this answer stale.
    if (request != productsRequest_ || !productsCallback_) return;
    auto cb = productsCallback_;
    cb(products.is_array() && !products.empty() ? filterProducts(products) : Value());
  });
}

void IAPModule::cancelProducts() {
  productsCallback_ = nullptr;
  ++productsRequest_;
}

Value IAPModule::filterProducts(const Value& storeProducts) {
  std::vector<std::pair<double, Value>> ordered;  // (order, product); unordered ones after all
  std::vector<Value> unordered;
  for (const auto& p : storeProducts) {
    const std::string id = getString(p, "productIdentifier");
    if (id.empty()) {
      accountServices().console("no product identifier");
      continue;
    }
    if (!properties_.contains(id)) {
      accountServices().console("Product Identifier not in in currentProductsProperties");
      continue;
    }
    const Value& props = properties_[id];
    if (binToBool(props.value("inactive", Value()))) continue;
    if (p.contains("price")) prices_[id] = p["price"];
    Value shown = p;
    shown["title"] = strippedTitle(getString(p, "title"));
    shown["disabled"] = binToBool(props.value("disabled", Value()));
    shown["extraText"] = props.value("labelText", Value(""));
    if (props.contains("order") && props["order"].is_number()) ordered.emplace_back(props["order"].get<double>(), shown);
    else unordered.push_back(shown);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Value list = Value::array();
  for (auto& [o, p] : ordered) list.push_back(p);
  for (auto& p : unordered) list.push_back(p);
  return list;
}

void IAPModule::checkPurchaseAllowed(const std::string& productId,
                                     std::function<void(bool, const std::string&)> decided) {
  accountServices().showWait(10);
  auto answered = std::make_shared<bool>(false);
  accountServices().runLater(10000, [answered] {
    if (*answered) return;
    showPopup("Sorry", "Could not establish connection to the Vantor server. Please try again later.", "button_close");
  });
  Value test = {{"_name", "connectionTest"}, {"_time", std::chrono::duration_cast<std::chrono::seconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count()}};
  accountServices().send(test, [this, productId, decided, answered](const Value&) {
    *answered = true;
    accountServices().hideWait();
    auto& a = accountServices();
    if (std::find(ids_.begin(), ids_.end(), productId) == ids_.end()) {
      a.analyticsEvent("Ecommerce", "Allow purchase", productId + " not available");
      decided(false, "Product not available in product list: " + productId);
    } else if (!store_ || !store_->isActive()) {
      a.analyticsEvent("Ecommerce", "Allow purchase", "isActive is False");
      decided(false, "store.isActive == false");
    } else if (!store_->canMakePurchases()) {
      a.analyticsEvent("Ecommerce", "Allow purchase", "canMakePurchase is False");
      showPopup("shop_disabled_title", "shop_tables_disabled_msg", "button_continue");
      decided(false, "store.canMakePurchases");
    } else {
      a.analyticsEvent("Ecommerce", "Allow purchase", "OK");
      decided(true, "OK to attempt purchase");
    }
  });
}

void IAPModule::purchace(const std::string& productId, PurchaseCallback callback) {
  if (!callback) {
    accountServices().console("No callback function specified for buyProduct");
    return;
  }
  purchaseCallback_ = std::move(callback);
  checkPurchaseAllowed(productId, [this, productId](bool ok, const std::string& reason) {
    if (!ok) {
      failed(reason);
      return;
    }
    accountServices().showWait(20);
    store_->purchase(productId);
  });
}

void IAPModule::failed(const std::string& reason) {
  accountServices().hideWait();
  if (purchaseCallback_) purchaseCallback_(false, reason, 0);
  if (reason != "cancelled") failurePopup();
}

void IAPModule::onStoreTransaction(const Value& t) {
  auto& a = accountServices();
  a.hideWait();
  const std::string state = getString(t, "state");
  const std::string product = getString(t, "productIdentifier");
  const std::string error = getString(t, "errorString");
  if (state == "purchased") {
    const std::string id = getString(t, "identifier");
    Value params = Value::object();
    for (const char* k : kParamKeys)
      if (t.contains(k) && !t[k].is_null()) params[k] = t[k];
    if (prices_.contains(product)) params["price"] = prices_[product];
    Value p = pending();
    if (!p.contains(id)) p[id] = {{"params", params}, {"transaction", t}};
    savePending(p);
    a.showWait(14);
    a.runLater(14000, [this, id] {
      if (pending().contains(id)) reportPopup();
    });
    a.analyticsEvent("Ecommerce", "Purchase " + product, "purchased");
    // Offline, the "connected" listener sends it with the others pending.
    if (a.isConnected()) sendPurchase(id);
    return;  // finished once the server confirms it
  }
  if (state == "consumed") {
    a.analyticsEvent("Ecommerce", "Purchase " + product, state);
  } else if (state == "restored") {
    if (restoreCallback_) restoreCallback_(getString(t, "identifier"));
    a.analyticsEvent("Ecommerce", "Purchase " + product, state);
  } else if (state == "cancelled" || (state == "failed" && error.rfind("User canceled", 0) == 0 && !error.empty())) {
    failed("cancelled");
    a.analyticsEvent("Ecommerce", "Purchase " + product, "User cancelled");
  } else if (state == "failed") {
    failed("failed");
    a.analyticsEvent("Ecommerce", "Purchase " + product, "Failed");
    a.analyticsError("Purchase failed: " + error);
  } else {
    failed("unknown");
    a.analyticsError("Purchase failed unknown " + state);
    a.analyticsEvent("Ecommerce", "Purchase " + product, state);
  }
  if (store_) store_->finishTransaction(t);
}

void IAPModule::sendPurchase(const std::string& identifier) {
  Value p = pending();
  if (!p.contains(identifier)) return;
  if (std::find(inFlight_.begin(), inFlight_.end(), identifier) != inFlight_.end()) return;
  inFlight_.push_back(identifier);
  accountServices().send({{"_name", "purchase"}, {"params", p[identifier]["params"]}},
                         [this](const Value& r) { onPurchaseReply(r); });
}

void IAPModule::onPurchaseReply(const Value& reply) {
  accountServices().hideWait();
  if (inFlight_.empty()) return;
  const std::string id = inFlight_.front();
  inFlight_.erase(inFlight_.begin());
  if (reply.value("result", Value(0)) != Value(1)) {
    // Kept pending: sent again on the next connection.
    reportPopup();
    return;
  }
  Value p = pending();
  if (!p.contains(id)) return;
  Value t = p[id]["transaction"];
  p.erase(id);
  savePending(p);
  if (store_) {
    if (consumeAfterConfirm_) store_->consume(Value::array({Value(id)}));
    store_->finishTransaction(t);
  }
  long long amount = reply.value("amount", Value(0)).is_number() ? reply["amount"].get<long long>() : 0;
  if (purchaseCallback_) purchaseCallback_(true, "purchased", amount);
}

std::vector<std::string> IAPModule::pendingIdentifiers() {
  std::vector<std::string> out;
  Value p = pending();
  for (auto it = p.begin(); it != p.end(); ++it) out.push_back(it.key());
  return out;
}

void IAPModule::resendPending() {
  for (const auto& id : pendingIdentifiers()) sendPurchase(id);
}

void IAPModule::restore(RestoreCallback callback) {
  restoreCallback_ = std::move(callback);
  if (store_) store_->restore();
}

void IAPModule::consume1(const std::string& identifier) {
  if (store_) store_->consume(Value::array({Value(identifier)}));
}

void IAPModule::consume2(const Value& what) {
  if (store_) store_->consume(what);
}

Value IAPModule::pending() {
  auto text = Db.getSetting(kPendingSetting);
  if (!text) return Value::object();
  Value v = platform::parseJson(*text);
  return v.is_object() ? v : Value::object();
}

void IAPModule::savePending(const Value& p) { Db.setSetting(kPendingSetting, Value(p.dump())); }

}  // namespace vantor
