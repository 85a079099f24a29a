// The tourney summary slide on the manual clock: its texts for a running,
// a won and a lost tourney, the live result counted once per tourney, the
// result event after the banner, and how it looks on both phone heights.
#include <gtest/gtest.h>

#include "modules/AppContext.h"
#include "modules/css.h"
#include "modules/table/TourneyInfo.h"
#include "modules/user/User.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "support/screenshots.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

using Wins = std::map<std::string, int>;

struct Summary : TableTest {
  std::unique_ptr<TourneyInfo> slide;
  int counts = 0;
  std::vector<platform::Value> results;
  platform::ListenerHandle resultListener;

  void make() {
    _user.name = "ann";
    slide = std::make_unique<TourneyInfo>();
    slide->countTourney = [this] { ++counts; };
    resultListener = platform::addEventListener("tourneyResultShown", [this](platform::Event& e) {
      results.push_back(e.data);
      return false;
    });
  }
  void SetUp() override { make(); }
  void TearDown() override {
    slide.reset();
    TableTest::TearDown();
  }
  // The invited player first, the creator second, as the manager stores them.
  void open(const std::optional<std::string>& winner, const Wins& wins, bool anyNew, int tables = 5,
            std::vector<std::string> players = {"bob", "ann"}) {
    slide->init(7, 330, "Turbo", players, winner, wins, tables, anyNew);
  }
};

TEST_F(Summary, TextsOfARunningWonAndLostTourney) {
  struct Case {
    const char* what;
    std::optional<std::string> winner;
    Wins wins;
    bool anyNew;
    const char* score;
    bool banner;
    const char* bannerName;
    const char* count;
    std::optional<bool> isWinner;
  };
  const Case cases[] = {
      {"running", std::nullopt, {{"bob", 1}, {"ann", 2}}, false, "1 - 2", false, "", "", std::nullopt},
      {"won, seen", "ann", {{"bob", 2}, {"ann", 3}}, false, "2 - 3", true, "ANN", "3 OF 5 TABLES", true},
      // The winner's name as another device wrote it: the same player.
      {"won, other case", "Ann", {{"bob", 2}, {"Ann", 3}}, false, "2 - 3", true, "ANN", "3 OF 5 TABLES", true},
      {"lost, seen", "bob", {{"bob", 4}, {"ann", 1}}, false, "4 - 1", true, "BOB", "4 OF 5 TABLES", false},
      {"decided, end unseen", "bob", {{"bob", 3}}, true, "3 - 0", false, "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.winner, c.wins, c.anyNew);
    run(3000);
    EXPECT_EQ(slide->numberText->text(), "TOURNEY #7");
    EXPECT_EQ(slide->name1->text(), "BOB");
    EXPECT_EQ(slide->name2->text(), "ANN");
    EXPECT_EQ(slide->scoreLabel->text(), "SCORE OF 5");
    EXPECT_EQ(slide->scoreValue->text(), c.score);
    EXPECT_EQ(slide->betValue->text(), "5 x $330");
    EXPECT_EQ(slide->blindsValue->text(), "TURBO");
    EXPECT_EQ(slide->banner->isVisible, c.banner);
    EXPECT_EQ(slide->isWinner, c.isWinner);
    const double H = css.H;
    if (c.banner) {
      EXPECT_EQ(slide->bannerName->text(), c.bannerName);
      EXPECT_EQ(slide->bannerCount->text(), c.count);
      EXPECT_DOUBLE_EQ(slide->banner->y, 0);
      EXPECT_DOUBLE_EQ(slide->footer->y, H);  // never came in
    } else {
      EXPECT_DOUBLE_EQ(slide->footer->y, H - TourneyInfo::kFooterH);
      EXPECT_DOUBLE_EQ(slide->info->alpha, 1);
      EXPECT_DOUBLE_EQ(slide->shareIcons->alpha, 1);
    }
    // A result shown on opening is no live result: not counted, no event.
    EXPECT_EQ(counts, 0);
    EXPECT_TRUE(results.empty());
  }
}

TEST_F(Summary, UnmatchedRandomOpponentShowsTheSubstituteName) {
  open(std::nullopt, {}, false, 3, {"_random", "ann"});
  EXPECT_EQ(slide->name1->text(), "RANDOM OPPONENT");
  EXPECT_EQ(slide->players[0], "Random opponent");
  EXPECT_EQ(slide->scoreValue->text(), "0 - 0");
  EXPECT_EQ(slide->betValue->text(), "3 x $330");
}

TEST_F(Summary, ALiveResultIsCountedOncePerTourneyAndAnnouncedAfterTheBanner) {
  // Two tables of one tourney end new in this visit, then a later visit
  // shows a third end of it still new: one tourney, one count.
  open("bob", {{"bob", 3}}, true);
  run(3000);
  slide->showWin("bob", 3, 5, false, [] {});
  slide->showWin("bob", 3, 5, false, [] {});
  EXPECT_EQ(counts, 1);
  open("bob", {{"bob", 3}}, true);
  slide->showWin("bob", 3, 5, false, [] {});
  EXPECT_EQ(counts, 1);
  // Another tourney between the same players counts on its own.
  slide->init(8, 330, "Turbo", {"bob", "ann"}, std::string("ann"), {{"ann", 3}}, 5, true);
  results.clear();
  slide->showWin("ann", 3, 5, true);
  EXPECT_EQ(counts, 2);

  // The result event follows the banner's arrival (800 ms wait, 800 ms
  // slide), for the winner too, who has no follow-up to offer the rematch.
  run(1500);
  EXPECT_TRUE(results.empty());
  run(200);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(platform::getString(results[0], "winner"), "ANN");
  EXPECT_TRUE(results[0].value("isWinner", false));
  EXPECT_EQ(platform::getInt(results[0], "wins"), 3);
}

TEST_F(Summary, AutomaticShareOnlyWhenTheSummaryRestsInViewWithNoOverlay) {
  struct Case {
    const char* what;
    std::pair<int, double> slideAt;
    bool overlay;
    bool shares;
  };
  const Case cases[] = {
      {"in view", {0, 0.0}, false, true},
      {"swiped away", {1, -320.0}, false, false},
      {"mid-swipe", {0, -40.0}, false, false},
      {"popup open", {0, 0.0}, true, false},
  };
  platform::composer::manager().registerScene("scenes.scene_gameView",
                                           [] { return std::make_unique<platform::FunctionScene>(); });
  platform::composer::gotoScene("scenes.scene_gameView");
  run(100);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tourney each time (running number n), so each is a first result.
    slide->init(++n, 330, "Turbo", {"bob", "ann"}, std::string("ann"), {{"ann", 3}}, 5, true);
    int shares = 0;
    platform::Value shared;
    slide->currentSlideNumber = [&] { return c.slideAt; };
    slide->overlayOpen = [&] { return c.overlay; };
    slide->openShare = [&](platform::Image* img, const platform::Value& p) {
      ++shares;
      shared = p;
      if (img) img->removeSelf();
    };
    slide->showWin("ann", 3, 5, true);
    run(1700);
    EXPECT_EQ(shares, c.shares ? 1 : 0);
    if (c.shares) {
      EXPECT_TRUE(shared.value("isWinner", false));
      EXPECT_EQ(platform::getString(shared["players"][0], "name"), "bob");
    }
    EXPECT_TRUE(slide->shareIcons->isVisible);
  }
}

