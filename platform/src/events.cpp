#include "platform/events.h"

#include <algorithm>

namespace platform {

namespace {
uint64_t nextListenerId() {
  static uint64_t next = 0;
  return ++next;
}
const Value& nullValue() {
  static const Value v;
  return v;
}
}  // namespace

const Value& Event::operator[](const char* key) const {
  if (!data.is_object()) return nullValue();
  auto it = data.find(key);
  return it == data.end() ? nullValue() : *it;
}

ListenerHandle EventDispatcher::add(std::string name, Listener fn) {
  uint64_t id = nextListenerId();
  entries_.push_back({id, std::move(name), std::make_shared<Listener>(std::move(fn))});
  return ListenerHandle(id);
}

bool EventDispatcher::removeEventListener(ListenerHandle h) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == h.id(); });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void EventDispatcher::removeEventListeners(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
}

void EventDispatcher::removeAllListeners() { entries_.clear(); }

bool EventDispatcher::hasListener(const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

bool EventDispatcher::dispatchEvent(Event& e) {
  const std::string name = e.name();
  // A snapshot: removal during the dispatch is seen (the listener is skipped),
  // additions wait for the next dispatch. The shared pointers keep a listener
  // alive while it runs even if it removes itself.
  std::vector<std::pair<uint64_t, std::shared_ptr<Listener>>> todo;
  for (const auto& en : entries_)
    if (en.name == name) todo.emplace_back(en.id, en.fn);
  for (auto& [id, fn] : todo) {
    bool stillThere = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& en) { return en.id == id; });
    if (!stillThere) continue;
    if ((*fn)(e)) return true;
  }
  return false;
}

bool EventDispatcher::dispatchEvent(Value data, DisplayObject* target) {
  Event e(std::move(data), target);
  return dispatchEvent(e);
}

}  // namespace platform
