// A fresh app context takes the UI kit's frame away from the runtime: no
// zone, no overlay, no key listener, no pending time-out.
#include "backswipelib.h"
#include "modules/ComAppServices.h"
#include "modules/DeviceButtons.h"
#include "modules/LoadScreen.h"
#include "modules/StatusOverlay.h"
#include "frame_fixture.h"

namespace vantor::test {
namespace {

class FrameContextTest : public FrameTest {};

TEST_F(FrameContextTest, AFreshContextLeavesNothingOfTheFrameInTheRuntime) {
  auto& stage = rt().stage();
  rt().scenes().layer();
  const int before = stage.numChildren();
  backswipelib.load();
  StatusPopup.update("connecting");
  DeviceButtons.load();
  loadScreen.showWait(20);
  ASSERT_NE(platform::display::findByName(&stage, "backSwipeZone"), nullptr);
  ASSERT_TRUE(platform::keys::inject("back"));
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(rt().scenes().effects().count("iosSlideLeft"), 1u);

  freshAppContext();
  installPopupQueue(queue);
  EXPECT_EQ(platform::display::findByName(&stage, "backSwipeZone"), nullptr);
  EXPECT_EQ(platform::display::findByName(&stage, "statusPopup"), nullptr);
  EXPECT_EQ(rt().scenes().layer()->parent(), &stage);
  EXPECT_EQ(stage.numChildren(), before);
  EXPECT_EQ(rt().scenes().effects().count("iosSlideLeft"), 0u);
  EXPECT_FALSE(platform::native().isActivityIndicatorShown());
  EXPECT_FALSE(platform::keys::inject("back"));
  rt().advance(30000);
  EXPECT_EQ(popups.size(), 1u);  // no time-out popup
  EXPECT_FALSE(statusOverlayShown());
}

// The link, the account modules and the tourney manager show their status
// texts and waits in the real overlay and indicator.
TEST_F(FrameContextTest, TheModulesStatusTextsAndWaitsReachTheOverlayAndTheIndicator) {
  comAppServices().statusUpdate("Connecting", false);
  EXPECT_TRUE(statusOverlayShown());
  EXPECT_EQ(StatusPopup.msg()->text(), "CONNECTING");
  comAppServices().statusHide();
  EXPECT_FALSE(statusOverlayShown());

  ManagerScreens& screens = *_gm.services.screens;
  screens.statusUpdate("cleaning_complete", true);
  EXPECT_TRUE(statusOverlayShown());
  EXPECT_EQ(StatusPopup.msg()->alpha, 0);
  int started = 0;
  screens.showWait([&] { ++started; });
  EXPECT_TRUE(loadScreen.isWaiting());
  rt().advance(100);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(statusOverlayShown());  // the hide-soon text went on the next frame

  loadScreen.hideWait();
  accountServices().showWait(_defaultTimeOut);
  EXPECT_TRUE(platform::native().isActivityIndicatorShown());
  accountServices().hideWait();
  EXPECT_FALSE(loadScreen.isWaiting());
  EXPECT_FALSE(platform::native().isActivityIndicatorShown());
}

}  // namespace
}  // namespace vantor::test
