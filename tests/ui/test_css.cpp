// The style table: geometry derived from the display, the faces it names,
// and the shared parameters of its scene-options records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/Popup.h"
#include "modules/css.h"
#include "platform/render.h"
#include "ui_fixture.h"

namespace vantor::uitest {
namespace {

using platform::Value;

struct Geometry {
  int pixelW, pixelH;
  double W, H, centerY, popupY, kvkMaxY, potY, defaultVertMargin, cardCommunityY, gameTextY, footerMidY;
};

TEST(CssTest, GeometryFollowsTheContentArea) {
  const Geometry cases[] = {
      // 320 x 480 content and a taller 320 x 568 one (at twice the pixels).
      {320, 480, 320, 480, 240, 464, 416, 216, 7, 220, 260, 454},
      {640, 1136, 320, 568, 284, 552, 504, 256, 8, 260, 301, 542},
  };
  for (const auto& g : cases) {
    SCOPED_TRACE(std::to_string(g.pixelW) + "x" + std::to_string(g.pixelH));
    freshScreen(g.pixelW, g.pixelH);
    EXPECT_EQ(css.W, g.W);
    EXPECT_EQ(css.H, g.H);
    EXPECT_EQ(css.centerX, 160);
    EXPECT_EQ(css.centerY, g.centerY);
    EXPECT_EQ(css.originX, 0);
    EXPECT_EQ(css.maxVisibleY, g.H);
    EXPECT_EQ(css.popup.x, 30);
    EXPECT_EQ(css.popup.y, g.popupY);
    EXPECT_EQ(css.popup.textX, 52);
    EXPECT_EQ(css.popup.bodyWidth, 216);
    EXPECT_EQ(css.popup.lineLength, 216);
    EXPECT_EQ(css.body.minX, 24);
    EXPECT_EQ(css.body.minY, 98);
    EXPECT_EQ(css.body.maxX, 296);
    EXPECT_EQ(css.body.maxY, g.H - 15);
    EXPECT_EQ(css.body.width, 272);
    EXPECT_EQ(css.body.optionsIconX, 290);
    EXPECT_EQ(css.kvk.minY, 64);
    EXPECT_EQ(css.kvk.maxY, g.kvkMaxY);
    EXPECT_EQ(css.kvk.footer.midY, g.footerMidY);
    EXPECT_EQ(css.kvk.contentTopMargin, 1);
    EXPECT_EQ(css.kvk.defaultVertMargin, g.defaultVertMargin);
    EXPECT_EQ(css.kvk.stackWidthMin, 96);
    EXPECT_EQ(css.kvk.stackWidthMax, 288);
    EXPECT_EQ(css.kvk.potWidthMax, 288);
    EXPECT_EQ(css.kvk.potY, g.potY);
    EXPECT_EQ(css.kvk.cardPlayersWidth, 83);
    EXPECT_EQ(css.kvk.cardPlayersHeight, 51);
    EXPECT_EQ(css.kvk.cardCommunityWidth, 54);
    EXPECT_EQ(css.kvk.cardCommunityHeight, 33);
    EXPECT_EQ(css.kvk.cardCommunityRightMargin, 4);
    EXPECT_EQ(css.kvk.cardCommunityY, g.cardCommunityY);
    EXPECT_EQ(css.kvk.gameText.y, g.gameTextY);
    EXPECT_EQ(css.kvk.gameNameX, 274);
    const double xs[] = {15, 73, 131, 189, 247};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(css.kvk.cardCommunityCx(n), xs[n - 1]) << n;
  }
}

TEST(CssTest, VisibleBoundsTakeInTheBorders) {
  // 321 x 568 pixels: a 320 x 567 content area scaled to fit, with a thin
  // border at the sides.
  freshScreen(321, 568);
  const auto& m = platform::runtime().metrics();
  ASSERT_LT(css.originX, 0);
  EXPECT_EQ(css.minVisibleX, css.originX);
  EXPECT_NEAR(css.maxVisibleX - css.minVisibleX, 321 / m.scale, 1e-9);  // the whole screen's width
  EXPECT_NEAR(css.maxVisibleY - css.originY, 568 / m.scale, 1e-9);
  EXPECT_EQ(css.body.minX, css.originX + 24);
  EXPECT_EQ(css.body.maxX, css.maxVisibleX - 24);
  EXPECT_EQ(css.popup.y, css.maxVisibleY - 16);
  platform::resetRuntime();
  freshAppContext();
}

TEST(CssTest, TheSystemsFaceNamesAreOurFaces) {
  freshAppContext();
  const std::pair<std::string, std::string> faces[] = {
      {css.font, "font"}, {css.fontHeavy, "fontHeavy"}, {css.fontLight, "fontLight"}};
  for (const auto& [name, ours] : faces) {
    EXPECT_EQ(name.rfind("HeroicCondensed-", 0), 0u) << name;
    EXPECT_EQ(platform::fonts::pathFor(name), platform::fonts::pathFor(ours)) << name;
    EXPECT_FALSE(platform::fonts::pathFor(name).empty()) << name;
  }
  EXPECT_EQ(css.body.labelFont, css.fontLight);
  EXPECT_EQ(css.defaultProfileImage, "img/default/default_profile_image.png");
  EXPECT_EQ(css.kvk.share.imageAndroid_l, "img/default/androidShare_l.png");
}

TEST(CssTest, EveryImageItNamesIsAmongTheBuiltResources) {
  freshAppContext();
  const std::string images[] = {
      css.defaultProfileImage, css.header.backButton, css.body.optionsIcon, css.body.public_.nextArrow,
      css.footer.statsIcon, css.footer.friendsIcon, css.footer.cashierIcon, css.kvk.header.selector,
      css.kvk.backButton.image, css.kvk.closeButton.image, css.kvk.checkButton.image, css.kvk.hideButton,
      css.kvk.dealerButton.image, css.kvk.share.imageTwitter, css.kvk.share.imageFB, css.kvk.share.imageAndroid,
      css.kvk.share.imageTwitter_l, css.kvk.share.imageFB_l, css.kvk.share.imageAndroid_l};
  for (const auto& path : images) {
    EXPECT_EQ(path.rfind("img/default/", 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VANTOR_BINARY_DIR "/resources") / path)) << path;
  }
}

TEST(CssTest, ParametersStayInTheRecordsOneMap) {
  freshAppContext();
  // The referrer case: a second forward navigation that writes nothing still
  // sees what the first one wrote.
  Value first = withParams(css.sceneOptions, {{"referrer", "ann"}});
  Value second = withParams(css.sceneOptions);
  EXPECT_EQ(first["params"], (Value{{"referrer", "ann"}}));
  EXPECT_EQ(second["params"], (Value{{"referrer", "ann"}}));
  EXPECT_EQ(second["effect"], "iosSlideLeft");
  EXPECT_EQ(second["time"], 220);
  // A later write overwrites its own key and keeps the others.
  Value third = withParams(css.sceneOptions, {{"referrer", "bob"}, {"newGame", false}});
  EXPECT_EQ(third["params"], (Value{{"referrer", "bob"}, {"newGame", false}}));
  // A caller's own map leaves the shared one alone.
  Value own = withOwnParams(css.sceneOptions, {{"tid", "t1"}});
  EXPECT_EQ(own["params"], (Value{{"tid", "t1"}}));
  EXPECT_EQ(withParams(css.sceneOptions)["params"], third["params"]);

  // The app's scene change helper works on the same records: the back
  // record has a map of its own.
  Value fwd = sceneOptions();
  EXPECT_EQ(fwd["params"]["referrer"], "bob");
  Value back = sceneOptions(Value{{"gotoTourney", "t9"}}, true);
  EXPECT_EQ(back["effect"], "iosSlideRight");
  EXPECT_EQ(back["params"], (Value{{"gotoTourney", "t9"}}));
  EXPECT_EQ(sceneOptions(Value(), true)["params"]["gotoTourney"], "t9");
  EXPECT_FALSE(sceneOptions()["params"].contains("gotoTourney"));
  EXPECT_TRUE(sceneOptions(Value(), false, true).value("isBackSwipe", false));
  EXPECT_EQ(css.sceneOptionsShowChat["time"], 200);

  // A fresh context starts with empty maps.
  freshAppContext();
  EXPECT_EQ(sceneOptions()["params"], Value::object());
}

}  // namespace
}  // namespace vantor::uitest