// Content height and pixels per unit: the short phone at 1x, the tall one at 2x.
struct SummaryScreen : Summary, ::testing::WithParamInterface<std::pair<int, int>> {
  void SetUp() override {}
};

TEST_P(SummaryScreen, WonTourneyAsDrawn) {
  const auto [h, scale] = GetParam();
  screen(320 * scale, h * scale);
  // As the table scene shows it: on the main background, under the header.
  platform::Rect* bg = platform::display::newRect(nullptr, 0, 0, css.W, css.H);
  bg->setFillColor(css.mainBgColor);
  make();
  platform::Rect* header = platform::display::newRect(nullptr, 0, 0, css.W, TourneyInfo::kHeaderH);
  header->setFillColor(css.header.color);
  ASSERT_DOUBLE_EQ(css.H, h);
  open("Bartholomew", {{"Bartholomew", 4}, {"ann", 1}}, false, 5, {"Bartholomew", "ann"});
  run(3000);
  platform::Renderer& rd = platform::render::renderer();
  ASSERT_TRUE(platform::render::screenshot(vantor::test::screenshotPath("tourney-summary-320x" + std::to_string(h))));
  auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  // The red number band under the top band.
  platform::Color band = px(4, TourneyInfo::kTopBandH + 4);
  EXPECT_NEAR(band.r, css.colors.red.r, 0.05);
  EXPECT_NEAR(band.g, css.colors.red.g, 0.05);
  // The banner's name is scaled to 0.8 of the count line, the title to its width.
  EXPECT_NEAR(slide->bannerName->contentBounds().width(), 0.8 * slide->bannerCount->contentBounds().width(), 0.5);
  EXPECT_NEAR(slide->bannerTitle->contentBounds().width(), slide->bannerCount->contentBounds().width(), 0.5);
  EXPECT_LE(slide->bannerCount->contentBounds().yMax, css.H + 0.01);
  // The banner stands in front of the mascot: its black count line is drawn
  // over the mascot's white card as well.
  platform::Bounds line = slide->bannerCount->contentBounds();
  int dark = 0;
  for (double y = line.yMin; y < line.yMax; ++y)
    for (double x = 160; x < line.xMax; ++x) {
      platform::Color c = px(x, y);
      dark += c.r < 0.15 && c.g < 0.15 && c.b < 0.15 ? 1 : 0;
    }
  EXPECT_GT(dark, 150);
  // The tall phone keeps the info block above the banner; the short one fades it.
  if (h == 568) {
    EXPECT_DOUBLE_EQ(slide->info->alpha, 1);
    EXPECT_LE(slide->info->contentBounds().yMax, slide->bannerBg->contentBounds().yMin);
  } else {
    EXPECT_DOUBLE_EQ(slide->info->alpha, 0);
  }
  // Everything within the screen's width.
  for (platform::DisplayObject* o : std::initializer_list<platform::DisplayObject*>{
           slide->name1.get(), slide->name2.get(), slide->vs.get(), slide->info.get(), slide->bannerName.get()})
    EXPECT_LE(o->contentBounds().xMax, css.W + 0.01) << o->name;
}

INSTANTIATE_TEST_SUITE_P(PhoneHeights, SummaryScreen, ::testing::Values(std::pair{480, 1}, std::pair{568, 2}));

}  // namespace
}  // namespace vantor::tabletest
