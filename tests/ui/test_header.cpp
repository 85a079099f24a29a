// The scene header: its back target and the back key's, the button's taps,
// `setBackLocation`, overlays, the layout and `maxY`, and one screenshot.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "functions/gui.h"
#include "modules/FontOffset.h"
#include "modules/Header.h"
#include "modules/css.h"
#include "platform/render.h"
#include "platform/text.h"
#include "platform/touch.h"
#include "kit_fixture.h"
#include "support/screenshots.h"

namespace vantor::test {
namespace {

using platform::Value;
namespace touch = platform::touch;

// Drives the header on a headless display. The fixture starts a display of a given size with five
// empty scenes, each test brings the scene manager to a known current scene, and only then creates
// a header, because creation reads the scene history and stores the back key's target on the
// current scene. Taps on the back button are injected at its bounds; the scene change they ask for
// lands in the fixture's `scenes` record and not in the scene manager. The last two tests measure
// the header's parts and then the drawn pixels.
constexpr const char* kMain = "scenes.scene_main";
constexpr const char* kOptions = "scenes.scene_options";
constexpr const char* kProfile = "scenes.scene_profile";
constexpr const char* kGameView = "scenes.scene_gameView";
constexpr const char* kChat = "scenes.scene_chat";

struct HeaderTest : UiFixture {
  void SetUp() override { restart(320, 480); }
  // Begins again at the given size, so a test with several cases can give each one its own scene
  // history and an empty `scenes` record. The scenes are registered after `start`, and `visit`
  // relies on them.
  void restart(int w, int h) {
    start(w, h);
    for (const char* name : {kMain, kOptions, kProfile, kGameView, kChat}) {
      platform::runtime().scenes().registerScene(name, [] { return std::make_unique<platform::FunctionScene>(); });
    }
  }
  // Goes to the scenes in turn, at once, straight through the scene manager.
  static void visit(std::initializer_list<const char*> names) {
    // These moves bypass the recorded road, so after a `visit` the `scenes` record holds nothing
    // but what the header itself asked for.
    for (const char* n : names) platform::runtime().scenes().gotoScene(n);
  }
  // Reads the target stored on whichever scene is current at the time of the call, so a header
  // must have been created on that scene first.
  static const BackLocation* backKey() { return backLocation(platform::runtime().scenes().current()); }
  // Null when the header has no part of that name; the tests use this to check that a part was
  // left out.
  static platform::DisplayObject* part(const Header& h, const char* name) {
    return platform::display::findByName(h.group(), name);
  }
  // A tap on the back button's area, near its top-left corner (away from
  // the image, which takes no touches of its own).
  static void tapBack(const Header& h) {
    auto b = part(h, "headerBackButton")->contentBounds();
    touch::tap(b.xMin + 5, b.yMin + 5);
  }
};

// Each case replays its visits, creates a header and then checks the target in three places: the
// header itself, the back key's entry on the current scene, and the scene a tap asks for. The
// table screen is replaced by the lobby both as the previous scene and as a given one.
TEST_F(HeaderTest, TheBackTargetIsTheGivenOrThePreviousSceneButNeverTheTableScreen) {
  struct Case {
    const char* what;
    std::vector<const char*> visits;
    std::optional<std::string> backLocation;
    std::string target;
  } cases[] = {
      {"no previous scene", {kOptions}, std::nullopt, kMain},
      {"the previous scene", {kMain, kOptions, kProfile}, std::nullopt, kOptions},
      {"the table screen as previous", {kGameView, kOptions}, std::nullopt, kMain},
      {"the table screen given", {kMain, kOptions}, kGameView, kMain},
      {"a given scene", {kMain, kOptions}, kProfile, kProfile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restart(320, 480);
    for (const char* v : c.visits) visit({v});
    headerOptions o;
    o.backLocation = c.backLocation;
    auto h = Header::create(o);
    EXPECT_EQ(h->backLocation(), c.target);
    ASSERT_TRUE(backKey());
    EXPECT_EQ(backKey()->returnTo.scene, c.target);
    EXPECT_EQ(backKey()->backButtonParams, css.sceneOptionsBack);  // the default back parameters
    tapBack(*h);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].name, c.target);
    // With no `backParams` given, `css.sceneOptionsBack` serves twice: as the navigation options
    // and as the params carried inside them.
    EXPECT_EQ(scenes[0].options, withOwnParams(css.sceneOptionsBack, css.sceneOptionsBack));
  }
}

TEST_F(HeaderTest, TheBackButtonClicksAndSwallowsItsTouches) {
  visit({kMain, kOptions});
  std::vector<std::string> under;
  // Made before the header so that it lies underneath; a touch the button let through would be
  // noted in `under`.
  auto* backdrop = platform::display::newRect(nullptr, 0, 0, 320, 480);
  backdrop->addEventListener("touch", [&](platform::Event&) {
    under.push_back("touched");
    return true;
  });
  headerOptions o;
  o.backParams = {{"tournamentID", "t1"}};
  auto h = Header::create(o);
  tapBack(*h);
  EXPECT_EQ(menuSounds(), (std::vector<std::string>{"menu/click", "menu/click2"}));
  EXPECT_TRUE(under.empty());
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].options["params"], o.backParams);
  EXPECT_EQ(scenes[0].options["effect"], css.sceneOptionsBack["effect"]);

  // A touch that ends beside the button goes nowhere.
  auto b = part(*h, "headerBackButton")->contentBounds();
  touch::inject(platform::TouchPhase::Began, b.xMin + 5, b.yMin + 5);
  // The area is 80 wide from x 0, so the finger lifts at x 120. The count stays 1 from the earlier
  // tap.
  touch::inject(platform::TouchPhase::Ended, b.xMax + 40, b.yMin + 5);
  EXPECT_EQ(scenes.size(), 1u);
}

