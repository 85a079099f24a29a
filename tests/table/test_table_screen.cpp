// A table's widgets together, placed as the per-table view places them, on
// the two phone heights: drawn headless and saved to build/screens/ to be
// looked at, with probes that each widget shows where it stands, within the
// screen and clear of its neighbours.
#include <gtest/gtest.h>

#include <filesystem>

#include "functions/PokerFunctions.h"
#include "modules/css.h"
#include "modules/table/ActionText.h"
#include "modules/table/Cards.h"
#include "modules/table/ChipButtons.h"
#include "modules/table/Chips.h"
#include "modules/table/GameOver.h"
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

struct Table {
  static constexpr double kCardW = 55, kCardH = 34;  // the view's player cards
  std::vector<std::unique_ptr<Cards>> cards;          // top 1, 2, bottom 1, 2, board 1..5
  std::unique_ptr<Stacks> top, bottom;
  std::unique_ptr<Chips> pot;
  std::unique_ptr<ActionText> topCaption, bottomCaption;
  std::unique_ptr<NotificationRoll> roll;
  std::unique_ptr<ChipButtons> chipRow;
  std::unique_ptr<GameOver> bar;

  explicit Table(bool decided) {
    using namespace platform;
    const auto& k = css.kvk;
    Rect* bg = display::newRect(nullptr, css.originX, css.originY, css.maxVisibleX - css.originX,
                                css.maxVisibleY - css.originY);
    bg->setFillColor(css.mainBgColor);
    const double stackX = k.minX + 2 * kCardW + 4 + 6;
    // First, as in the view: everything else is drawn over their hiders.
    topCaption = std::make_unique<ActionText>("top", "top1");
    topCaption->setPosition(stackX, k.minY + 34);
    topCaption->init();
    bottomCaption = std::make_unique<ActionText>("bottom", "bottom1");
    bottomCaption->setPosition(stackX, k.maxY - 34);
    bottomCaption->init();
    Rect* header = display::newRect(nullptr, 0, 0, css.W, k.header.height);
    header->setFillColor(css.header.color);
    auto sheet = numbersSheet().imageSheet();
    top = std::make_unique<Stacks>("stack.png", k.stackLabelWidth, k.stackLabelHeight, k.stackWidthMin,
                                   k.stackWidthMax, 0, 0, sheet, numbersSheet(), 0, 0, true);
    top->init(2000, stackX, k.minY);
    bottom = std::make_unique<Stacks>("stack.png", k.stackLabelWidth, k.stackLabelHeight, k.stackWidthMin,
                                      k.stackWidthMax, 0, 0, sheet, numbersSheet(), 0, 1, true);
    bottom->init(2000, stackX, k.maxY);

    auto card = [&](const char* code, double x, double y, double w, double h, bool fromAbove) {
      auto c = std::make_unique<Cards>(w, h);
      c->setPosition(x, y);
      c->setCard(*code ? keyOf(code) : Cards::kFaceDown);
      c->slideIn(fromAbove);
      cards.push_back(std::move(c));
    };
    card("", k.minX, k.minY, kCardW, kCardH, true);
    card("", k.minX + kCardW + 4, k.minY, kCardW, kCardH, true);
    card("JH", k.minX, k.maxY - kCardH, kCardW, kCardH, false);
    card("9C", k.minX + kCardW + 4, k.maxY - kCardH, kCardW, kCardH, false);
    const char* board[] = {"AS", "KH", "TD", "7C", "QS"};
    for (int i = 0; i < 5; ++i)
      card(board[i], k.cardCommunityCx(i + 1), k.cardCommunityY, k.cardCommunityWidth, k.cardCommunityHeight, false);

    pot = std::make_unique<Chips>("pot.png", k.potLabelWidth, k.potLabelHeight, k.potWidthMin, k.potWidthMax, k.potX,
                                  k.potY, sheet, numbersSheet(), 0, 1, false);
    pot->init(4000);
    roll = std::make_unique<NotificationRoll>(3, css.fontLight, 19, k.gameText.x, k.gameText.y, 0.9, 0.2);

    top->write(1780);
    bottom->write(1960);
    pot->write(260);
    for (const char* line : {"BLINDS ARE 10/20", "RANDOM OPPONENT RAISES TO 60", "YOU CALL 40"}) roll->addText(line);
    bottomCaption->addText("Raise?", "+ 40", true, "20 CALL");
    if (decided) {
      bar = std::make_unique<GameOver>(1);
      bar->show(true, 100, false);
    } else {
      chipRow = std::make_unique<ChipButtons>(std::vector<long long>{10, 50, 100, 500});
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
