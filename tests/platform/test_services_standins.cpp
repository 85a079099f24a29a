#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/gamenetwork.h"
#include "platform/identity.h"
#include "platform/push.h"
#include "platform/social.h"
#include "platform/native.h"
#include "platform/service_settings.h"
#include "platform/stores.h"
#include "platform/system.h"

using namespace platform;

TEST(StandInStore, AnswersOnDeliveryInTheOrderAsked) {
  EXPECT_EQ(platformStore(), nullptr);  // a desktop has no store
  auto store = std::make_shared<FakeStore>("google");
  setPlatformStore(store);
  std::vector<Value> seen;
  EXPECT_FALSE(store->isActive());  // not started yet
  store->init([&](const Value& t) { seen.push_back(t); });
  EXPECT_TRUE(store->isActive());
  store->products = Value::array({{{"productIdentifier", "app.chips.1000"}, {"title", "$1000"}, {"price", 0.99}},
                                  {{"productIdentifier", "app.subscription.1"}, {"title", "1 Month (App)"}}});

  Value listed;
  std::vector<std::string> invalid;
  store->loadProducts({"app.subscription.1", "app.gone", "app.chips.1000"}, [&](const Value& p, const auto& bad) {
    listed = p;
    invalid = bad;
  });
  store->purchase("app.chips.1000");
  store->purchaseState = "failed";
  store->purchaseError = "User canceled";
  store->purchase("app.subscription.1");
  EXPECT_TRUE(listed.is_null());  // nothing answers before delivery
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(store->answers.deliver(), 3);

  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["productIdentifier"], "app.subscription.1");  // in the order asked
  EXPECT_EQ(invalid, std::vector<std::string>{"app.gone"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["state"], "purchased");
  EXPECT_EQ(seen[0]["productIdentifier"], "app.chips.1000");
  EXPECT_FALSE(seen[0]["identifier"].get<std::string>().empty());
  EXPECT_EQ(seen[1]["state"], "failed");
  EXPECT_EQ(seen[1]["errorString"], "User canceled");
  EXPECT_NE(seen[0]["identifier"], seen[1]["identifier"]);

  store->consume(Value::array({seen[0]["identifier"]}));
  store->owned = Value::array({{{"productIdentifier", "app.subscription.1"}, {"identifier", "old-1"}}});
  store->restore();
  store->finishTransaction(seen[0]);
  store->answers.deliver();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2]["state"], "consumed");
  EXPECT_EQ(seen[2]["identifier"], seen[0]["identifier"]);
  EXPECT_EQ(seen[3]["state"], "restored");
  EXPECT_EQ(seen[3]["identifier"], "old-1");
  EXPECT_EQ(store->finished.size(), 1u);
  EXPECT_EQ(store->purchaseRequests.size(), 2u);
  setPlatformStore(nullptr);
}

TEST(StandInPush, IdsReachAHandlerRegisteredLaterAndRequestsAreKept) {
  auto push = std::make_shared<FakePushService>();
  setPushService(push);
  std::vector<std::string> ids;
  push->deliverIds("player-1", "");  // no token yet
  pushService()->start("app-id", "project", nullptr);
  pushService()->setAutoRegister(false);
  pushService()->onIds([&](const std::string& p, const std::string& t) { ids.push_back(p + "/" + t); });
  push->deliverIds("player-1", "token-9");
  pushService()->sendTag("version", "1.09");
  pushService()->sendTag("version", "1.10");
  pushService()->sendPurchase(0.99);
  pushService()->clearNotifications();
  pushService()->registerForNotifications();

  EXPECT_EQ(ids, (std::vector<std::string>{"player-1/", "player-1/token-9"}));
  EXPECT_TRUE(push->started);
  EXPECT_FALSE(push->autoRegister);
  EXPECT_EQ(push->tags.at("version"), "1.10");
  EXPECT_EQ(push->purchases, std::vector<double>{0.99});
  EXPECT_EQ(push->clears, 1);
  EXPECT_EQ(push->registrations, 1);
  setPushService(nullptr);  // back to a fresh stand-in
  EXPECT_NE(pushService(), push);
}

