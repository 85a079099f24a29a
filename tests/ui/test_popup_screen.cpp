// The popup overlay as drawn, headless on the manual clock, at 320x480 and
// 320x568: a two-button popup with a title and an emphasised run. Probes
// check the tint, the panel, the title's red, the run's teal and the white
// text around it; the screenshots are kept in the build folder to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/AppContext.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "scenes/scene_popup.h"
#include "support/screenshots.h"

namespace vantor::test {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb pixel(int x, int y) {
  auto c = platform::render::renderer().pixelAt(x, y);
  return {static_cast<int>(c.r * 255 + 0.5), static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5)};
}

bool near(Rgb a, Rgb b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Whether some pixel of a content rectangle (scale 1) is near the colour.
bool anyNear(const platform::Bounds& b, Rgb want, int tol) {
  for (int y = static_cast<int>(b.yMin); y < static_cast<int>(b.yMax); ++y)
    for (int x = static_cast<int>(b.xMin); x < static_cast<int>(b.xMax); ++x)
      if (near(pixel(x, y), want, tol)) return true;
  return false;
}

platform::DisplayObject* named(const std::string& name) {
  auto* overlay = popupOverlay();
  return overlay ? platform::display::findByName(overlay->view(), name) : nullptr;
}

class PopupScreenTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    platform::RuntimeOptions o;
    o.pixelWidth = 320;
    o.pixelHeight = GetParam();
    platform::resetRuntime(o);
    freshAppContext();
    auto& scenes = platform::runtime().scenes();
    // A plain light scene below, so the tint shows.
    scenes.registerScene("scenes.scene_below", [] {
      auto s = std::make_unique<platform::FunctionScene>();
      s->onCreate = [](platform::Scene& self, platform::SceneEvent&) {
        const auto& m = platform::runtime().metrics();
        platform::display::newRect(self.view(), 0, 0, m.contentWidth, m.contentHeight)->setFillColor(1, 1, 1);
      };
      return s;
    });
    scenes.gotoScene("scenes.scene_below");
  }
  void TearDown() override {
    freshAppContext();
    platform::resetRuntime();
  }
};

TEST_P(PopupScreenTest, TwoButtonPopupWithTitleAndEmphasis) {
  PopupOptions p;
  p.title = "Table won";
  p.text = "You won <em>$200</em> on this table. Play the next one now?";
  p.buttons = {PopupButton("Later"), PopupButton("Play", [] {})};
  pop.show(p);
  platform::runtime().advance(400);
  ASSERT_TRUE(platform::render::screenshot(vantor::test::screenshotPath("popup_320x" + std::to_string(GetParam()))));

  const auto& m = platform::runtime().metrics();
  auto* frame = named("popupFrame");
  auto* title = named("popupTitle");
  ASSERT_TRUE(frame && title);
  const auto panel = frame->contentBounds();
  // The panel stands on the style's bottom line, inside the screen.
  EXPECT_NEAR(panel.yMax, m.visibleHeight + m.originY - 16, 1);
  EXPECT_GE(panel.yMin, 0);
  // Outside the panel: white under the red tint at 70 %.
  EXPECT_TRUE(near(pixel(5, 5), {165, 93, 77}, 6));
  // Inside the panel, off the texts: the panel's black.
  EXPECT_TRUE(near(pixel(static_cast<int>(panel.xMax) - 12, static_cast<int>(panel.yMin) + 10), {14, 37, 45}, 6));
  EXPECT_TRUE(anyNear(title->contentBounds(), {255, 78, 23}, 30));

  // The emphasised run in teal, the words before it in white, on one line.
  auto* block = named("popupText");
  ASSERT_TRUE(block);
  platform::DisplayObject* run = nullptr;
  platform::DisplayObject* before = nullptr;
  for (const auto& t : static_cast<platform::Group*>(block)->children()) {
    auto* text = static_cast<platform::Text*>(t.get());
    if (text->text() == "$200") run = text;
    if (text->text() == "You won ") before = text;
  }
  ASSERT_TRUE(run && before);
  EXPECT_TRUE(anyNear(run->contentBounds(), {32, 183, 172}, 40));
  EXPECT_FALSE(anyNear(run->contentBounds(), {255, 255, 255}, 30));
  EXPECT_TRUE(anyNear(before->contentBounds(), {255, 255, 255}, 30));
  EXPECT_NEAR(run->contentBounds().xMin, before->contentBounds().xMax, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Screens, PopupScreenTest, ::testing::Values(480, 568));

}  // namespace
}  // namespace vantor::test
