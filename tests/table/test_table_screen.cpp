// A table's widgets together on the per-table view, on the two phone
// heights: drawn headless and saved to build/screenshots/ to be looked at,
// with probes that each widget shows where it stands, within the screen and
// clear of its neighbours.
#include <gtest/gtest.h>

#include <filesystem>

#include "functions/PokerFunctions.h"
#include "modules/css.h"
#include "modules/table/ActionText.h"
#include "modules/table/Cards.h"
#include "modules/table/ChipButtons.h"
#include "modules/table/Chips.h"
#include "modules/table/GameOver.h"
#include "modules/table/Kvk.h"
#include "modules/table/NotificationRoll.h"
#include "modules/table/Stacks.h"
#include "table_fixture.h"
#include "support/screenshots.h"

namespace vantor::tabletest {
namespace {

namespace fs = std::filesystem;

int keyOf(const std::string& code) {
  for (int k = 1; k <= 52; ++k)
    if (PokerLib.codeOfKey(k) == code) return k;
  return 0;
}

// The per-table view itself with a hand's widgets set on it, so the probes
// read each widget where the view puts it.
struct Table {
  table::Kvk view{1};
  std::vector<Cards*> cards;  // top 1, 2, bottom 1, 2, board 1..5
  Stacks *top = nullptr, *bottom = nullptr;
  Chips* pot = nullptr;
  ActionText *topCaption = nullptr, *bottomCaption = nullptr;
  NotificationRoll* roll = nullptr;
  ChipButtons* chipRow = nullptr;
  GameOver* bar = nullptr;

  explicit Table(bool decided) {
    using namespace platform;
    const auto& k = css.kvk;
    view.init(display::newGroup(nullptr));
    top = view.p2Stack.get();
    bottom = view.p1Stack.get();
    pot = view.pot.get();
    topCaption = view.top.txt.get();
    bottomCaption = view.bottom.txt.get();
    roll = view.gameText.get();
    // The scene's header strip over the view.
    Rect* header = display::newRect(nullptr, 0, 0, css.W, k.header.height);
    header->setFillColor(css.header.color);

    auto card = [&](table::Kvk::Card& c, const char* code, bool fromAbove) {
      c.widget->setCard(*code ? keyOf(code) : Cards::kFaceDown);
      c.widget->slideIn(fromAbove);
      cards.push_back(c.widget.get());
    };
    card(view.p2(0), "", true);
    card(view.p2(1), "", true);
    card(view.p1(0), "JH", false);
    card(view.p1(1), "9C", false);
    const char* board[] = {"AS", "KH", "TD", "7C", "QS"};
    for (int i = 0; i < 5; ++i) card(view.community(i), board[i], false);
    view.resetPot(4000);
    view.showPot(true);

    top->write(1780);
    bottom->write(1960);
    pot->write(260);
    for (const char* line : {"BLINDS ARE 10/20", "RANDOM OPPONENT RAISES TO 60", "YOU CALL 40"}) roll->addText(line);
    bottomCaption->addText("Raise?", "+ 40", true, "20 CALL");
    if (decided) {
      bar = view.gameOverBar.get();
      bar->show(true, 100, false);
    } else {
      chipRow = view.chipButtons;
      chipRow->enable();
    }
  }
};

// Content height and pixels per unit: the short phone at 1x, the tall one at 2x.
struct TableScreen : TableTest, ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TableScreen, WidgetsStandWhereTheViewPutsThemCrispAndClear) {
  const auto [h, scale] = GetParam();
  screen(320 * scale, h * scale);
  ASSERT_DOUBLE_EQ(css.H, h);
  const bool decided = h == 568;
  Table t(decided);
  run(1500);  // every slide and fade, and the roll's three movements, done
  t.topCaption->addText("Check");
  run(400);  // the opponent's caption out, waiting for its fade
  ASSERT_TRUE(platform::render::screenshot(vantor::test::screenshotPath("table-widgets-320x" + std::to_string(h))));
  platform::Renderer& rd = platform::render::renderer();
  auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  auto count = [&](platform::Bounds b, auto pred) {
    int n = 0;
    for (double y = b.yMin; y < b.yMax; ++y)
      for (double x = b.xMin; x < b.xMax; ++x) n += pred(px(x, y)) ? 1 : 0;
    return n;
  };
  auto white = [](platform::Color c) { return c.r > 0.85 && c.g > 0.85 && c.b > 0.85; };
  auto dark = [](platform::Color c) { return c.r < 0.3 && c.g < 0.35 && c.b < 0.35; };
  const auto& k = css.kvk;