TEST(StandInGameNetwork, ScriptedAnswersAndErrorsForTheRest) {
  EXPECT_EQ(gameNetwork(), nullptr);  // only phones have one
  auto net = std::make_shared<FakeGameNetwork>();
  net->answers["loadLocalPlayer"] = {{"data", {{"playerID", "G:1"}, {"alias", "ann"}}}};
  std::vector<Value> seen;
  auto keep = [&](const Value& e) { seen.push_back(e); };
  net->request("loadLocalPlayer", Value::object(), keep);
  net->request("unlockAchievement", {{"identifier", "first_win"}, {"percentComplete", 100}}, keep);
  net->show("achievements", Value::object());
  EXPECT_TRUE(seen.empty());
  net->deferred.deliver();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["data"]["alias"], "ann");
  EXPECT_TRUE(seen[1]["isError"].get<bool>());
  EXPECT_EQ(net->requests[1].params["identifier"], "first_win");
  EXPECT_EQ(net->shown, std::vector<std::string>{"achievements"});
}

TEST(StandInSocialNetwork, RequestsAnswerOnlyAfterASuccessfulLogIn) {
  auto social = std::make_shared<FakeSocialNetwork>();
  social->deferred.answersAtOnce = true;
  social->responses["me"] = {{"id", "42"}, {"name", "Ann"}};
  std::vector<Value> seen;
  auto keep = [&](const Value& e) { seen.push_back(e); };

  social->login("app", {"user_friends"}, keep);  // a desktop refuses by default
  social->request("me", "GET", Value::object(), keep);
  social->loginPhase = "login";
  social->login("app", {"user_friends"}, keep);
  social->request("me", "GET", Value::object(), keep);
  social->request("me/friends", "GET", {{"fields", "name,installed"}}, keep);
  social->showDialog("apprequests", {{"message", "Join me"}}, keep);
  social->publishInstall("app");

  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0]["phase"], "loginFailed");
  EXPECT_TRUE(seen[1]["isError"].get<bool>());
  EXPECT_EQ(seen[2]["phase"], "login");
  EXPECT_FALSE(seen[3]["isError"].get<bool>());
  EXPECT_EQ(parseJson(seen[3]["response"].get<std::string>())["name"], "Ann");
  EXPECT_TRUE(seen[4]["isError"].get<bool>());  // no scripted answer for that path
  EXPECT_TRUE(seen[5]["isError"].get<bool>());
  EXPECT_EQ(social->calls[0].params, Value::array({"user_friends"}));
  EXPECT_EQ(social->installs, std::vector<std::string>{"app"});
}

TEST(ServiceSettings, OneRecordSetsUpTheSimulatedDevice) {
  applyServiceSettings({{"system", {{"platform", "android"}, {"targetStore", "google"}}},
                        {"popups", {{"sms", false}}},
                        {"store",
                         {{"target", "google"},
                          {"purchaseState", "cancelled"},
                          {"active", "yes"},  // wrong kind: left at its default
                          {"products", Value::array({{{"productIdentifier", "app.chips.1000"}}})}}},
                        {"push", {{"playerId", "p"}, {"pushToken", "t"}}},
                        {"gameNetwork", {{"answers", {{"init", {{"data", true}}}}}}},
                        {"social", {{"loginPhase", "login"}}}});
  EXPECT_TRUE(systemInfo().isAndroid());
  EXPECT_FALSE(native().canShowPopup("sms"));
  EXPECT_TRUE(native().canShowPopup("mail"));

  auto store = std::dynamic_pointer_cast<FakeStore>(platformStore());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->target(), "google");
  EXPECT_TRUE(store->active);
  std::vector<std::string> states;
  store->init([&](const Value& t) { states.push_back(getString(t, "state")); });
  store->purchase("app.chips.1000");

  std::string ids;
  pushService()->onIds([&](const std::string& p, const std::string& t) { ids = p + t; });
  EXPECT_EQ(ids, "pt");

  bool started = false, loggedIn = false;
  gameNetwork()->request("init", Value::object(), [&](const Value& e) { started = e.value("data", false); });
  socialNetwork()->login("app", {}, [&](const Value& e) { loggedIn = getString(e, "phase") == "login"; });
  EXPECT_EQ(deliverStandInAnswers(), 3);  // what the loop does each frame
  EXPECT_EQ(states, std::vector<std::string>{"cancelled"});
  EXPECT_TRUE(started);
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(deliverStandInAnswers(), 0);

  systemInfo().reset();
  native().reset();
  setPlatformStore(nullptr);
  setPushService(nullptr);
  setGameNetwork(nullptr);
  setSocialNetwork(nullptr);
}

