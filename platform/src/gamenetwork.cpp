#include "platform/gamenetwork.h"

namespace platform {

void FakeGameNetwork::request(const std::string& name, const Value& params, Answer answer) {
  requests.push_back({name, params});
  auto it = answers.find(name);
  Value event = it != answers.end() ? it->second : Value{{"isError", true}, {"errorCode", 1}};
  if (event.is_object()) event["name"] = name;
  deferred.post([answer, event] {
    if (answer) answer(event);
  });
}

namespace {
std::shared_ptr<GameNetwork>& networkSlot() {
  static std::shared_ptr<GameNetwork> n;
  return n;
}
}  // namespace

std::shared_ptr<GameNetwork> gameNetwork() { return networkSlot(); }
void setGameNetwork(std::shared_ptr<GameNetwork> network) { networkSlot() = std::move(network); }

}  // namespace platform
