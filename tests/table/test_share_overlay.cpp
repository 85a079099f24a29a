// The share overlay on the manual clock: the spin-in, the texts by outcome,
// closing by an icon, the close button or the back key, what follows the
// close, and the capture that opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "modules/DeviceButtons.h"
#include "modules/Popup.h"
#include "modules/css.h"
#include "modules/user/User.h"
#include "platform/native.h"
#include "scenes/scene_popup.h"
#include "scenes/scene_shareImage.h"
#include "support/screenshots.h"
#include "support/temp_documents.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

constexpr const char* kTable = "scenes.scene_gameView";

// Plays the table under the overlay and notes when the rematch offer is asked for. The log pointer
// has to be set before showPlayAgain() runs, which the scene factory in start() does.
struct FakeTable : platform::FunctionScene, PlayAgainOffer {
  std::vector<std::string>* log = nullptr;
  void showPlayAgain() override { log->push_back("playAgain"); }
};

// Opens the overlay over a fake table and gathers the table's "overlayEnded", the global
// "sceneEvent" and the rematch offer in one log, so tests can compare their order. Captures are
// written to a temporary documents folder.
struct ShareOverlayTest : TableTest {
  std::vector<std::string> log;
  TempDocuments docs;
  void SetUp() override { start(); }
  // Separate from SetUp so that the screenshot test can call it again at another screen size.
  void start() {
    ASSERT_TRUE(docs.make("share-overlay"));
    pop.load();
    pop.init();
    // Decides which of the two player names is the opponent. Both {"me", "Rita"} and {"Rita",
    // "me"} must give Rita in the texts.
    _user.name = "me";
    auto& scenes = platform::runtime().scenes();
    scenes.registerScene(kTable, [this] {
      auto s = std::make_unique<FakeTable>();
      s->log = &log;
      s->events.addEventListener("overlayEnded", [this] { log.push_back("overlayEnded"); });
      return s;
    });
    scenes.registerScene("scenes.scene_main", [] { return std::make_unique<platform::FunctionScene>(); });
    scenes.gotoScene(kTable);
    platform::addEventListener("sceneEvent", [this](platform::Event& e) {
      log.push_back("sceneEvent " + e["sceneName"].get<std::string>());
    });
  }
  // A capture of a small drawing, as the summary hands it over.
  platform::DisplayObject* picture() {
    platform::Group* g = platform::display::newGroup(nullptr);
    platform::Rect* r = platform::display::newRect(g, 0, 0, 240, 300);
    r->setFillColor(0.1f, 0.5f, 0.3f);
    platform::display::newRect(g, 40, 40, 160, 60)->setFillColor(0.9f, 0.8f, 0.1f);
    // The drawing has to be on the stage while it is captured. Afterwards the group can go,
    // because the image is an object of its own.
    platform::Image* shot = platform::render::captureImage({0, 0, 240, 300});
    g->removeSelf();
    return shot;
  }
  // Null when the scene does not exist or has another type, so callers check it before use.
  scene_shareImage* overlay() {
    return dynamic_cast<scene_shareImage*>(platform::runtime().scenes().getScene(kShareScene));
  }
  scene_shareImage* open(std::optional<bool> won = true) {
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // caller checks the returned pointer instead.
    EXPECT_TRUE(openShareOverlay({picture(), won, {"me", "Rita"}}));
    run(2600);  // flash, spin and the icons' fade
    return overlay();
  }
  // Null if there is no icon of that name. Slots may be empty, hence the check on `i`.
  platform::Image* icon(const std::string& type) {
    for (auto& i : overlay()->icons)
      if (i && i->name == type) return i.get();
    return nullptr;
  }
  // Gives the id of the popup on screen, not its title, or an empty string when none shows. Both
  // the queue and its overlay have to call it visible.
  std::string popupTitle() {
    auto* o = popupOverlay();
    return pop.popupVisible && o && o->popupVisible ? o->id : "";
  }
};

TEST_F(ShareOverlayTest, PictureSpinsInThenIconsAndHeaderShow) {
  ASSERT_TRUE(openShareOverlay({picture(), std::nullopt, {"Rita", "me"}}));
  scene_shareImage* o = overlay();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->shareVisible);
  run(500);
  EXPECT_NEAR(o->flash->alpha, 0.7, 1e-9);
  EXPECT_DOUBLE_EQ(o->shareRow->alpha, 0);
  EXPECT_DOUBLE_EQ(o->header->group()->alpha, 0);
  // 500 + 1800 = 2300 ms since opening. The icons and header get their fade in the 200 ms after
  // that.
  run(1800);  // landed at 2300
  platform::DisplayObject* img = o->params.shareImage.get();
  ASSERT_NE(img, nullptr);
  EXPECT_DOUBLE_EQ(img->xScale, 0.85);
  // Two degrees short of three full turns backwards (-1080 + 2), so the picture comes to rest
  // slightly tilted.
  EXPECT_DOUBLE_EQ(img->rotation, -1078);
  EXPECT_DOUBLE_EQ(img->y, css.centerY - 10);
  EXPECT_DOUBLE_EQ(o->flash->alpha, 0);
  run(200);
  EXPECT_DOUBLE_EQ(o->shareRow->alpha, 1);
  EXPECT_DOUBLE_EQ(o->header->group()->alpha, 1);
  ASSERT_EQ(audio.played.size(), 1u);
  EXPECT_EQ(audio.played[0].name, "camera");
  EXPECT_DOUBLE_EQ(audio.played[0].at, 200);
  EXPECT_EQ(o->fbText, "My heads-up tourney against Rita is heating up!");
}

