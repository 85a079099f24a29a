// The hardware back key and the simulator's keys.
#include <filesystem>

#include "functions/gui.h"
#include "modules/DeviceButtons.h"
#include "modules/css.h"
#include "frame_fixture.h"

namespace vantor::test {
namespace {

using platform::Value;
using Log = std::vector<std::string>;

// What the back key reads of the screens, set by each test.
struct FakeSources : BackKeySources {
  // With all fields at their defaults there is no popup, overlay or target, which is the case that
  // brings up the exit popup.
  bool popup = false, chat = false, share = false;
  // Left empty for a popup that has no back button; the key is consumed even then.
  std::function<void()> backButton;
  std::string scene;
  std::function<void()> function;
  Value params;
  bool popupVisible() override { return popup; }
  std::function<void()> popupBackButton() override { return backButton; }
  bool chatVisible() override { return chat; }
  bool shareVisible() override { return share; }
  std::function<void()> returnToFunction() override { return function; }
  std::string returnToScene() override { return scene; }
  Value backButtonParams() override { return params; }
};

// Each test starts in the game view with the module loaded, sets the answers of `fake`, presses a
// key and compares the scenes and popups asked for.
class DeviceButtonsTest : public FrameTest {
 public:
  void SetUp() override {
    FrameTest::SetUp();
    begin();
  }
  // Run by SetUp() and again for each row of the first test's table, so that no row inherits the
  // answers or the overlay of the one before. start() comes first because the rest is set up on
  // the screen it makes.
  void begin() {
    start(320, 480);
    fake = std::make_shared<FakeSources>();
    // The fixture keeps its own pointer to the same object, so a test can change the answers after
    // the module has loaded.
    appContext().backKeySources = fake;
    // The game view and both overlays get the same plain rectangle, since only their names matter
    // to the tests.
    for (const char* n : {"scenes.scene_gameView", DeviceButtonsModule::kChatScene, DeviceButtonsModule::kShareScene})
      rt().scenes().registerScene(n, [] {
        auto s = std::make_unique<platform::FunctionScene>();
        s->onCreate = [](platform::Scene& sc, platform::SceneEvent&) {
          platform::display::newRect(sc.view(), 0, 0, 320, 480)->setFillColor(0.2f, 0.4f, 0.3f);
        };
        return s;
      });
    rt().scenes().gotoScene("scenes.scene_gameView");
    // The key table further down relies on this value: "b" works as a back key in the simulator
    // and not on a device.
    platform::systemInfo().environment = "simulator";
    DeviceButtons.load();
  }
  // Returns whether the key was consumed; false means that it is left to the platform.
  bool press(const std::string& key = "back", const std::string& phase = "down") {
    return platform::keys::inject(key, phase);
  }
  std::shared_ptr<FakeSources> fake;
};

// Served in order: the popup, the chat, the share overlay, the scene's back
// target, else the exit popup; the key is always consumed.
TEST_F(DeviceButtonsTest, BackServesTheTopmostThingFirst) {
  struct Case {
    const char* name;
    std::function<void(DeviceButtonsTest&, Log&)> arrange;
    Log done;           // back buttons and target functions called
    std::string overlay;  // overlay hidden
    Log scenes;         // changes asked of the popup queue
    Log popups;
  };
  auto popupWith = [](bool button) {
    // `button` is copied because the returned function runs after popupWith() has ended. `done` is
    // the caller's log and has to live until the key is pressed.
    return [button](DeviceButtonsTest& t, Log& done) {
      t.fake->popup = true;
      if (button) t.fake->backButton = [&done] { done.push_back("back button"); };
      t.fake->chat = true;  // below the popup: untouched
      t.fake->scene = "scenes.scene_main";
    };
  };
  auto overlay = [](const char* scene, bool chat) {
    return [scene, chat](DeviceButtonsTest& t, Log&) {
      // The overlay is really shown and its flag set as well: the sources say what is visible, and
      // the runtime is what the test later watches hiding it.
      t.rt().scenes().showOverlay(scene);
      (chat ? t.fake->chat : t.fake->share) = true;
      // A target that the key must not go to while the overlay is open; the row expects no scene
      // change.
      t.fake->scene = "scenes.scene_main";
    };
  };
  const std::vector<Case> cases = {
      {"one-button popup", popupWith(true), {"back button"}, "", {}, {}},
      {"popup without a back button", popupWith(false), {}, "", {}, {}},
      {"chat overlay", overlay(DeviceButtonsModule::kChatScene, true), {}, DeviceButtonsModule::kChatScene, {}, {}},
      {"share overlay", overlay(DeviceButtonsModule::kShareScene, false), {}, DeviceButtonsModule::kShareScene, {}, {}},
      {"function target",
       [](DeviceButtonsTest& t, Log& done) {
         t.fake->scene = "scenes.scene_main";
         // Both kinds of target are set and the function wins, so the row expects "goBack" and no
         // scene change.
         t.fake->function = [&done] { done.push_back("goBack"); };
       },
       {"goBack"},
       "",
       {},
       {}},
      {"scene target", [](DeviceButtonsTest& t, Log&) { t.fake->scene = "scenes.scene_main"; }, {}, "",
       {"scenes.scene_main"}, {}},
      {"nothing", [](DeviceButtonsTest&, Log&) {}, {}, "", {}, {"main_confirmExitPopup_title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    Log done;
    c.arrange(*this, done);
    // Read after the arrangement, so a row that hides nothing can check that the overlay stayed as
    // it was.
    const std::string overlayBefore = rt().scenes().overlayName();
    EXPECT_TRUE(press());
    EXPECT_EQ(done, c.done);
    Log asked, shown;
    for (auto& s : scenes) asked.push_back(s.name);
    for (auto& p : popups) shown.push_back(p.title);
    EXPECT_EQ(asked, c.scenes);
    EXPECT_EQ(shown, c.popups);
    if (!c.overlay.empty()) {
      // Slides up for 300 ms, then it is gone.
      rt().advance(150);
      // Half of the 300 ms has moved the view by half of the 480 screen height, to -240.
      EXPECT_NEAR(rt().scenes().overlay()->view()->y, -240, 1e-9);
      rt().advance(150);
      EXPECT_EQ(rt().scenes().overlayName(), "");
    } else {
      EXPECT_EQ(rt().scenes().overlayName(), overlayBefore);
    }
    // Both logs belong to the fixture and would otherwise carry over into the next row.
    scenes.clear();
    popups.clear();
  }
}

TEST_F(DeviceButtonsTest, TheSceneTargetTakesTheBackOptionsWithItsOwnParametersOrNone) {
  fake->scene = "scenes.scene_friends";
  press();
  fake->params = Value{{"newGame", false}};
  press();
  ASSERT_EQ(scenes.size(), 2u);
  // A copy, so erasing the parameters here leaves the shared back record whole.
  Value o = css.sceneOptionsBack;
  o.erase("params");
  EXPECT_EQ(o["effect"], "iosSlideRight");
  // Without parameters of its own the target gets no "params" key at all, not even the map that
  // the back record holds.
  EXPECT_EQ(scenes[0].options, o);
  o["params"] = fake->params;
  EXPECT_EQ(scenes[1].options, o);
}

// The app's own sources read the target the screen utilities keep.
TEST_F(DeviceButtonsTest, TheAppsSourcesReadTheTargetSetAndroidBackLocationKept) {
  // Put in place after the module has loaded, so this works only if the module looks up its
  // sources when the key is pressed.
  appContext().backKeySources = std::make_shared<SceneBackKeySources>();
  setAndroidBackLocation("scenes.scene_main");
  EXPECT_TRUE(press());
  int called = 0;
  // The function takes the place of the scene as target, and its parameters are stored with it
  // although this press changes no scene.
  setAndroidBackLocation(BackTarget([&] { ++called; }), Value{{"tournamentID", "t1"}});
  EXPECT_TRUE(press());
  setAndroidBackLocation("scenes.scene_options");  // the parameters stay
  EXPECT_TRUE(press());
  // Three presses give two scene changes, because the middle one called the function.
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].name, "scenes.scene_main");
  EXPECT_FALSE(scenes[0].options.contains("params"));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(scenes[1].name, "scenes.scene_options");
  EXPECT_EQ(scenes[1].options["params"], (Value{{"tournamentID", "t1"}}));
  EXPECT_TRUE(popups.empty());
}

// The exit popup's Exit button is its back button: a second back suspends.
TEST_F(DeviceButtonsTest, TwoBacksWithNoTargetLeaveTheApp) {
  // Stands in for the popup queue: it records the popup and then lets the fake report it as
  // visible, with Exit as its back button. The second press therefore finds an open popup.
  queue->onShow = [this](const PopupOptions& p) {
    popups.push_back(keyedPopup(p));
    ASSERT_EQ(p.buttons.size(), 2u);
    EXPECT_TRUE(p.buttons[0].backButton);
    EXPECT_FALSE(p.buttons[1].backButton);
    // Cancel carries no function of its own.
    EXPECT_FALSE(p.buttons[1].func);
    fake->popup = true;
    fake->backButton = p.buttons[0].func;
  };
  EXPECT_TRUE(press());
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].text, "main_confirmExitPopup_msg");
  EXPECT_EQ(popups[0].buttons[0].label, "button_exit");
  EXPECT_EQ(popups[0].buttons[1].label, "button_cancel");
  // The first back only asks; nothing is suspended until Exit is called.
  EXPECT_EQ(platform::native().suspendRequests(), 0);
  EXPECT_TRUE(press());
  EXPECT_EQ(platform::native().suspendRequests(), 1);
  // The second press went to the open popup and did not ask for another one.
  EXPECT_EQ(popups.size(), 1u);
}

