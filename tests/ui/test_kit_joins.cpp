// The kit's parts joined as the app runs them: the real status overlay holds
// popups back, the back key presses the real overlay's back button, and the
// queue's scene changes go through the back-swipe layer.
#include "backswipelib.h"
#include "modules/DeviceButtons.h"
#include "modules/StatusOverlay.h"
#include "popup_fixture.h"

namespace vantor::test {
namespace {

class KitJoinsTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    pop.statusOverlayShown = Popup().statusOverlayShown;  // the app's own join, not the fixture's stand-in
    backswipelib.load();
    DeviceButtons.load();
  }
  static bool back() { return platform::keys::inject("back", "down"); }
};

TEST_F(KitJoinsTest, APopupWaitsForTheStatusOverlayAndShowsWhenItHasFolded) {
  StatusPopup.update("Connecting");
  pop.show(popup("Later"));
  advance(50);
  EXPECT_EQ(visibleTitle(), "");
  StatusPopup.hide();
  advance(100);
  EXPECT_EQ(visibleTitle(), "") << "still folding";
  advance(400);
  EXPECT_EQ(visibleTitle(), "Later");
}

TEST_F(KitJoinsTest, TheBackKeyPressesTheVisiblePopupsBackButtonOnly) {
  int ran = 0;
  pop.show(popup("Two ways", "", {PopupButton("Yes", [&] { ++ran; }), PopupButton("No", [&] { ran += 10; })}));
  advance(300);
  ASSERT_EQ(visibleTitle(), "Two ways");
  EXPECT_TRUE(back());
  advance(1000);
  EXPECT_EQ(visibleTitle(), "Two ways") << "a popup whose buttons all act swallows the key";
  ASSERT_TRUE(press("No"));
  advance(1000);
  EXPECT_EQ(ran, 10);

  pop.show(popup("One way"));
  advance(300);
  ASSERT_EQ(visibleTitle(), "One way");
  EXPECT_TRUE(back());
  advance(1000);
  EXPECT_EQ(visibleTitle(), "");
  EXPECT_FALSE(pop.popupVisible);
}

TEST_F(KitJoinsTest, SceneChangesOfTheQueueArmTheBackSwipeOnlyWhenAsked) {
  pop.gotoScene("scenes.scene_b", sceneOptions(platform::Value(), false, true));
  advance(500);
  EXPECT_EQ(currentScene(), "scenes.scene_b");
  EXPECT_TRUE(backswipelib.backSwipeActive());
  pop.gotoScene("scenes.scene_c", sceneOptions());
  advance(500);
  EXPECT_EQ(currentScene(), "scenes.scene_c");
  EXPECT_FALSE(backswipelib.backSwipeActive());
}

}  // namespace
}  // namespace vantor::test