TEST_F(ShareOverlayTest, TextsFollowTheOutcomeWithTheOpponentsName) {
  // Three outcomes: won, lost, and no value for a tourney still being played.
  struct Case {
    std::optional<bool> won;
    const char* fb;
    const char* twitter;
  } cases[] = {{true, "I just beat Rita at heads-up poker!", "I just beat Rita at heads-up poker!"},
               {false, "Rita got the better of me this time. Rematch coming!", "Rita won this one. Rematch coming!"},
               {std::nullopt, "My heads-up tourney against Rita is heating up!",
                "Playing a heads-up tourney against Rita"}};
  for (const auto& c : cases) {
    scene_shareImage* o = open(c.won);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->fbText, c.fb);
    EXPECT_EQ(o->twitterText, c.twitter);
    platform::runtime().scenes().hideOverlay();
    // Lets the close finish before the next case opens the same overlay.
    run(1500);
  }
}

TEST_F(ShareOverlayTest, AnIconSharesThenClosesAndThePopupQueueRunsBeforeTheRematch) {
  scene_shareImage* o = open(false);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(icon("android"), nullptr);  // the simulator has the system share
  ASSERT_TRUE(platform::touch::tapOn(icon("twitter")));
  ASSERT_EQ(platform::native().popups().size(), 1u);
  EXPECT_EQ(platform::native().popups()[0].options["message"], "Rita won this one. Rematch coming!");
  PopupOptions waiting;
  waiting.id = "waiting";
  waiting.title = "Later";
  waiting.buttons = {PopupButton("OK")};
  // Asked for while the overlay is up, so it has to wait in the queue and nothing shows yet.
  pop.show(waiting);
  EXPECT_EQ(popupTitle(), "");
  // The icon's tap closes the overlay after 1000 ms. Checking at 999 and again one millisecond
  // later pins that delay.
  run(999);
  EXPECT_TRUE(overlay()->shareVisible);
  run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"overlayEnded"}));
  // Hiding takes 300 ms and a pause of 1000 ms follows, so the waiting popup and the rematch offer
  // are due 1300 ms after the close began. This stops one millisecond before.
  run(300 + 999);
  EXPECT_EQ(popupTitle(), "");
  run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"overlayEnded", "sceneEvent scene_shareImage", "playAgain"}));
  EXPECT_EQ(popupTitle(), "waiting");
}

TEST_F(ShareOverlayTest, ClosingFirstStopsTheIconsCloseTimer) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(platform::touch::tapOn(icon("facebook")));
  // The tap has started a close timer of 1000 ms, and the back key comes in while 800 ms of it are
  // left.
  run(200);
  ASSERT_TRUE(DeviceButtons.onKey({{"keyName", "back"}, {"phase", "down"}}));  // closes the overlay, not the table
  EXPECT_FALSE(overlay()->shareVisible);
  run(400);
  EXPECT_EQ(platform::runtime().scenes().currentName(), kTable);
  EXPECT_EQ(platform::runtime().scenes().overlayName(), "");
  // Opened again at once: the first opening's timer must not close this one.
  scene_shareImage* again = open();
  ASSERT_NE(again, nullptr);
  // The old timer would have fired about 400 ms into the second opening, which open() has already
  // run past. The extra second shows that nothing else closes it later.
  run(1000);
  EXPECT_EQ(platform::runtime().scenes().overlayName(), kShareScene);
  EXPECT_TRUE(again->shareVisible);
}

TEST_F(ShareOverlayTest, ACaptureThatCannotBeSavedOpensNothingAndLeavesNoOldPicture) {
  // Planted so that a failed capture has something to leave behind. The file must be gone
  // afterwards, or an earlier picture could be shared as the new one.
  std::ofstream(docs.path / "cap.png") << "an old picture";
  // Wholly off the screen: nothing to save.
  EXPECT_FALSE(captureAndShare({-500, -500, -400, -400}, true, {"me", "Rita"}));
  EXPECT_FALSE(std::filesystem::exists(docs.path / "cap.png"));
  EXPECT_EQ(platform::runtime().scenes().overlayName(), "");
  // The same call with an area on the screen, to show that the area alone made the first one fail.
  EXPECT_TRUE(captureAndShare({0, 0, 200, 200}, true, {"me", "Rita"}));
  EXPECT_TRUE(std::filesystem::exists(docs.path / "cap.png"));
  EXPECT_EQ(platform::runtime().scenes().overlayName(), kShareScene);
}

struct ShareShot : ShareOverlayTest, ::testing::WithParamInterface<int> {};

TEST_P(ShareShot, PictureCentredWithTheIconsUnder) {
  const int h = GetParam();
  screen(320, h);
  // SetUp has already started everything at the default size, so this runs again for the overlay
  // to be laid out at the new height.
  start();
  scene_shareImage* o = open(true);
  ASSERT_NE(o, nullptr);
  platform::Renderer& rd = platform::render::renderer();
  rd.draw();
  ASSERT_TRUE(vantor::test::keepScreenshot(rd, "share-overlay-320x" + std::to_string(h)));
  platform::Bounds row = o->shareRow->contentBounds();
  EXPECT_NEAR((row.xMin + row.xMax) / 2, css.centerX, 1);
  EXPECT_LE(row.yMax, css.H);
  platform::Bounds pic = o->params.shareImage->contentBounds();
  // One unit of slack, so that edges which just meet still pass.
  EXPECT_LT(pic.yMax, row.yMin + 1);
  platform::Color corner = rd.pixelAt(2, h - 2);
  EXPECT_LT(corner.r + corner.g + corner.b, 0.2);  // the black background
}

INSTANTIATE_TEST_SUITE_P(Heights, ShareShot, ::testing::Values(480, 568));

}  // namespace
}  // namespace vantor::tabletest