// Hiding the button still writes an entry for the back key: one with neither scene nor function,
// but with the given params kept.
TEST_F(HeaderTest, WithoutABackButtonTheBackKeyHasNoTarget) {
  visit({kMain, kOptions});
  headerOptions o;
  o.hideBackButton = true;
  o.backParams = {{"from", "options"}};
  auto h = Header::create(o);
  EXPECT_FALSE(part(*h, "headerBackButton"));
  EXPECT_FALSE(part(*h, "headerBackImage"));
  ASSERT_TRUE(backKey());
  EXPECT_FALSE(backKey()->returnTo.isScene());
  EXPECT_FALSE(backKey()->returnTo.isFunction());
  EXPECT_EQ(backKey()->backButtonParams, o.backParams);
}

TEST_F(HeaderTest, SetBackLocationMovesTheButtonOnlyAndHonoursTheAllowedList) {
  visit({kMain, kOptions});
  headerOptions o;
  o.backParams = {{"a", 1}};
  auto h = Header::create(o);

  // The third argument lists the permitted scenes. A refused scene rejects the whole call, so the
  // new params are dropped as well.
  h->setBackLocation(kProfile, Value{{"b", 2}}, std::vector<std::string>{kMain, kChat});
  EXPECT_EQ(h->backLocation(), kMain);  // not allowed: nothing changes
  EXPECT_EQ(h->backParams(), o.backParams);

  h->setBackLocation(std::nullopt, Value{{"c", 3}});
  EXPECT_EQ(h->backLocation(), kMain);  // only the params change
  EXPECT_EQ(h->backParams(), (Value{{"c", 3}}));

  // Without params the ones set by the previous call stay, here c = 3.
  h->setBackLocation(kProfile, std::nullopt, std::vector<std::string>{kProfile});
  EXPECT_EQ(h->backLocation(), kProfile);
  EXPECT_EQ(h->backParams(), (Value{{"c", 3}}));

  tapBack(*h);
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].name, kProfile);
  EXPECT_EQ(scenes[0].options["params"], (Value{{"c", 3}}));
  // The tap was only recorded, so the current scene is still the options scene and its stored
  // entry can be read here.
  EXPECT_EQ(backKey()->returnTo.scene, kMain);  // the back key keeps the target of create
  EXPECT_EQ(backKey()->backButtonParams, o.backParams);
}

