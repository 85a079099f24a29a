/*
 * Checks the friend list in three places: the rows in the real store, the cached map in front of
 * them, and the messages put on a recording link. A server answer is played by running the link
 * callbacks registered under its name. The server's list is stored first, then the linked networks
 * are asked for ids, and those ids go back to the server to be matched with names. The user lookup
 * behind an add-back goes through the fake instead, so that test reads both recorders.
 */
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/Com.h"
#include "modules/ComAppServices.h"
#include "modules/user/Friends.h"
#include "platform/system.h"
#include "support/recording_link.h"

namespace vantor::test {
namespace {

using platform::Value;

// Network friend ids handed out as a connector would.
struct StubSources : FriendSources {
  std::vector<std::string> gameIds, socialIds;
  // The counters tell a network that was never asked from one that had no friends to give.
  int gameAsked = 0, socialAsked = 0;
  void gameNetworkFriends(std::function<void(std::vector<std::string>)> done) override {
    ++gameAsked;
    // Calls back before returning, so a match request is already recorded when the reply that
    // caused it has been handled.
    done(gameIds);
  }
  void socialInstalledFriends(std::function<void(std::vector<std::string>)> done) override {
    ++socialAsked;
    done(socialIds);
  }
};

class FriendsTest : public AccountFixture {
 protected:
  std::shared_ptr<vantor::testing::RecordingLink> link;
  std::shared_ptr<StubSources> sources;

