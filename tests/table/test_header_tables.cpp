// The table header and its mini-table strip on the manual clock: filling it
// for a tourney, turn and result states, the selector following the pager,
// and which touches on a pair take the player to its table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/css.h"
#include "modules/table/HeaderTables.h"
#include "modules/table/SlideView.h"
#include "modules/table/TableHeader.h"
#include "support/screenshots.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

using platform::TouchPhase;
using platform::touch::inject;

// Makes n running tables numbered from 1 with ids "g1", "g2" and so on, without cards or a result.
// The records are filled by position, so a change in the field order of miniTableRecord has to be
// followed here. Tests overwrite the cards and result fields where they need them.
std::vector<miniTableRecord> tourney(int n) {
  std::vector<miniTableRecord> r;
  for (int i = 1; i <= n; ++i) r.push_back({"g" + std::to_string(i), i, {}, false, 1, std::nullopt});
  return r;
}

// Puts the strip inside a real header and logs the table numbers it asks for in `wentTo`. The game
// scene is made current because the pairs react to taps there and ignore them in another scene, as
// the last touch test checks.
struct HeaderTablesTest : TableTest {
  std::unique_ptr<TableHeader> header;
  std::unique_ptr<HeaderTables> strip;
  std::vector<int> wentTo;
  void SetUp() override { build(); }
  // Kept apart from SetUp so that the screenshot test can build everything again after changing
  // the screen size.
  void build() {
    header = std::make_unique<TableHeader>();
    strip = std::make_unique<HeaderTables>();
    header->getGroup()->insert(strip->getGroup());
    strip->gotoTable = [this](int t) { wentTo.push_back(t); };
    auto& scenes = platform::runtime().scenes();
    scenes.registerScene("scenes.scene_gameView", [] { return std::make_unique<platform::FunctionScene>(); });
    scenes.registerScene("scenes.scene_main", [] { return std::make_unique<platform::FunctionScene>(); });
    scenes.gotoScene("scenes.scene_gameView");
  }
  HeaderTables::Pair& pair(int n) { return *strip->pair(n); }
  double faceAlpha(int n) { return pair(n).card1->cardFace->alpha; }
  platform::Color tile(int n) { return pair(n).card2->container->fill.color; }
  // Taken from the first card's bounds on screen, not the whole pair's, so a touch here lands on
  // card1.
  platform::Point centre(int n) {
    platform::Bounds b = pair(n).card1->getCard()->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
};

TEST_F(HeaderTablesTest, ASmallerTourneyAfterABigOneIsCentredAndHidesTheRest) {
  // Seven tables first, so that pairs 4 to 7 exist and must be hidden when three tables follow.
  strip->setTables(tourney(7));
  auto three = tourney(3);
  three[1].gameOverKnown = true;
  three[1].won = true;
  three[2].gameOverKnown = true;
  three[2].won = false;
  three[0].cards = {12, 25};
  strip->setTables(three);
  // Pairs start 28 apart and the last one adds 24, so three tables take 2 * 28 + 24 = 80. Half of
  // that is the 40 taken from the centre in the next check.
  EXPECT_DOUBLE_EQ(strip->actualWidth, 80);
  EXPECT_DOUBLE_EQ(strip->getGroup()->x, std::floor(css.centerX - 40));
  for (int n = 1; n <= 7; ++n) EXPECT_DOUBLE_EQ(pair(n).group->alpha, n <= 3 ? 1 : 0) << n;
  EXPECT_EQ(pair(1).card1->currentKey(), 12);
  EXPECT_EQ(pair(1).card2->currentKey(), 25);
  EXPECT_FLOAT_EQ(tile(2).b, css.colors.blue.b);
  EXPECT_FLOAT_EQ(tile(3).r, 1);
  EXPECT_FLOAT_EQ(tile(3).g, 0);
  EXPECT_TRUE(pair(2).gameOver);
  EXPECT_FALSE(pair(1).gameOver);
  strip->resetCardContainerColors(3);
  EXPECT_NEAR(tile(3).r, 64.0 / 255, 1e-3);
}

TEST_F(HeaderTablesTest, TurnDimsRunningTablesOnlyAndIgnoresOtherGames) {
  strip->setTables(tourney(3));
  // Table 2 is finished before the turn changes, so its later setTurn must leave the faces' alpha
  // alone.
  strip->setWonLost(2, 5, false);
  strip->setTurn("g1", false, false);
  strip->setTurn("g2", false, false);
  strip->setTurn("elsewhere", true, true);
  run(300);
  EXPECT_DOUBLE_EQ(faceAlpha(1), 0.2);
  EXPECT_DOUBLE_EQ(faceAlpha(2), 1);  // finished: its faces are hidden anyway
  EXPECT_DOUBLE_EQ(pair(2).card1->bg->alpha, 0);
  EXPECT_DOUBLE_EQ(faceAlpha(3), 1);
  // Back to the player halfway through a dimming: it brightens, not dims.
  strip->setTurn("g3", false, false);
  run(150);
  // Arrives while the dimming is still running. If that fade were left to go on, it could pull the
  // face back down to 0.2 after this call.
  strip->setTurn("g3", true, true);
  run(300);
  EXPECT_DOUBLE_EQ(faceAlpha(3), 1);
  EXPECT_TRUE(pair(3).myTurn);
}

TEST_F(HeaderTablesTest, KnownCardsAndGameOverEvents) {
  strip->setTables(tourney(3));
  run(300);
  platform::dispatchEvent({{"name", "event_knownCards"}, {"tableNo", 1}, {"cards", {3, 40}}});
  // The result for table 2 has to come before its cards here, since the test wants to see late
  // cards ignored on a finished table.
  platform::dispatchEvent({{"name", "event_gameOver"}, {"tableNo", 2}, {"hand", 4}, {"won", true}});
  platform::dispatchEvent({{"name", "event_knownCards"}, {"tableNo", 2}, {"cards", {5, 6}}});
  platform::dispatchEvent({{"name", "event_knownCards"}, {"tableNo", 3}, {"cards", platform::Value::array()}});
  run(300);
  EXPECT_EQ(pair(1).card1->currentKey(), 3);
  EXPECT_DOUBLE_EQ(pair(1).card1->bg->alpha, 1);
  EXPECT_NE(pair(2).card1->currentKey(), 5);  // finished: unchanged
  EXPECT_DOUBLE_EQ(pair(2).card1->bg->alpha, 0);
  EXPECT_DOUBLE_EQ(pair(3).card1->bg->alpha, 0);  // folded: faces out
}

TEST_F(HeaderTablesTest, SelectorFollowsThePagerAtEightMsAUnit) {
  strip->setTables(tourney(4));
  SlideView pager;
  // Ids start at 0 for the summary, while gotoSlide counts from 1. Position 4 is therefore id 3,
  // which is table 3.
  for (int id = 0; id <= 4; ++id) pager.add(platform::display::newGroup(nullptr), id);
  pager.getGroup()->addEventListener("willEnterSlide",
                                     [this](platform::Event& e) { strip->setSelector(e["slide"].get<int>()); });
  platform::Image* s = strip->selector.image.get();
  pager.gotoSlide(4);  // table 3
  // The selector starts at 0 and has 68 units to go, so at 8 ms a unit it arrives after 544 ms.
  // One millisecond earlier it must still be short of its place.
  run(543);
  EXPECT_LT(s->x, 68);
  run(1);
  EXPECT_DOUBLE_EQ(s->x, 68);
  EXPECT_DOUBLE_EQ(s->alpha, 0.9);
  pager.gotoSlide(1);  // the summary
  run(1000);
  // Table 1's place is 68 - 2 * 28 = 12, and the summary lies one more step to the left at -16,
  // where the selector is also faded out.
  EXPECT_DOUBLE_EQ(s->x, -16);
  EXPECT_DOUBLE_EQ(s->alpha, 0);
}

TEST_F(HeaderTablesTest, APairActsOnlyOnAShortTouchThatBeganOnIt) {
  strip->setTables(tourney(3));
  struct Case {
    const char* what;
    int from, to;    // pairs where the touch begins and ends
    double slide;    // how far the finger wanders in between
    std::vector<int> went;
  } cases[] = {
      {"tap", 2, 2, 0, {2}},
      {"small wobble", 3, 3, 4, {3}},
      {"began elsewhere", 1, 2, 0, {}},
      {"moved far and back", 2, 2, 40, {}},
  };
  for (const auto& c : cases) {
    wentTo.clear();
    platform::Point a = centre(c.from), b = centre(c.to);
    inject(TouchPhase::Began, a.x, a.y);
    inject(TouchPhase::Moved, a.x + c.slide, a.y + c.slide);
    // The far case is released exactly on the centre, so the end point alone would count as a tap
    // and the 40 units of wandering must rule it out. The wobble case keeps its offset of 4 across
    // and still counts.
    inject(TouchPhase::Ended, b.x + (c.slide > 10 ? 0 : c.slide), b.y);
    EXPECT_EQ(wentTo, c.went) << c.what;
  }
  wentTo.clear();
  strip->disableTable(2);
  platform::touch::tapOn(pair(2).card1->getCard());
  EXPECT_TRUE(wentTo.empty()) << "disabled";
  // Table 1 is still enabled, so the changed scene is what has to stop this tap.
  platform::runtime().scenes().gotoScene("scenes.scene_main");
  platform::touch::tapOn(pair(1).card1->getCard());
  EXPECT_TRUE(wentTo.empty()) << "another scene";
}

TEST_F(HeaderTablesTest, BackButtonGoesBackOnAReleaseOnIt) {
  int back = 0;
  header->goBack = [&] { ++back; };
  platform::Group* b = header->backButton.get();
  inject(TouchPhase::Began, 20, 26);
  EXPECT_DOUBLE_EQ(b->alpha, 0.8);
  // Sliding off dims the button at once, before the release, and the touch no longer counts as a
  // press.
  inject(TouchPhase::Moved, 200, 26);
  EXPECT_DOUBLE_EQ(b->alpha, 0.5);
  inject(TouchPhase::Ended, 200, 26);
  EXPECT_EQ(back, 0);
  platform::touch::tap(20, 26);
  EXPECT_EQ(back, 1);
  std::vector<std::string> sounds;
  for (const auto& p : audio.played) sounds.push_back(p.name);
  EXPECT_EQ(sounds, (std::vector<std::string>{"click", "click", "click2"}));
}

// Runs the strip at two screen heights. The inherited SetUp has already built it once at the
// default size.
struct HeaderStripShot : HeaderTablesTest, ::testing::WithParamInterface<int> {};

TEST_P(HeaderStripShot, PairsSitCentredUnderTheSelector) {
  const int h = GetParam();
  header.reset();
  strip.reset();
  // Must come before build(), because the strip's place is worked out from css, which depends on
  // the screen size.
  screen(320, h);
  build();
  auto recs = tourney(5);
  recs[0].cards = {12, 38};
  recs[1].gameOverKnown = true;
  recs[1].won = true;
  recs[3].gameOverKnown = true;
  recs[3].won = false;
  strip->setTables(recs);
  strip->setTurn("g3", false, false);
  strip->setSelector(1);
  // Long enough for the dimming and the selector's glide to end, so the picture shows a settled
  // state.
  run(1000);
  platform::Renderer& rd = platform::render::renderer();
  // pixelAt reads what was drawn last, so the frame has to be drawn before the colours are
  // sampled.
  rd.draw();
  ASSERT_TRUE(vantor::test::keepScreenshot(rd, "header-strip-320x" + std::to_string(h)));
  const double x0 = strip->getGroup()->x;
  // Five tables take 4 * 28 + 24 = 136, half of which is 68.
  EXPECT_DOUBLE_EQ(x0, std::floor(css.centerX - 68));
  auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x), static_cast<int>(y)); };
  // Samples two pixels inside the tiles of tables 2 and 4, which start one and three steps of 28
  // from the left edge.
  platform::Color won = px(x0 + 28 + 2, 9 + 2), lost = px(x0 + 3 * 28 + 2, 9 + 2);
  EXPECT_GT(won.b, 0.9);
  EXPECT_LT(won.r, 0.3);
  EXPECT_GT(lost.r, 0.9);
  EXPECT_LT(lost.b, 0.2);
  // The selector is drawn above the first pair's cards.
  platform::Color sel = px(x0 + 12, 2);
  // Taken in the same column lower down, as the plain header colour that the selector has to
  // outshine.
  platform::Color bar = px(x0 + 12, 50);
  EXPECT_GT(sel.r + sel.g + sel.b, bar.r + bar.g + bar.b + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Heights, HeaderStripShot, ::testing::Values(480, 568));

}  // namespace
}  // namespace vantor::tabletest