TEST_F(HeaderTest, WhileAnOverlayIsShownTheButtonClosesIt) {
  visit({kMain, kOptions});
  // Null until the overlay's `onCreate` runs; held out here so that the test can reach the header
  // afterwards.
  std::shared_ptr<Header> h;
  auto& sm = platform::runtime().scenes();
  sm.registerScene("scenes.scene_chatOverlay", [&] {
    auto s = std::make_unique<platform::FunctionScene>();
    s->onCreate = [&](platform::Scene& scene, platform::SceneEvent&) {
      headerOptions o;
      o.closeButton = true;
      h = Header::create(o);
      scene.view()->insert(h->group());
    };
    return s;
  });
  sm.showOverlay("scenes.scene_chatOverlay");
  platform::runtime().advance(50);
  ASSERT_TRUE(h);
  ASSERT_TRUE(sm.overlay());
  tapBack(*h);
  // Gives the overlay time to close. The empty `scenes` record then shows that the tap did not
  // navigate as well.
  platform::runtime().advance(400);
  EXPECT_FALSE(sm.overlay());
  EXPECT_TRUE(scenes.empty());
  EXPECT_EQ(sm.currentName(), kOptions);
}

TEST_F(HeaderTest, LayoutTitleLineSubtitlesAndMaxY) {
  visit({kMain, kOptions});
  struct Case {
    const char* what;
    headerOptions o;
  };
  headerOptions plain, two, big, noTitle, lineless, onlySecond;
  two.title = "Options";
  two.subtitle1 = "Signed in as";
  two.subtitle2 = "alice";
  big.superSize = true;
  noTitle.noTitle = true;
  noTitle.subtitle1 = "hidden";
  noTitle.subtitle2 = "too";
  lineless.hideLine = true;
  lineless.closeButton = true;
  onlySecond.subtitle2 = "second";
  for (const auto& [what, o] : std::vector<Case>{{"plain", plain}, {"two subtitles", two}, {"super size", big},
                                                 {"no title", noTitle}, {"no line, close button", lineless},
                                                 {"only a second subtitle", onlySecond}}) {
    SCOPED_TRACE(what);
    auto h = Header::create(o);
    auto* title = h->title();
    EXPECT_EQ(title->text(), platform::upperAscii(o.title.value_or("Vantor")));
    EXPECT_DOUBLE_EQ(title->fontSize(), o.superSize ? 60 : 40);
    EXPECT_EQ(title->fill.color, css.colors.red);
    EXPECT_DOUBLE_EQ(actualY(*title), 34);
    EXPECT_DOUBLE_EQ(title->x, css.centerX);
    // The line sits 10 below the title's glyphs, not below its text box. With a glyph height of 28
    // that is 34 + 28 + 10 = 72.
    const double lineY = 34 + actualHeight(*title) + 10;
    auto* line = part(*h, "headerLine");
    // `hideLine` leaves the line out altogether, while `noTitle` creates it and makes it
    // invisible.
    EXPECT_EQ(line != nullptr, !o.hideLine);
    if (line) {
      EXPECT_DOUBLE_EQ(line->props["actualY"].get<double>(), lineY);
      EXPECT_EQ(line->isVisible, !o.noTitle);
    }
    auto* sub1 = dynamic_cast<platform::Text*>(part(*h, "headerSubtitle1"));
    auto* sub2 = dynamic_cast<platform::Text*>(part(*h, "headerSubtitle2"));
    // `noTitle` wins over the subtitles: they are not created even when given, and `maxY` is a
    // fixed 60.
    if (o.noTitle) {
      EXPECT_FALSE(title->isVisible);
      EXPECT_FALSE(sub1 || sub2);
      EXPECT_EQ(h->maxY, 60);
    } else if (o.subtitle1 && o.subtitle2) {
      ASSERT_TRUE(sub1 && sub2);
      EXPECT_EQ(sub2->text(), "ALICE");
      EXPECT_EQ(sub1->fill.color, css.colors.white);
      EXPECT_EQ(sub1->font(), css.fontLight);
      EXPECT_DOUBLE_EQ(actualY(*sub1), lineY + 10);
      EXPECT_DOUBLE_EQ(actualY(*sub2), lineY + 30);
      // Half the title's glyph height is added below the second subtitle's top: with the line at
      // 72 and a height of 28, 72 + 30 + 14 + 20 = 136.
      EXPECT_EQ(h->maxY, static_cast<int>(std::floor(lineY + 30 + actualHeight(*title) / 2 + 20)));
    } else if (o.subtitle2) {
      ASSERT_TRUE(sub2);
      EXPECT_DOUBLE_EQ(actualY(*sub2), lineY + 10);  // takes the first line
    } else {
      // Without subtitles the content may start 20 below the line, so a line at 72 gives 92.
      EXPECT_EQ(h->maxY, static_cast<int>(std::floor(lineY + 20)));
    }
    auto area = part(*h, "headerBackButton")->contentBounds();
    auto image = part(*h, "headerBackImage")->contentBounds();
    EXPECT_DOUBLE_EQ(area.width(), 80);
    EXPECT_DOUBLE_EQ(area.height(), 70);
    EXPECT_DOUBLE_EQ((image.yMin + image.yMax) / 2, 28);
    EXPECT_DOUBLE_EQ(image.width(), 26);
    // A close button moves both the touch area and the image to the right edge: on a width of 320
    // the image spans 272 to 298.
    if (o.closeButton) {
      EXPECT_DOUBLE_EQ(area.xMax, css.W);
      EXPECT_DOUBLE_EQ(image.xMax, css.W - 22);
    } else {
      EXPECT_DOUBLE_EQ(area.xMin, 0);
      EXPECT_DOUBLE_EQ(image.xMin, css.body.minX);
    }
    // Takes this case's header off the stage before the next one is made.
    h->group()->removeSelf();
  }
}