TEST_F(DeviceButtonsTest, OtherKeysAndPhasesPassAndTheSimulatorsOwnKeysDoTheirWork) {
  platform::console().setCapturing(true);
  struct Case {
    const char* key;
    const char* phase;
    const char* environment;
    bool consumed;
    bool exitPopup;
  };
  const std::vector<Case> cases = {
      {"back", "up", "simulator", false, false}, {"x", "down", "simulator", false, false},
      {"b", "down", "simulator", true, true},    {"b", "down", "device", false, false},
      {"back", "down", "device", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.phase + " " + c.environment);
    platform::systemInfo().environment = c.environment;
    popups.clear();
    EXPECT_EQ(press(c.key, c.phase), c.consumed);
    EXPECT_EQ(popups.size(), c.exitPopup ? 1u : 0u);
    // Every key is logged with its phase, including those that are passed on.
    EXPECT_TRUE(platform::console().capturedContains(std::string("Key pressed\t") + c.key + "\t" + c.phase));
  }
  platform::systemInfo().environment = "simulator";
  popups.clear();
  // "s" saves the scene's view, "d" the screen; only "d" is consumed.
  EXPECT_FALSE(press("s"));
  EXPECT_TRUE(press("d"));
  // Both file names carry the time in whole seconds, so it is cut to an integer before the names
  // are built.
  const std::string now = std::to_string(static_cast<long long>(platform::unixTime()));
  EXPECT_TRUE(std::filesystem::exists(docs.path / (now + "_scenes.scene_gameView.png")));
  EXPECT_TRUE(std::filesystem::exists(docs.path / ("capture_" + now + ".png")));
  EXPECT_TRUE(popups.empty());
  // Unloaded: the key is the platform's again.
  DeviceButtons.release();
  EXPECT_FALSE(press());
}

}  // namespace
}  // namespace vantor::test
