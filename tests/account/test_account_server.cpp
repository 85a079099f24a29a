// Sign-up and log-in of two devices through the real game server on
// loopback, with the real link, the app's store on one file per device and
// only the screens (popups, scenes, wait indicator) recorded.
#include "support/store_owner.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "build_settings.h"
#include "modules/AppContext.h"
#include "modules/Com.h"
#include "modules/ComAppServices.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "modules/Time.h"
#include "modules/user/User.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "log.h"
#include "server.h"
#include "support/wait.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// Only what a player sees is recorded; the link, events and timers are the app's.
class Screens : public AccountServices, public PopupQueue {
 public:
  std::vector<PopupOptions> popups;
  std::vector<std::pair<std::string, platform::Value>> scenes;
  void show(const PopupOptions& p) override { popups.push_back(p); }
  // No screen around: no scene, no wait indicator, nobody signed in to a network.
  bool sceneExists(const std::string&) override { return false; }
  void showWait(int) override {}
  void hideWait() override {}
  void setLobbyBankroll(long long) override {}
  void removeOptionsRow(const std::string&) override {}
  void rateApp() override {}
  NetworkIdentity gameNetwork() override { return {}; }
  NetworkIdentity socialNetwork() override { return {}; }
  void retrieveFriendsFromServer() override {}
  void gotoScene(const std::string& name, const platform::Value& options) override {
    scenes.emplace_back(name, options.value("params", platform::Value()));
  }
  bool press(const std::string& label) {
    for (auto& b : popups.back().buttons)
      if (b.label == label) {
        if (b.func) b.func();
        return true;
      }
    return false;
  }
};

class AccountServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("vantor-account-server-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    std::string cmd = std::string(VANTOR_SOURCE_DIR) + "/scripts/make-certs " + (base / "certs").string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    server::setQuiet(true);
    server::ServerOptions o;
    o.net.bindAddress = "127.0.0.1";
    o.net.certFile = (base / "certs" / "server.pem").string();
    o.net.keyFile = (base / "certs" / "server.key").string();
    o.net.ioThreads = 1;
    o.hub.pbkdf2Iterations = 1000;
    o.dbFile = (base / "server.db").string();
    std::string error;
    ASSERT_TRUE(srv.start(o, &error)) << error;
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    _l.load("strings");
  }
  void TearDown() override {
    closeDevice();
    srv.stop();
    installAccountServices(nullptr);
    resetPopupQueue();
    std::error_code ec;
    fs::remove_all(base, ec);
  }

  // A fresh device: its own documents folder and database, a fresh run.
  void startDevice(const std::string& device) {
    closeDevice();
    platform::resetRuntime();
    fs::create_directories(base / device);
    platform::files().setRoot(platform::Folder::Documents, (base / device).string());
    _l.load("strings");
    Db.init();
    ASSERT_TRUE(Db.isOpen());
    _user.setUser();
    ASSERT_FALSE(_user.uiid.empty());
    screens = std::make_shared<Screens>();
    installAccountServices(screens);
    installPopupQueue(screens);
    Com.load();
    // The loop runs ahead of the wall clock while it waits for the server:
    // no keep-alive step may come between a request and its reply.
    Com.init({"localhost", srv.port(), 3600, 5, (base / "certs" / "ca.pem").string(), false});
    Com.setChannel(_user.isLoggedIn() ? _user.name : _user.uiid);
    platform::addEventListener("connected", [this](platform::Event&) { ++connects; });
    ASSERT_TRUE(waitUntil([] { return Com.isConnected(); })) << "the device never connected";
  }
  // Waits for the next successful log-in of the link (a "connected").
  bool nextConnect() {
    int before = connects;
    return waitUntil([&] { return connects > before; });
  }
  // The run ends: a fresh context in its place.
  void closeDevice() { freshAppContext(); }
  // Runs the app's loop until the condition holds; the server answers from
  // its own threads, so this waits on the link, bounded by a few seconds.
  static bool waitUntil(const std::function<bool()>& condition) {
    return vantor::testing::waitUntil(condition,
                                      [] {
                                        platform::runtime().advance(17);
                                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                      },
                                      std::chrono::seconds(10));
  }

  fs::path base;
  server::Server srv;
  std::shared_ptr<Screens> screens;
  int connects = 0;
};

TEST_F(AccountServerTest, SignUpOnOneDeviceAndLogInOnAnother) {
  startDevice("deviceA");
  platform::Value exists;
  _user.sendUserExistsRequest(" Alice ", [&](const platform::Value& r) { exists = r; });
  ASSERT_TRUE(waitUntil([&] { return !exists.is_null(); }));
  EXPECT_EQ(exists["result"], 0);

  // A password typed with a trailing blank.
  _user.makeUser(" Alice", std::string("pass word "), std::string(""));
  ASSERT_TRUE(waitUntil([] { return _user.isLoggedIn(); })) << "no sign-up reply";
  EXPECT_EQ(_user.name, "Alice");
  ASSERT_EQ(screens->scenes.size(), 1u);
  EXPECT_EQ(screens->scenes[0].first, "scenes.scene_main");
  EXPECT_EQ(screens->scenes[0].second["newUser"], true);
  EXPECT_TRUE(screens->scenes[0].second["newUserCredits"].is_number());
  // The link logs in again on the user's channel with the digest the store
  // kept; the server accepts it.
  EXPECT_EQ(Com.channel(), "Alice");
  ASSERT_TRUE(nextConnect()) << "the server refused the stored log-in";
  EXPECT_TRUE(screens->popups.empty());

  exists = nullptr;
  _user.sendUserExistsRequest("alice", [&](const platform::Value& r) { exists = r; });
  ASSERT_TRUE(waitUntil([&] { return !exists.is_null(); }));
  EXPECT_EQ(exists["result"], 1);

  // Device B: a wrong password, then the right one typed without the blank.
  startDevice("deviceB");
  EXPECT_FALSE(_user.isLoggedIn());
  platform::Value reply;
  _user.logIn(std::string("alice"), std::string("wrong"), [&](const platform::Value& r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return !reply.is_null(); }));
  EXPECT_EQ(reply["result"], "wrong password");
  EXPECT_FALSE(_user.isLoggedIn());

  reply = nullptr;
  _user.logIn(std::string("alice"), std::string("pass word"), [&](const platform::Value& r) { reply = r; });
  ASSERT_TRUE(waitUntil([&] { return !reply.is_null(); }));
  ASSERT_EQ(reply["result"], 1);
  ASSERT_FALSE(screens->popups.empty());
  EXPECT_TRUE(screens->press(_l.get("button_yes")));
  EXPECT_EQ(_user.name, "Alice");
  EXPECT_EQ(screens->scenes.back().second["loggingIn"], true);
  EXPECT_EQ(Com.channel(), "Alice");
  size_t popupsBefore = screens->popups.size();
  EXPECT_TRUE(nextConnect()) << "the server refused the stored log-in";
  EXPECT_EQ(screens->popups.size(), popupsBefore);

  // The next start of device B logs in from its store alone.
  startDevice("deviceB");
  EXPECT_EQ(_user.name, "Alice");
  EXPECT_TRUE(Com.isConnected());
}

}  // namespace
}  // namespace vantor::test