  void SetUp() override {
    AccountFixture::SetUp();
    // Ivy gets an id for both networks, because a network without a linked id is not asked for
    // friends.
    Db.makeUser("Ivy", std::string("pw"), std::string("G:1"), std::string("F:1"));
    _user.setUser();
    ASSERT_TRUE(_user.isLoggedIn());
    link = std::make_shared<vantor::testing::RecordingLink>();
    // Must follow the base set-up, which starts a fresh context and would drop a link placed
    // earlier.
    appContext().link = link;
    sources = std::make_shared<StubSources>();
    Friends.sources = sources;
  }
  void TearDown() override {
    // One test overrides the platform name; the reset keeps that from reaching later tests.
    platform::systemInfo().reset();
    AccountFixture::TearDown();
  }
  std::vector<std::string> sentNames() const {
    std::vector<std::string> out;
    for (const auto& m : link->sent) out.push_back(platform::getString(m, "_name"));
    return out;
  }
  // Hands the body to the callbacks waiting under this name, as an arriving message would be.
  void reply(const std::string& name, const Value& body) {
    Value m = body;
    m["_name"] = name;
    Com.callBacks.run(name, m);
  }
  // Counts rows in the table itself, past the cached map and whoever the owner is.
  size_t friendRows() { return rows("SELECT id FROM friends").size(); }
};

TEST_F(FriendsTest, MapIsCachedUntilAChangeAndAnEmptyMapIsReadAgain) {
  EXPECT_TRUE(Friends.getFriends().empty());
  // Written behind the module's back: an empty map counts as not loaded.
  Db.addFriend("Bob", _user.id);
  ASSERT_EQ(Friends.getFriends().size(), 1u);
  Db.addFriend("Cy", _user.id);
  EXPECT_EQ(Friends.getFriends().size(), 1u) << "a loaded map is not read again";
  EXPECT_EQ(Friends.getFriends(true).size(), 2u);
  // Written to the store only, so the loaded map does not have it yet. Adding Dee through the
  // module makes the map be read again, and Bob's 500 appears with it.
  Db.setImageGetTime("Bob", 500);
  Friends.addFriend("Dee");
  const auto& map = Friends.getFriends();
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("Bob")["imageUpdated"], 500);
  EXPECT_TRUE(map.at("Dee")["imageUpdated"].is_null());
  Friends.deleteFriend("Dee");
  EXPECT_EQ(Friends.getFriends().count("Dee"), 0u);
  // Only the delete is sent; the plain add of Dee before it stayed local.
  EXPECT_EQ(sentNames(), (std::vector<std::string>{"deleteFriend"}));
  EXPECT_EQ(link->sent[0]["name"], "Dee");
}

TEST_F(FriendsTest, AFriendIsStoredOncePerOwnerWhateverTheCase) {
  // The rows add up over the cases: three spellings of Bob keep one row, the user's own name is
  // refused in either case, and Bob2 makes the second row.
  struct Case {
    std::string name;
    bool friendAfter;
    size_t rowsAfter;
  } cases[] = {
      {"Bob", true, 1}, {"BOB", true, 1}, {"bob", true, 1}, {"Ivy", false, 1}, {"iVY", false, 1}, {"Bob2", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Friends.addFriend(c.name);
    EXPECT_EQ(Friends.isFriend(c.name), c.friendAfter);
    EXPECT_EQ(friendRows(), c.rowsAfter);
  }
  EXPECT_TRUE(Friends.isFriend("bOB"));
  EXPECT_FALSE(Friends.isFriend("Bo"));
  EXPECT_TRUE(link->sent.empty()) << "a plain add sends nothing";
}

TEST_F(FriendsTest, AddedFriendIsToldBeforeTheServer) {
  // With both flags true two messages leave, the notice to the friend first. With the first flag
  // false, as for Cy below, only one is added, which makes three in total.
  Friends.addFriend("Bob", true, true, std::string("Facebook"));
  ASSERT_EQ(sentNames(), (std::vector<std::string>{"friendAddedYou", "addFriend"}));
  const Value& notice = link->sent[0];
  EXPECT_EQ(notice["name"], "Ivy");
  EXPECT_EQ(notice["addedFromSiteName"], "Facebook");
  EXPECT_EQ(notice["notify"]["to"], "Bob");
  EXPECT_EQ(notice["notify"]["msg"], "notifications_friend_added|Ivy");
  EXPECT_EQ(link->sent[1]["name"], "Bob");
  Friends.addFriend("Cy", false, true);
  EXPECT_FALSE(link->sent[2].contains("addedFromSiteName"));
  EXPECT_EQ(link->sent.size(), 3u);
}

TEST_F(FriendsTest, ServerListIsStoredOnceOnEveryReloadAndStartsTheMatches) {
  // The second run gets the same list again and must still end with two rows, "bob" being the same
  // friend as "Bob".
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    link->sent.clear();
    Friends.retrieveFriendsFromServer();
    ASSERT_EQ(sentNames(), (std::vector<std::string>{"getFriends"}));
    reply("getFriends", {{"names", {"Bob", "Cy", "bob"}}});
    EXPECT_EQ(friendRows(), 2u);
    EXPECT_EQ(sentNames().size(), 1u) << "no ids: no match is asked for";
  }
  EXPECT_EQ(sources->gameAsked, 2);
  EXPECT_EQ(sources->socialAsked, 2);
  // The callback went with its reply: a late second answer adds nothing.
  reply("getFriends", {{"names", {"Late"}}});
  EXPECT_FALSE(Friends.isFriend("Late"));
}

TEST_F(FriendsTest, ErrorReplyWithoutNamesStillMatchesTheLinkedNetworks) {
  sources->gameIds = {"G:7"};
  sources->socialIds = {"F:7", "F:8"};
  Friends.retrieveFriendsFromServer();
  // The reply has no names to store, but the matching that follows a list must still start.
  reply("getFriends", {{"error", 1}});
  EXPECT_EQ(fake->consoleLines.back(), "Error fetching the friends");
  ASSERT_EQ(sentNames(), (std::vector<std::string>{"getFriends", "getGameCenterFriends", "getFacebookFriends"}));
  EXPECT_EQ(link->sent[1]["IDs"], Value({"G:7"}));
  EXPECT_EQ(link->sent[2]["IDs"], Value({"F:7", "F:8"}));
}

TEST_F(FriendsTest, NoLinkedIdNoMatch) {
  sources->gameIds = {"G:7"};
  sources->socialIds = {"F:7"};
  // Clearing the ids on the user in memory is enough: the networks are not even asked, so the ids
  // they could offer go unused.
  _user.gameCenter.reset();
  _user.facebook.reset();
  Friends.retrieveFriendsFromServer();
  reply("getFriends", {{"names", Value::array()}});
  EXPECT_EQ(sentNames(), (std::vector<std::string>{"getFriends"}));
  EXPECT_EQ(sources->gameAsked + sources->socialAsked, 0);
}

TEST_F(FriendsTest, MatchedFriendsAreAddedAnnouncedAndShownOnceEach) {
  struct Case {
    std::string platformName, site, reply;
  } cases[] = {
      {"ios", "Game Center", "getGameCenterFriends"},
      {"android", "Google Play Game Services", "getGameCenterFriends"},
      {"ios", "Facebook", "getFacebookFriends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    // A new run brings a fresh context, so the sources and the link have to be put in again. The
    // store file stays the same, which is why the friends are deleted below.
    startRun();
    Friends.sources = sources;
    appContext().link = link;
    link->sent.clear();
    Db.deleteFriends();
    Friends.addFriend("Old");
    platform::systemInfo().platformName = c.platformName;
    // Android also passes "Game Center" here; the name shown as the site depends on the platform
    // set above.
    Friends.matchSocialFriends(c.site == "Facebook" ? "Facebook" : "Game Center", {"x1", "x2"});
    ASSERT_EQ(sentNames(), std::vector<std::string>{c.reply});
    // Of the six names "ann" repeats Ann, Old is a friend already and Ivy is the user. Ann, Ben
    // and Cal remain: three popups, and four rows with Old.
    reply(c.reply, {{"names", {"Ann", "Ben", "ann", "Old", "Ivy", "Cal"}}});
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"friendAddedYou", "addFriend"});
    // The match request comes first, then a notice and an add for each new friend, seven messages
    // together.
    expected.insert(expected.begin(), c.reply);
    EXPECT_EQ(sentNames(), expected);
    EXPECT_EQ(link->sent[1]["addedFromSiteName"], c.site);
    ASSERT_EQ(fake->popups.size(), 3u);
    EXPECT_EQ(fake->popups[0].title, "add_friend_popup_title");
    EXPECT_EQ(fake->popups[2].text, "add_friend_popup_msg_auto|" + c.site + "|CAL");
    EXPECT_EQ(friendRows(), 4u);
    // The fake outlives the new run, so its popups would otherwise count in the next case.
    fake->popups.clear();
  }
}

