// Screen utilities: back targets on scenes, the options icon, backgrounds,
// dotted rules, the lobby refresh and the answer to a friend search.
#include <gtest/gtest.h>

#include "account/FakeServices.h"
#include "platform/pixel_fixture.h"
#include "support/keyed_popups.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "functions/gui.h"
#include "modules/ComAppServices.h"
#include "modules/game/GameManager.h"
#include "modules/I18N.h"
#include "modules/css.h"
#include "modules/stopwatch.h"
#include "platform/files.h"
#include "platform/touch.h"
#include "ui_fixture.h"

namespace vantor::uitest {
namespace {

using platform::Value;
using vantor::test::FakeServices;
using vantor::test::keyedPopup;

// Scenes that do nothing but exist, so the current scene is a real one.
void registerScenes(std::initializer_list<const char*> names) {
  for (const char* n : names)
    platform::runtime().scenes().registerScene(n, [] { return std::make_unique<platform::FunctionScene>(); });
}
void showScene(const std::string& name) { platform::runtime().scenes().gotoScene(name); }

// A recording stand-in for the lobby, the friends list and the statistics popup.
struct FakeGui : GuiServices {
  std::vector<std::string>* log = nullptr;
  std::optional<std::string> field;
  std::function<size_t()> popupsShown;
  void addFriend(const std::string& name) override {
    log->push_back("addFriend " + name + " after " + std::to_string(popupsShown()) + " popups");
  }
  void showStatistics(const std::string& name) override { log->push_back("statistics " + name); }
  std::optional<std::string> nameFieldText() override { return field; }
};

struct GuiTest : UiTest {
  std::shared_ptr<FakeServices> fake = std::make_shared<FakeServices>();
  std::shared_ptr<FakeGui> gui = std::make_shared<FakeGui>();
  std::vector<std::string> log;  // what happened, in order
  void SetUp() override {
    UiTest::SetUp();
    registerScenes({"scenes.scene_main", "scenes.scene_gameView", "scenes.scene_findFriendsNoFB",
                    "scenes.scene_options"});
    installAccountServices(fake);
    installPopupQueue(fake);
    gui->log = &log;
    gui->popupsShown = [f = fake.get()] { return f->popups.size(); };
    installGuiServices(gui);
    _l.load("strings");
    ASSERT_FALSE(_l.strings.empty());
    vantor::test::echoCatalogue(_l);
  }
  void TearDown() override {
    installAccountServices(nullptr);
    resetPopupQueue();
    installGuiServices(nullptr);
    UiTest::TearDown();
  }
};

TEST_F(GuiTest, BackTargetsLiveOnTheirScene) {
  showScene("scenes.scene_options");
  platform::Scene* options = platform::runtime().scenes().current();
  EXPECT_EQ(backLocation(options), nullptr);
  setAndroidBackLocation("scenes.scene_main", Value{{"tab", 2}});
  ASSERT_NE(backLocation(options), nullptr);
  EXPECT_EQ(backLocation(options)->returnTo.scene, "scenes.scene_main");
  // A new target without parameters keeps the parameters stored before.
  int called = 0;
  setAndroidBackLocation(std::function<void()>([&] { ++called; }));
  const BackLocation* b = backLocation(options);
  ASSERT_TRUE(b->returnTo.isFunction());
  b->returnTo.func();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(b->backButtonParams, (Value{{"tab", 2}}));
  // No target: the back key asks whether to leave the app.
  setAndroidBackLocation(BackTarget{}, Value::object());
  EXPECT_FALSE(backLocation(options)->returnTo.isScene());
  EXPECT_FALSE(backLocation(options)->returnTo.isFunction());
  EXPECT_EQ(backLocation(options)->backButtonParams, Value::object());

  // Each scene has its own; a scene made again starts without one.
  showScene("scenes.scene_main");
  setAndroidBackLocation("scenes.scene_first");
  platform::Scene* lobby = platform::runtime().scenes().current();
  EXPECT_EQ(backLocation(lobby)->returnTo.scene, "scenes.scene_first");
  EXPECT_TRUE(backLocation(lobby)->backButtonParams.is_null());
  ASSERT_TRUE(platform::runtime().scenes().removeScene("scenes.scene_options"));
  showScene("scenes.scene_options");
  EXPECT_EQ(backLocation(platform::runtime().scenes().current()), nullptr);
  EXPECT_EQ(backLocation(lobby)->returnTo.scene, "scenes.scene_first");
}

TEST_F(GuiTest, DottedLineDashes) {
  struct Case {
    double y, from, to;
    std::vector<double> starts;
  } cases[] = {
      {10, 0, 14, {0, 7}},
      {10, 0, 0, {0}},      // at least one dash
      {10, 20, 5, {20}},    // from beyond to: still one
      {3, 0, 15, {0, 7, 14}},  // the last reaches 18, beyond 15
  };
  for (const auto& c : cases) {
    platform::Group* g = dottedLine(c.y, c.from, c.to);
    ASSERT_EQ(g->numChildren(), static_cast<int>(c.starts.size())) << c.from << ".." << c.to;
    for (int i = 0; i < g->numChildren(); ++i) {
      platform::Bounds b = g->child(i)->contentBounds();
      EXPECT_NEAR(b.xMin, c.starts[i], 0.51);
      EXPECT_NEAR(b.xMax, c.starts[i] + 4, 0.51);
      EXPECT_EQ(g->child(i)->strokeWidth, 1);
    }
    EXPECT_EQ(g->alpha, 0.7);
    EXPECT_EQ(actualY(*g), c.y);
    g->removeSelf();
  }
}

TEST_F(GuiTest, BackgroundColoursAreOpaqueUnlessGivenAnAlpha) {
  struct Case {
    Value color;
    Rgb want;
  } cases[] = {
      {Value::array({1, 0, 0}), {255, 0, 0}},
      {Value::array({0, 0, 1, 0.5}), {0, 0, 128}},  // half over the black screen
      {Value(0.5), {128, 128, 128}},
  };
  for (const auto& c : cases) {
    platform::Rect* r = getBackground(c.color);
    EXPECT_EQ(r->x, css.originX);
    EXPECT_EQ(r->width(), css.W);
    EXPECT_EQ(r->height(), css.H);
    platform::Renderer& rd = draw();
    EXPECT_TRUE(near(rd.pixelAt(5, 5), c.want)) << c.color.dump();
    EXPECT_TRUE(near(rd.pixelAt(315, 475), c.want)) << c.color.dump();
    r->removeSelf();
  }
}

TEST_F(GuiTest, LobbyRefreshFollowsTheFlagsAndTheCurrentScene) {
  struct Case {
    bool lobbyLoaded;
    const char* scene;
    bool syncing, force, rebuilt;
  } cases[] = {
      {true, "scenes.scene_main", false, false, true},
      {true, "scenes.scene_main", true, false, false},   // syncing: not even on the lobby
      {true, "scenes.scene_main", true, true, true},
      {true, "scenes.scene_gameView", false, false, false},
      {true, "scenes.scene_gameView", false, true, true},  // forced: also under the table screen
      {false, "scenes.scene_main", false, true, false},  // the lobby never loaded
  };
  for (const auto& c : cases) {
    int rebuilt = 0;
    gui->renderTourneyRows = nullptr;
    if (c.lobbyLoaded) gui->renderTourneyRows = [&] { ++rebuilt; };
    showScene(c.scene);
    _updateMainSceneTourneyRows(c.syncing, c.force);
    EXPECT_EQ(rebuilt, c.rebuilt ? 1 : 0) << c.scene << " syncing " << c.syncing << " force " << c.force;
  }
}

TEST_F(GuiTest, OptionsIconGoesToItsSceneWhenReleasedOnIt) {
  // The icon image, where the theme keeps it.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantor-gui-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "img/default");
  writePng(dir / "img/default/options.png", 30, 30, [](int, int) { return Rgb{255, 255, 255}; });
  struct ResourceRoot {
    std::string old = platform::files().root(platform::Folder::Resource);
    std::filesystem::path dir;
    ~ResourceRoot() {
      platform::files().setRoot(platform::Folder::Resource, old);
      std::filesystem::remove_all(dir);
    }
  } restore{.dir = dir};
  platform::files().setRoot(platform::Folder::Resource, dir.string());

  showScene("scenes.scene_main");
  platform::Group* g = optionIcon("scenes.scene_options");
  auto* icon = platform::display::findByName(g, "optionsIcon");
  ASSERT_NE(icon, nullptr);
  platform::Bounds b = icon->contentBounds();
  EXPECT_EQ(b.xMin, 275);
  EXPECT_EQ(b.yMin, 15);
  EXPECT_EQ(b.xMax, 305);
  EXPECT_EQ(icon->alpha, 0.5);

  using platform::TouchPhase;
  namespace touch = platform::touch;
  EXPECT_TRUE(touch::inject(TouchPhase::Began, 300, 20));
  EXPECT_EQ(icon->fill.color, css.mainTextColorTouch);
  EXPECT_TRUE(touch::inject(TouchPhase::Moved, 100, 200));  // held by the icon
  EXPECT_TRUE(touch::inject(TouchPhase::Ended, 100, 200));  // released elsewhere
  EXPECT_EQ(icon->fill.color, css.colors.white);
  EXPECT_TRUE(fake->sceneChanges.empty());

  // Released on it: one map of its own, the same for every tap, whatever
  // the shared map holds.
  withParams(css.sceneOptions, {{"referrer", "ann"}});
  EXPECT_TRUE(touch::tap(300, 20));
  EXPECT_TRUE(touch::tap(260, 59));  // the pad's edge counts
  ASSERT_EQ(fake->sceneChanges.size(), 2u);
  for (const auto& [name, params] : fake->sceneChanges) {
    EXPECT_EQ(name, "scenes.scene_options");
    EXPECT_EQ(params, Value::object());
  }
  g->removeSelf();
}

// ---- The answer to a friend search

struct FriendSearchTest : GuiTest {
  // The popup shown, by its catalogue keys.
  vantor::test::KeyedPopup popup() {
    EXPECT_EQ(fake->popups.size(), 1u);
    return keyedPopup(fake->popups.back());
  }
  void press(const std::string& key) {
    auto p = popup();
    for (auto& b : p.buttons)
      if (b.label == key) {
        if (b.func) b.func();
        return;
      }
    ADD_FAILURE() << "no button " << key;
  }
  std::vector<std::vector<std::string>> analyticsOf(const std::string& kind) {
    std::vector<std::vector<std::string>> out;
    for (const auto& a : fake->analytics)
      if (a[0] == kind) out.push_back(a);
    return out;
  }
};

TEST_F(FriendSearchTest, AServerErrorTellsSoAndAddsNobody) {
  _stopwatch.start("findFriend");
  friendRequestResponse({{"_name", "userExists"}, {"error", 1}, {"result", 1}, {"name", "bob"}});
  auto p = popup();
  EXPECT_EQ(p.title, "server_error_title");
  EXPECT_EQ(p.text, "server_error_msg");
  ASSERT_EQ(p.buttons.size(), 1u);
  EXPECT_EQ(p.buttons[0].label, "button_ok");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fake->waitHidden, 1);
  EXPECT_EQ(analyticsOf("error"), (std::vector<std::vector<std::string>>{{"error", "Find friend server error", "", ""}}));
  EXPECT_EQ(analyticsOf("timing").size(), 1u);
}

TEST_F(FriendSearchTest, NotFoundNamesTheSearchedPlayerAndOffersAnInvitation) {
  showScene("scenes.scene_findFriendsNoFB");
  gui->field = "  ann ";  // the reply carries no name: the scene's field does
  friendRequestResponse({{"_name", "userExists"}, {"result", 0}});
  auto p = popup();
  EXPECT_EQ(p.title, "findFriend_not_found_title");
  EXPECT_EQ(p.args, (std::vector<Value>{"ANN", "ANN"}));
  EXPECT_TRUE(analyticsOf("timing").empty());  // the stopwatch was not running
  press("findFriend_button_invite");
  ASSERT_EQ(fake->sceneChanges.size(), 1u);
  EXPECT_EQ(fake->sceneChanges[0].first, "scenes.scene_invite_refer");
  press("button_back");
  auto events = analyticsOf("event");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0][3], "Not found");
  EXPECT_EQ(events[1][3], "Invite button clicked");
  EXPECT_EQ(events[2][3], "Back button clicked");
  EXPECT_TRUE(log.empty());
}