TEST(ServiceSettings, FileMustHoldAJsonObject) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantor-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* text;  // nullptr: no file
    bool applies;
  };
  const Case cases[] = {
      {nullptr, false}, {"{not json", false}, {"[1, 2]", false}, {R"({"system": {"model": "Tablet"}})", true}};
  for (const auto& c : cases) {
    const auto path = dir / "settings.json";
    std::filesystem::remove(path);
    if (c.text) std::ofstream(path) << c.text;
    std::string error;
    EXPECT_EQ(applyServiceSettingsFile(path.string(), &error), c.applies) << (c.text ? c.text : "no file");
    EXPECT_EQ(error.empty(), c.applies);
  }
  EXPECT_EQ(systemInfo().model, "Tablet");
  systemInfo().reset();
  std::filesystem::remove_all(dir);
}

// The network stand-ins vouch for their players with the key their settings
// name, and only with it: what they sign passes the check with the public
// half, and nothing else does.
TEST(ServiceSettings, NetworkStandInsSignTheirPlayersWithTheirOwnKeys) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantor-netkeys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string cmd = std::string(VANTOR_SOURCE_DIR) + "/scripts/make-network-keys " + dir.string() + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto text = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  applyServiceSettings({{"gameNetwork",
                         {{"answers", {{"loadLocalPlayer", {{"data", {{"playerID", "G:1"}, {"alias", "Gus"}}}}}}},
                          {"signingKeyFile", (dir / "gamenetwork.key").string()}}},
                        {"social",
                         {{"loginPhase", "login"},
                          {"responses", {{"me", {{"id", "fb-7"}, {"name", "Fay"}}}}},
                          {"signingKeyFile", (dir / "social.key").string()}}}});
  Value game;
  std::string token;
  gameNetwork()->request("identityAssertion", Value::object(), [&](const Value& e) { game = e; });
  socialNetwork()->login("app", {"user_friends"}, [&](const Value& e) { token = getString(e, "token"); });
  EXPECT_EQ(deliverStandInAnswers(), 2);
  // Read after the signing, so "now + 601" is past the limit whichever second it signed in.
  const long long now = std::time(nullptr);
  ASSERT_TRUE(game.contains("data")) << game.dump();
  EXPECT_EQ(game["data"]["playerID"], "G:1");
  const std::string assertion = getString(game["data"], "assertion");
  EXPECT_EQ(checkIdentity(kGameNetworkIdentity, "G:1", assertion, text("gamenetwork.pub"), now, 600),
            IdentityVerdict::Valid);
  EXPECT_EQ(checkIdentity(kSocialIdentity, "fb-7", token, text("social.pub"), now, 600), IdentityVerdict::Valid);
  // Another id, another network, the other key, too late.
  EXPECT_EQ(checkIdentity(kGameNetworkIdentity, "G:2", assertion, text("gamenetwork.pub"), now, 600),
            IdentityVerdict::WrongSignature);
  EXPECT_EQ(checkIdentity(kSocialIdentity, "G:1", assertion, text("gamenetwork.pub"), now, 600),
            IdentityVerdict::WrongSignature);
  EXPECT_EQ(checkIdentity(kGameNetworkIdentity, "G:1", assertion, text("social.pub"), now, 600),
            IdentityVerdict::WrongSignature);
  EXPECT_EQ(checkIdentity(kGameNetworkIdentity, "G:1", assertion, text("gamenetwork.pub"), now + 601, 600),
            IdentityVerdict::TooOld);
  EXPECT_EQ(checkIdentity(kGameNetworkIdentity, "G:1", "0123456789abcdef0123", text("gamenetwork.pub"), now, 600),
            IdentityVerdict::Malformed);

  // Without a key a stand-in vouches for nobody.
  applyServiceSettings({{"gameNetwork", {{"answers", {{"loadLocalPlayer", {{"data", {{"playerID", "G:1"}}}}}}}}}});
  gameNetwork()->request("identityAssertion", Value::object(), [&](const Value& e) { game = e; });
  deliverStandInAnswers();
  EXPECT_TRUE(game.value("isError", false));
  setGameNetwork(nullptr);
  setSocialNetwork(nullptr);
  std::filesystem::remove_all(dir);
}
