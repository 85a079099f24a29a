// The popup queue on the manual clock, through the real overlay: what waits
// behind a visible popup, what the status and share overlays hold, chained
// popups, dismissal exactly once per showing, and "dismissPopup".
#include "modules/game/GameManager.h"
#include "popup_fixture.h"

namespace vantor::test {
namespace {

using PopupQueueTest = PopupFixture;

// A button's function asks for the next popup and a scene change: both wait
// until the first popup has gone, 550 ms after the release, and the popup
// that follows carries its own analytics name once.
TEST_F(PopupQueueTest, WhatAButtonAsksForFollowsThePopup) {
  PopupOptions second = popup("Second");
  second.analyticsName = "Chained";
  int ran = 0;
  pop.show(popup("First", "", {PopupButton("Go", [&] {
                                 ++ran;
                                 pop.show(second);
                                 pop.gotoScene("scenes.scene_b", sceneOptions());
                               })}));
  advance(300);
  ASSERT_EQ(visibleTitle(), "First");
  EXPECT_EQ(pop.shownOptions()->analyticsName, "Popup First");
  ASSERT_TRUE(press("Go"));
  press("Go");  // the first release won; the popup takes no more
  EXPECT_EQ(ran, 1);
  advance(549);
  EXPECT_TRUE(pop.popupVisible);
  EXPECT_EQ(pop.shownOptions()->title, "First");
  advance(1);
  EXPECT_EQ(visibleTitle(), "Second");
  EXPECT_EQ(pop.shownOptions()->analyticsName, "Popup Chained");
  EXPECT_EQ(second.analyticsName, "Chained");
  // The scene change waits behind the second popup.
  advance(2000);
  EXPECT_EQ(currentScene(), "scenes.scene_a");
  pop.hide();
  advance(550);
  EXPECT_EQ(currentScene(), "scenes.scene_b");
  EXPECT_EQ(visibleTitle(), "");
}

// Scene changes asked for under a popup are performed after it, in order,
// one right after the other.
TEST_F(PopupQueueTest, SceneChangesWaitBehindAVisiblePopupAndRunInOrder) {
  pop.show(popup("Shown"));
  pop.gotoScene("scenes.scene_b", sceneOptions());
  pop.gotoScene("scenes.scene_c", sceneOptions());
  advance(300);
  EXPECT_EQ(currentScene(), "scenes.scene_a");
  pop.hide();
  advance(549);
  EXPECT_EQ(currentScene(), "scenes.scene_a");
  advance(1);
  EXPECT_EQ(arrived, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(currentScene(), "scenes.scene_c");
}

// The status overlay holds popups, never scene changes; its hiding runs the
// queue only when no popup is visible.
TEST_F(PopupQueueTest, TheStatusOverlayHoldsPopupsOnly) {
  statusShown = true;
  pop.show(popup("Held"));
  pop.gotoScene("scenes.scene_b", sceneOptions());
  EXPECT_EQ(currentScene(), "scenes.scene_b");
  EXPECT_FALSE(pop.popupVisible);
  statusShown = false;
  platform::dispatchEvent({{"name", "statusPopup"}, {"id", "hidden"}});
  EXPECT_EQ(visibleTitle(), "Held");
}

// [popup A, scene change S] with A held by the status overlay: A stays first,
// opens when the overlay has hidden, and S waits until A is dismissed. A
// hiding of the status overlay under a visible popup runs nothing.
TEST_F(PopupQueueTest, AHeldPopupStaysAtTheHeadWithWhatFollowsIt) {
  pop.show(popup("Front"));
  statusShown = true;
  pop.show(popup("A"));
  pop.gotoScene("scenes.scene_b", sceneOptions());
  platform::dispatchEvent({{"name", "statusPopup"}, {"id", "hidden"}});
  EXPECT_EQ(visibleTitle(), "Front");
  pop.hide();
  advance(600);
  EXPECT_EQ(visibleTitle(), "");
  EXPECT_EQ(currentScene(), "scenes.scene_a");
  statusShown = false;
  platform::dispatchEvent({{"name", "statusPopup"}, {"id", "other"}});
  EXPECT_EQ(visibleTitle(), "");
  platform::dispatchEvent({{"name", "statusPopup"}, {"id", "hidden"}});
  EXPECT_EQ(visibleTitle(), "A");
  EXPECT_EQ(currentScene(), "scenes.scene_a");
  pop.hide();
  advance(550);
  EXPECT_EQ(currentScene(), "scenes.scene_b");
}

// A popup asked for while the share overlay is up opens on the share
// overlay's exit event, not when the overlay merely goes.
TEST_F(PopupQueueTest, TheShareOverlayHoldsPopupsUntilItsExitEvent) {
  auto& scenes = platform::runtime().scenes();
  scenes.registerScene(kShareScene, [] { return std::make_unique<platform::FunctionScene>(); });
  ASSERT_TRUE(scenes.showOverlay(kShareScene));
  pop.show(popup("After sharing"));
  EXPECT_FALSE(pop.popupVisible);
  scenes.hideOverlay("slideUp", 300);
  advance(1000);
  EXPECT_FALSE(pop.popupVisible);
  platform::dispatchEvent({{"name", "sceneEvent"}, {"type", "exitScene"}, {"sceneName", "scene_shareImage"}});
  EXPECT_EQ(visibleTitle(), "After sharing");
}

// However the first popup goes, it is reported gone once: the next popup
// opens once, and the one behind it waits until that one has gone in turn.
TEST_F(PopupQueueTest, DismissalIsReportedOncePerShowing) {
  struct Case {
    const char* what;
    std::function<void()> at50ms;  // 50 ms after the release
    double nextOpensAt;            // ms after the release
    bool closeAtOnce;              // the button's function closes the overlay itself
  };
  const std::vector<Case> cases = {
      {"a plain release", [] {}, 550, false},
      {"a second hide and a matching dismissPopup", [] {
         pop.hide();
         pop.hide();
         platform::dispatchEvent({{"name", "dismissPopup"}, {"id", "first"}});
       }, 550, false},
      {"a cancelled fade", [] { platform::transition::cancelAll(); }, 550, false},
      {"an instant close", [] {}, 0, true},
      {"a scene change past the queue", [] { backswipelib.changeScene("scenes.scene_c", sceneOptions()); }, 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    pop.show(popup("First", "first", {PopupButton("Close", [&] {
                                       if (c.closeAtOnce) platform::runtime().scenes().hideOverlay("slideDown", 0);
                                     })}));
    pop.show(popup("Second"));
    pop.show(popup("Third"));
    advance(300);
    ASSERT_TRUE(press("Close"));
    advance(0);
    if (c.nextOpensAt == 0) EXPECT_EQ(visibleTitle(), "Second");
    advance(50);
    c.at50ms();
    advance(0);
    if (c.nextOpensAt > 50) {
      advance(c.nextOpensAt - 51);
      EXPECT_EQ(pop.shownOptions() ? pop.shownOptions()->title : "", "First");
      advance(1);
    }
    EXPECT_EQ(visibleTitle(), "Second");
    advance(3000);
    EXPECT_EQ(visibleTitle(), "Second");
    pop.hide();
    advance(550);
    EXPECT_EQ(visibleTitle(), "Third");
  }
}

// "dismissPopup" {id} closes the visible popup with that id (one waiting
// with the same id follows it) or drops every waiting one with it; without
// an id, or with one nobody has, it changes nothing.
TEST_F(PopupQueueTest, DismissPopupClosesOrDrops) {
  struct Case {
    const char* what;
    platform::Value event;
    std::vector<std::string> seen;  // the titles shown afterwards, one after another
  };
  const std::vector<Case> cases = {
      {"the visible one's id", {{"name", "dismissPopup"}, {"id", "x"}}, {"x2", "y1", "y2", "plain"}},
      {"a waiting id", {{"name", "dismissPopup"}, {"id", "y"}}, {"x1", "x2", "plain"}},
      {"no id", {{"name", "dismissPopup"}}, {"x1", "x2", "y1", "y2", "plain"}},
      {"an empty id", {{"name", "dismissPopup"}, {"id", ""}}, {"x1", "x2", "y1", "y2", "plain"}},
      {"an unknown id", {{"name", "dismissPopup"}, {"id", "z"}}, {"x1", "x2", "y1", "y2", "plain"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (auto [title, id] : {std::pair{"x1", "x"}, {"x2", "x"}, {"y1", "y"}, {"y2", "y"}, {"plain", ""}})
      pop.show(popup(title, id));
    advance(300);
    platform::dispatchEvent(c.event);
    advance(550);
    std::vector<std::string> seen;
    for (int i = 0; i < 10 && !visibleTitle().empty(); ++i) {
      seen.push_back(visibleTitle());
      pop.hide();
      advance(550);
    }
    EXPECT_EQ(seen, c.seen);
  }
}

// The tourney manager's screens as the app gives them: its dismissal goes
// through the queue, its scenes are the scene manager's.
TEST_F(PopupQueueTest, TheManagersScreensUseTheQueueAndTheSceneManager) {
  AppManagerScreens screens;
  pop.show(popup("Rematch?", "rematch"));
  pop.show(popup("plain"));
  advance(300);
  ASSERT_EQ(visibleTitle(), "Rematch?");
  screens.dismissPopup("rematch");
  advance(550);
  EXPECT_EQ(visibleTitle(), "plain");
  EXPECT_EQ(screens.currentScene(), "scenes.scene_a");
  EXPECT_TRUE(screens.sceneExists("scenes.scene_b"));
  EXPECT_FALSE(screens.sceneExists("scenes.scene_none"));
}

}  // namespace
}  // namespace vantor::test