TEST_F(FriendSearchTest, AFoundPlayerIsAddedBeforeThePopupAndContinuesByWhereTheSearchCameFrom) {
  struct Case {
    const char* scene;
    bool forReferrer;
    std::string next;  // the scene gone to, or the statistics shown
    Value params;
  } cases[] = {
      {"scenes.scene_findFriendsNoFB", false, "scenes.scene_friends", {{"newGame", false}}},
      {"scenes.scene_main", false, "statistics bob", nullptr},  // the "friendAddedYou" path
      {"scenes.scene_options", true, "scenes.scene_referralAdd", {{"referrer", "bob"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    css = Css();
    fake->popups.clear();
    fake->sceneChanges.clear();
    log.clear();
    showScene(c.scene);
    friendRequestResponse({{"_name", "userExists"}, {"result", 1}, {"name", "bob"}}, c.forReferrer);
    EXPECT_EQ(log, (std::vector<std::string>{"addFriend bob after 0 popups"}));
    auto p = popup();
    EXPECT_EQ(p.title, "findFriend_found_title");
    EXPECT_EQ(p.args, (std::vector<Value>{"BOB"}));
    ASSERT_EQ(fake->popups[0].buttons.size(), 1u);
    EXPECT_TRUE(fake->popups[0].buttons[0].backButton);
    press("button_continue");
    if (c.params.is_null()) {
      EXPECT_EQ(log.back(), c.next);
      EXPECT_TRUE(fake->sceneChanges.empty());
    } else {
      ASSERT_EQ(fake->sceneChanges.size(), 1u);
      EXPECT_EQ(fake->sceneChanges[0].first, c.next);
      EXPECT_EQ(fake->sceneChanges[0].second, c.params);
      // Written into the shared map: a later forward navigation still sees it.
      EXPECT_EQ(withParams(css.sceneOptions)["params"], c.params);
    }
  }
}

TEST_F(FriendSearchTest, AddingBackAFriendAnswersThroughTheSameRoad) {
  // The link's "friendAddedYou" asks whether the player exists; the reply
  // is answered as a search's, here on the lobby.
  showScene("scenes.scene_main");
  ComAppServices().sendUserExistsRequest("bob");
  ASSERT_EQ(fake->sentNamed("userExists").size(), 1u);
  EXPECT_EQ(fake->sentNamed("userExists")[0]["name"], "bob");
  fake->reply({{"_name", "userExists"}, {"result", 1}, {"name", "bob"}});
  EXPECT_EQ(log, (std::vector<std::string>{"addFriend bob after 0 popups"}));
  press("button_continue");
  EXPECT_EQ(log.back(), "statistics bob");
}

TEST_F(FriendSearchTest, TheLinksRefreshAsksOutsideASyncAndTheCleanersIsForced) {
  int rebuilt = 0;
  gui->renderTourneyRows = [&] { ++rebuilt; };
  showScene("scenes.scene_gameView");
  ComAppServices().updateMainSceneTourneyRows();
  EXPECT_EQ(rebuilt, 0);  // not under the table screen
  // The manager's screens as the app gives them: the cleaner's rebuild.
  AppManagerScreens().renderTourneyRows();
  EXPECT_EQ(rebuilt, 1);
  showScene("scenes.scene_main");
  ComAppServices().updateMainSceneTourneyRows();
  EXPECT_EQ(rebuilt, 2);
}

TEST_F(FriendSearchTest, AReplyWithNoOutcomeShowsNothing) {
  friendRequestResponse({{"_name", "userExists"}, {"name", "bob"}});
  EXPECT_TRUE(fake->popups.empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fake->waitHidden, 1);
}

}  // namespace
}  // namespace vantor::uitest

namespace vantor::uitest {
namespace {

// The pieces on a drawn screen, on both content areas: the rule's dashes
// and gaps show under a header's line, the options pad fills its corner.
TEST(GuiScreenTest, RuleAndOptionsPadOnTheScreen) {
  for (auto [pw, ph] : {std::pair{320, 480}, {640, 1136}}) {
    freshScreen(pw, ph);
    const double k = platform::runtime().metrics().scale;
    getBackground(css.colors.black);
    dottedLine(css.header.lineY, css.body.minX, css.body.maxX);
    optionIcon("scenes.scene_options");
    platform::Renderer& rd = platform::render::renderer();
    rd.draw();
    keepScreenshot(rd, "gui_" + std::to_string(pw) + "x" + std::to_string(ph));
    auto at = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * k), static_cast<int>(y * k)); };
    Rgb bg = toRgb(css.colors.black);
    int lit = level(at(css.body.minX + 2, css.header.lineY));
    EXPECT_GT(lit, level(css.colors.black) + 60);                      // a dash
    EXPECT_TRUE(near(at(css.body.minX + 5.5, css.header.lineY), bg));  // the gap after it
    EXPECT_GT(level(at(292, css.header.lineY)), level(css.colors.black) + 60);  // the last dash, 290..294
    EXPECT_TRUE(near(at(295.5, css.header.lineY), bg));
    EXPECT_TRUE(near(at(css.W - 2, 2), toRgb(css.mainTextColor)));   // the pad
    EXPECT_TRUE(near(at(css.W - 62, 2), bg));
    EXPECT_TRUE(near(at(css.centerX, css.H - 2), bg));  // the background reaches the bottom
  }
  platform::resetRuntime();
  freshAppContext();
}

}  // namespace
}  // namespace vantor::uitest
