#include "platform/service_settings.h"

#include <fstream>
#include <sstream>

#include "platform/gamenetwork.h"
#include "platform/native.h"
#include "platform/push.h"
#include "platform/social.h"
#include "platform/stores.h"
#include "platform/system.h"

namespace platform {

namespace {
const Value* section(const Value& s, const char* key) {
  if (!s.is_object() || !s.contains(key) || !s[key].is_object()) return nullptr;
  return &s[key];
}

template <typename T>
void copyIf(const Value& from, const char* key, T& into) {
  if (!from.contains(key)) return;
  try {
    into = from[key].get<T>();
  } catch (const Value::exception&) {
    // A value of the wrong kind is left out.
  }
}

// A key file's text; "" for none or one that cannot be read.
std::string fileText(const std::string& path) {
  if (path.empty()) return "";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : "";
}

void answersInto(const Value& from, const char* key, std::map<std::string, Value>& into) {
  if (!from.contains(key) || !from[key].is_object()) return;
  for (auto it = from[key].begin(); it != from[key].end(); ++it) into[it.key()] = it.value();
}
}  // namespace

void applyServiceSettings(const Value& s) {
  if (auto sys = section(s, "system")) systemInfo().applySettings(*sys);
  if (auto popups = section(s, "popups"))
    for (auto it = popups->begin(); it != popups->end(); ++it)
      if (it.value().is_boolean()) native().setPopupAvailable(it.key(), it.value().get<bool>());
  if (auto st = section(s, "store")) {
    auto store = std::make_shared<FakeStore>(getString(*st, "target", "apple"));
    copyIf(*st, "active", store->active);
    copyIf(*st, "purchasesAllowed", store->purchasesAllowed);
    if (st->contains("products") && (*st)["products"].is_array()) store->products = (*st)["products"];
    copyIf(*st, "purchaseState", store->purchaseState);
    copyIf(*st, "purchaseError", store->purchaseError);
    if (st->contains("owned") && (*st)["owned"].is_array()) store->owned = (*st)["owned"];
    copyIf(*st, "environment", store->environment);
    store->signingKey = fileText(getString(*st, "signingKeyFile"));
    setPlatformStore(store);
  }
  if (auto p = section(s, "push")) {
    auto push = std::make_shared<FakePushService>();
    if (p->contains("playerId") || p->contains("pushToken"))
      push->deliverIds(getString(*p, "playerId"), getString(*p, "pushToken"));
    setPushService(push);
  }
  if (auto g = section(s, "gameNetwork")) {
    auto net = std::make_shared<FakeGameNetwork>();
    answersInto(*g, "answers", net->answers);
    net->signingKey = fileText(getString(*g, "signingKeyFile"));
    setGameNetwork(net);
  }
  if (auto so = section(s, "social")) {
    auto social = std::make_shared<FakeSocialNetwork>();
    copyIf(*so, "loginPhase", social->loginPhase);
    answersInto(*so, "responses", social->responses);
    answersInto(*so, "dialogs", social->dialogAnswers);
    social->signingKey = fileText(getString(*so, "signingKeyFile"));
    setSocialNetwork(social);
  }
}

bool applyServiceSettingsFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  Value v = parseJson(text.str());
  if (v.is_discarded() || !v.is_object()) {
    if (error) *error = path + " is not a JSON object";
    return false;
  }
  applyServiceSettings(v);
  return true;
}

int deliverStandInAnswers() {
  int n = 0;
  if (auto s = std::dynamic_pointer_cast<FakeStore>(platformStore())) n += s->answers.deliver();
  if (auto g = std::dynamic_pointer_cast<FakeGameNetwork>(gameNetwork())) n += g->deferred.deliver();
  if (auto so = std::dynamic_pointer_cast<FakeSocialNetwork>(socialNetwork())) n += so->deferred.deliver();
  return n;
}

}  // namespace platform