TEST_F(FriendsTest, SocialUserLookupSendsTheTrimmedIdAndGetsOneReply) {
  std::vector<Value> got;
  Friends.getFacebookUserByID("  F:9 \n", [&](const Value& r) { got.push_back(r); });
  ASSERT_EQ(sentNames(), std::vector<std::string>{"facebookUserExists"});
  EXPECT_EQ(link->sent[0]["facebookID"], "F:9");
  reply("facebookUserExists", {{"result", 1}, {"name", "Bob"}});
  // The callback went with the first reply, so Eve reaches nobody.
  reply("facebookUserExists", {{"result", 1}, {"name", "Eve"}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["name"], "Bob");
}

TEST_F(FriendsTest, AddBackTakesOnlyTheAnswerAboutTheNameAsked) {
  comAppServices().sendUserExistsRequest("Bob");
  ASSERT_EQ(fake->sentNamed("userExists").size(), 1u);
  // An answer about another name adds nobody and leaves the request waiting. The next one matches
  // although it says "BOB", since case is ignored.
  fake->reply({{"_name", "userExists"}, {"result", 1}, {"name", "Eve"}});
  EXPECT_FALSE(Friends.isFriend("Eve"));
  EXPECT_TRUE(fake->popups.empty());
  fake->reply({{"_name", "userExists"}, {"result", 1}, {"name", "BOB"}});
  EXPECT_TRUE(Friends.isFriend("Bob"));
  EXPECT_EQ(sentNames(), (std::vector<std::string>{"friendAddedYou", "addFriend"}));
  ASSERT_EQ(fake->popups.size(), 1u);
  EXPECT_EQ(fake->popups[0].title, "findFriend_found_title");
}

}  // namespace
}  // namespace vantor::test