// One picture: a header with both subtitles and its back button, on both
// screen heights.
TEST_F(HeaderTest, ScreenshotWithSubtitlesAndBackButton) {
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    restart(320, height);
    visit({kMain, kOptions});
    // Created first, so the header draws over it and the brightness checks below have black behind
    // them.
    auto* bg = platform::display::newRect(nullptr, 0, 0, css.W, css.H);
    bg->setFillColor(css.colors.black);
    headerOptions o;
    o.title = "Options";
    o.subtitle1 = "Logged in as";
    o.subtitle2 = "alice";
    auto h = Header::create(o);
    // Marks `maxY` in the kept picture for the eye; no check reads it.
    auto* maxLine = platform::display::newRect(nullptr, 0, h->maxY, css.W, 1);
    maxLine->setFillColor(css.colors.blue);

    auto& r = platform::render::renderer();
    r.draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(r, "header_320x" + std::to_string(height)));
    const auto& m = r.metrics();
    // Turns layout coordinates into screen pixels by the renderer's scale and offset, cutting off
    // fractions.
    auto px = [&](double x, double y) {
      return r.pixelAt(static_cast<int>(x * m.scale + m.offsetX), static_cast<int>(y * m.scale + m.offsetY));
    };
    // The title's red ink starts at y 34: none in the row above, some in the rows below.
    auto redRow = [&](double y) {
      for (double x = 60; x < 260; x += 0.5)
        if (near(px(x, y), toRgb(css.colors.red), 60)) return true;
      return false;
    };
    EXPECT_FALSE(redRow(32.5));
    EXPECT_TRUE(redRow(36.5));
    // The first dash of the line (white at 0.7 over black), and the gap after it.
    const double lineY = std::floor(actualY(*h->title()) + actualHeight(*h->title()) + 10);
    // Takes the brightest of three rows, so the thin stroke is found even if it lands a row off,
    // and a gap has to be dark in all three.
    auto column = [&](double x) {
      int most = 0;
      for (double y = lineY - 1; y <= lineY + 1; y += 1) most = std::max(most, level(px(x, y)));
      return most;
    };
    // White at 0.7 over black is about 178 of 255. Dashes are 4 long and repeat every 7, which
    // puts x 48 in the gap after the one at x 43.
    EXPECT_GT(column(43), 90);
    EXPECT_LT(column(48), 60);
    // The back image at half alpha, centred on y 28 at the body's left edge.
    EXPECT_GT(level(px(css.body.minX + 13, 28)), 100);
    // White at half alpha over black is about 128, so the two bounds rule out both an opaque image
    // and a faint one. The sample is 13 in, the middle of its width of 26.
    EXPECT_LT(level(px(css.body.minX + 13, 28)), 160);
  }
}

}  // namespace
}  // namespace vantor::test