  // Every widget within the screen.
  std::vector<platform::Group*> groups = {t.top->getGroup(), t.bottom->getGroup(), t.pot->getGroup(),
                                          t.roll->getGroup(), t.topCaption->txtGroup.get(),
                                          t.bottomCaption->txtGroup.get()};
  for (auto& c : t.cards) groups.push_back(c->getCard());
  std::vector<platform::DisplayObject*> objects(groups.begin(), groups.end());
  if (decided) {
    objects.push_back(t.bar->bg.get());
    objects.push_back(t.bar->txt.get());
  } else {
    objects.push_back(t.chipRow->getGroup());
  }
  for (platform::DisplayObject* g : objects) {
    platform::Bounds b = g->contentBounds();
    EXPECT_GE(b.xMin, 0) << g->name;
    EXPECT_LE(b.xMax, css.W + 0.01) << g->name;
    EXPECT_GE(b.yMin, 0) << g->name;
    EXPECT_LE(b.yMax, css.H + 0.01) << g->name;
  }

  // Board cards: the suit's colour with white glyphs on it.
  const bool red[] = {false, true, true, false, false};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    platform::Bounds b = t.cards[4 + i]->getCard()->contentBounds();
    platform::Color face = px(b.xMin + 2, b.yMax - 2);
    EXPECT_NEAR(face.r, red[i] ? 1 : 0, 0.05);
    EXPECT_NEAR(face.g, 0, 0.05);
    EXPECT_GT(count(b, white), 60) << "glyphs missing or faint";
  }
  // The opponent's cards face down: teal, no glyphs.
  platform::Bounds back = t.cards[0]->getCard()->contentBounds();
  EXPECT_EQ(count(back, white), 0);
  EXPECT_NEAR(px(back.xMin + 20, back.yMin + 15).g, 123 / 255.0, 0.03);

  // The pot's dark digits beside its label, above the board.
  platform::Bounds pot = t.pot->getGroup()->contentBounds();
  EXPECT_LT(pot.yMax, k.cardCommunityY);
  EXPECT_GT(count(pot, dark), 40);

  // The roll's three lines in white, between the board and the player's cards.
  platform::Bounds roll = t.roll->getGroup()->contentBounds();
  EXPECT_GT(roll.yMin, k.cardCommunityY + k.cardCommunityHeight);
  EXPECT_LT(roll.yMax, t.bottomCaption->txtGroup->contentBounds().yMin);
  for (int i = 1; i <= 3; ++i) {
    platform::Bounds l = t.roll->lines[(t.roll->firstLine.value() - 1 + 4 - (i - 1)) % 4].text->contentBounds();
    // White at 0.9 down to about 0.43 over the teal table.
    EXPECT_GT(count(l, [](platform::Color c) { return c.r > 0.35 && c.g > 0.75; }), 10) << "line " << i;
  }

  // Captions: dark words just off their stack's line, on the table's side.
  platform::Bounds topRow = t.topCaption->txtGroup->contentBounds();
  platform::Bounds bottomRow = t.bottomCaption->txtGroup->contentBounds();
  EXPECT_GT(topRow.yMin, k.minY + 34);
  EXPECT_LT(bottomRow.yMax, k.maxY - 34);
  EXPECT_GT(count(topRow, dark), 20);
  EXPECT_GT(count(bottomRow, dark), 40);
  // Stacks: their label and digits in the colours of the art, not cut by the captions.
  EXPECT_GT(count(t.top->getGroup()->contentBounds(), dark), 40);
  EXPECT_GT(count(t.bottom->getGroup()->contentBounds(), dark), 40);

  // The footer band: the chip row's white labels on black, or the won bar on blue.
  platform::Bounds band{0, css.H - 52, css.W, css.H};
  if (decided) {
    platform::Color barColor = px(3, css.H - 3);
    EXPECT_NEAR(barColor.b, css.colors.blue.b, 0.03);
    EXPECT_NEAR(barColor.r, css.colors.blue.r, 0.03);
    EXPECT_GT(count(t.bar->txt->contentBounds(), white), 100);
  } else {
    EXPECT_LT(px(css.W / 6 * 1.5, css.H - 3).g, 0.2);
    // White at 0.7 on black.
    auto label = [](platform::Color c) { return c.r > 0.6 && c.g > 0.6 && c.b > 0.6; };
    for (const auto& c : t.chipRow->noms) EXPECT_GT(count(c.label->contentBounds(), label), 10) << c.nomination;
  }
  EXPECT_LE(t.bottom->getGroup()->contentBounds().yMax, band.yMin);
}

INSTANTIATE_TEST_SUITE_P(PhoneHeights, TableScreen, ::testing::Values(std::pair{480, 1}, std::pair{568, 2}));

}  // namespace
}  // namespace vantor::tabletest
