#pragma once
// The local user's friend list: a cached map of the friends in the store,
// adding and removing them here and on the server, the notice to a newly
// added friend, the server's copy after a log-in, and the game-network and
// social-network friends who also play.
//
// A friend is stored once per owner, names compared without regard to ASCII
// case, and `isFriend` compares the same way: a name the server spells
// differently never grows the table nor announces itself twice.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace vantor {

using friendMap = std::map<std::string, platform::Value>;  // name -> {imageUpdated}

// Where the friend ids of the outside networks come from. The app's set
// gives none until the connectors are built.
class FriendSources {
 public:
  virtual ~FriendSources() = default;
  // The game network's friend ids (its connector loads them first).
  virtual void gameNetworkFriends(std::function<void(std::vector<std::string>)> done) { done({}); }
  // The ids of the social-network friends who have the app.
  virtual void socialInstalledFriends(std::function<void(std::vector<std::string>)> done) { done({}); }
};

class FriendsModule {
 public:
  static constexpr const char* siteFacebook = "Facebook";
  static constexpr const char* siteGameCenter = "Game Center";
  static constexpr const char* siteGooglePlay = "Google Play Game Services";

  std::shared_ptr<FriendSources> sources = std::make_shared<FriendSources>();

  const friendMap& getFriends(bool refresh = false);
  bool isFriend(const std::string& name);
  // The own user's name is never stored.
  void addFriend(const std::string& name, bool tellServer = false, bool notifyFriend = false,
                 const std::optional<std::string>& siteName = std::nullopt);
  void deleteFriend(const std::string& name);
  void retrieveFriendsFromServer();
  void getFacebookUserByID(const std::string& id, std::function<void(const platform::Value&)> callback);
  void matchSocialFriends(const std::string& site, const std::vector<std::string>& ids);

 private:
  friendMap map_;
  bool stale_ = false;
};

// `Friends`: the app context's friend list.
extern FriendsModule& Friends;

}  // namespace vantor
