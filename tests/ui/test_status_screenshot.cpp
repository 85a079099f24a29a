// The status overlay as drawn, at 320x480 and 320x568: the dimmed screen,
// the half-black bar across the middle with crisp edges, the white text and
// the spinner right of it. VANTOR_SCREENSHOTS=<folder> keeps the frames.
#include <cstdlib>

#include "modules/LoadScreen.h"
#include "modules/StatusOverlay.h"
#include "platform/native_view.h"
#include "platform/render.h"
#include "frame_fixture.h"
#include "support/screenshots.h"

namespace vantor::test {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb px(platform::Renderer& r, double x, double y) {
  platform::Color c = r.pixelAt(static_cast<int>(x), static_cast<int>(y));
  return {static_cast<int>(c.r * 255 + 0.5), static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5)};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 3) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

// The brightest grey level inside a content rectangle.
int brightest(platform::Renderer& r, const platform::Bounds& b) {
  int best = 0;
  for (int y = static_cast<int>(b.yMin); y < static_cast<int>(b.yMax); ++y)
    for (int x = static_cast<int>(b.xMin); x < static_cast<int>(b.xMax); ++x) {
      Rgb c = px(r, x, y);
      best = std::max(best, std::min({c.r, c.g, c.b}));
    }
  return best;
}

Rgb scaled(Rgb c, double k) {
  return Rgb{static_cast<int>(c.r * k + 0.5), static_cast<int>(c.g * k + 0.5), static_cast<int>(c.b * k + 0.5)};
}

class StatusScreenshotTest : public FrameTest {};

TEST_F(StatusScreenshotTest, DimmedScreenBarTextAndSpinner) {
  // A scene colour of (50, 130, 100): dimmed to 40 %, under the bar to 20 %.
  const Rgb scene{50, 130, 100};
  for (int h : {480, 568}) {
    SCOPED_TRACE(h);
    start(320, h);
    auto* bg = platform::display::newRect(nullptr, 0, 0, 320, h);
    bg->setFillColor(scene.r / 255.f, scene.g / 255.f, scene.b / 255.f);
    StatusPopup.update("Connecting");
    rt().advance(1000);
    platform::Renderer& r = platform::render::renderer();
    r.draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(r, "status_320x" + std::to_string(h)));
    const double mid = h / 2.0;
    auto scaled = [&](double k) {
      return Rgb{static_cast<int>(scene.r * k + 0.5), static_cast<int>(scene.g * k + 0.5),
                 static_cast<int>(scene.b * k + 0.5)};
    };
    EXPECT_TRUE(near(px(r, 160, 40), scaled(0.4)));
    EXPECT_TRUE(near(px(r, 300, h - 20), scaled(0.4)));
    // The bar: 30 units, edges on whole pixels.
    EXPECT_TRUE(near(px(r, 5, mid - 15), scaled(0.2)));
    EXPECT_TRUE(near(px(r, 5, mid + 14), scaled(0.2)));
    EXPECT_TRUE(near(px(r, 5, mid - 16), scaled(0.4)));
    EXPECT_TRUE(near(px(r, 315, mid + 15), scaled(0.4)));
    // White text and a lit spinner bar in their boxes; the bar's own
    // colour between the text and the spinner.
    platform::Bounds text = StatusPopup.msg()->contentBounds();
    platform::Bounds spin = StatusPopup.spinner()->contentBounds();
    EXPECT_GT(brightest(r, text), 200);
    // The capitals' ink, not the line box, is centred on the middle.
    int inkTop = h, inkBottom = -1;
    for (int y = static_cast<int>(text.yMin); y < static_cast<int>(text.yMax); ++y)
      for (int x = static_cast<int>(text.xMin); x < static_cast<int>(text.xMax); ++x) {
        Rgb c = px(r, x, y);
        if (std::min({c.r, c.g, c.b}) > 127) {
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y + 1);
          break;
        }
      }
    EXPECT_NEAR((inkTop + inkBottom) / 2.0, mid, 0.5) << inkTop << ".." << inkBottom;
    EXPECT_GT(brightest(r, spin), 150);
    EXPECT_TRUE(near(px(r, (text.xMax + spin.xMin) / 2, mid - 13), scaled(0.2)));
    EXPECT_TRUE(near(px(r, text.xMin - 3, mid), scaled(0.2)));
    EXPECT_TRUE(near(px(r, spin.xMax + 3, mid), scaled(0.2)));
  }
}


// The wait indicator as drawn: a dark rounded box with its wheel of dots in
// the middle of the screen while the wait runs, gone after hideWait.
TEST_F(StatusScreenshotTest, WaitIndicatorInTheMiddleWhileWaiting) {
  const Rgb scene{50, 130, 100};
  for (int h : {480, 568}) {
    SCOPED_TRACE(h);
    start(320, h);
    platform::NativeView view;
    auto* bg = platform::display::newRect(nullptr, 0, 0, 320, h);
    bg->setFillColor(scene.r / 255.f, scene.g / 255.f, scene.b / 255.f);
    loadScreen.showWait(20);
    rt().advance(300);
    platform::Renderer& r = platform::render::renderer();
    r.draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(r, "wait_320x" + std::to_string(h)));
    const double mid = h / 2.0;
    // The box darkens the scene behind it (70 % black) and holds lit dots
    // round its centre; the scene is untouched outside it.
    EXPECT_TRUE(near(px(r, 160 - 28, mid), scaled(scene, 0.3), 4));
    EXPECT_GT(brightest(r, {160 - 22, mid - 22, 160 + 22, mid + 22}), 200);
    EXPECT_TRUE(near(px(r, 160, mid - 40), scene));
    EXPECT_TRUE(near(px(r, 20, 20), scene));
    loadScreen.hideWait();
    rt().advance(50);
    r.draw();
    EXPECT_TRUE(near(px(r, 160 - 28, mid), scene));
    EXPECT_LT(brightest(r, {160 - 22, mid - 22, 160 + 22, mid + 22}), 140);
  }
}

}  // namespace
}  // namespace vantor::test
