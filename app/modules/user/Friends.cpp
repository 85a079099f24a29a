#include "modules/user/Friends.h"

#include "modules/AppContext.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vantor {

using platform::Value;

namespace {

bool sameName(const std::string& a, const std::string& b) { return platform::lowerAscii(a) == platform::lowerAscii(b); }

std::vector<std::string> namesOf(const Value& reply) {
  std::vector<std::string> out;
  if (!reply.is_object() || !reply.contains("names") || !reply["names"].is_array()) return out;
  for (const auto& n : reply["names"])
    if (n.is_string() && !n.get<std::string>().empty()) out.push_back(n.get<std::string>());
  return out;
}

// Sends through the context's link and keeps `callback` in Com's reply
// callbacks under the message's name, for its first reply only.
void sendWithReply(const Value& message, std::function<void(const Value&)> callback) {
  std::string name = platform::getString(message, "_name");
  // One reply per request: a late second answer of the same name finds no
  // callback and does nothing.
  Com.callBacks.add(
      [name, callback](const Value& reply) {
        auto fn = callback;  // the entry (and this closure) goes next
        Com.callBacks.clear(name);
        if (fn) fn(reply);
      },
      name);
  contextLink().send(message, std::nullopt);
}

}  // namespace

const friendMap& FriendsModule::getFriends(bool refresh) {
  if (refresh || stale_ || map_.empty()) map_ = Db.getFriends(_user.id);
  stale_ = false;
  return map_;
}

bool FriendsModule::isFriend(const std::string& name) {
  for (const auto& [friendName, _] : getFriends())
    if (sameName(friendName, name)) return true;
  return false;
}

void FriendsModule::addFriend(const std::string& name, bool tellServer, bool notifyFriend,
                              const std::optional<std::string>& siteName) {
  if (name.empty() || sameName(name, _user.name)) return;
  if (!Db.friendExists(name, _user.id)) Db.addFriend(name, _user.id);
  stale_ = true;
  if (notifyFriend) {
    Value m{{"_name", "friendAddedYou"},
            {"name", _user.name},
            {"notify", Value{{"to", name}, {"msg", _l.get("notifications_friend_added", {_user.name})}}}};
    if (siteName) m["addedFromSiteName"] = *siteName;
    contextLink().send(m, std::vector<std::string>{name});
  }
  if (tellServer) contextLink().send(Value{{"_name", "addFriend"}, {"name", name}}, std::nullopt);
}

void FriendsModule::deleteFriend(const std::string& name) {
  Db.deleteFriend(name, _user.id);
  contextLink().send(Value{{"_name", "deleteFriend"}, {"name", name}}, std::nullopt);
  stale_ = true;
}

void FriendsModule::retrieveFriendsFromServer() {
  sendWithReply(Value{{"_name", "getFriends"}}, [](const Value& reply) {
    for (const auto& n : namesOf(reply)) Friends.addFriend(n);
    if (_user.gameCenter)
      Friends.sources->gameNetworkFriends(
          [](std::vector<std::string> ids) { Friends.matchSocialFriends(siteGameCenter, ids); });
    if (_user.facebook)
      Friends.sources->socialInstalledFriends(
          [](std::vector<std::string> ids) { Friends.matchSocialFriends(siteFacebook, ids); });
    if (reply.is_object() && reply.contains("error") && reply["error"] == 1)
      accountServices().console("Error fetching the friends");
  });
}

void FriendsModule::matchSocialFriends(const std::string& site, const std::vector<std::string>& ids) {
  bool gameNetwork = site == siteGameCenter;
  if (ids.empty() || !(gameNetwork ? _user.gameCenter : _user.facebook)) return;
  std::string siteName = !gameNetwork                            ? siteFacebook
                         : platform::systemInfo().isAndroid() ? siteGooglePlay
                                                              : siteGameCenter;
  Value list = Value::array();
  for (const auto& id : ids) list.push_back(id);
  Value m{{"_name", gameNetwork ? "getGameCenterFriends" : "getFacebookFriends"}, {"IDs", list}};
  sendWithReply(m, [siteName](const Value& reply) {
    for (const auto& n : namesOf(reply)) {
      if (Friends.isFriend(n) || sameName(n, _user.name)) continue;
      Friends.addFriend(n, true, true, siteName);
      PopupOptions p;
      p.title = _l.get("add_friend_popup_title");
      p.text = _l.get("add_friend_popup_msg_auto", {siteName, platform::upperAscii(n)});
      p.buttons.push_back({_l.get("button_continue")});
      popupQueue().show(p);
    }
  });
}

void FriendsModule::getFacebookUserByID(const std::string& id, std::function<void(const Value&)> callback) {
  sendWithReply(Value{{"_name", "facebookUserExists"}, {"facebookID", trim(id)}}, std::move(callback));
}

}  // namespace vantor
