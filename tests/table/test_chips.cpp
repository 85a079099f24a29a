// The pot and stack displays: the size rule between the smallest and the
// largest width, the digits a number is drawn with and their reuse, a write
// that cuts into the previous one's tween, and the stacks' fixed size with
// the bump.
#include <gtest/gtest.h>

#include "modules/css.h"
#include "modules/table/Chips.h"
#include "modules/table/Stacks.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

struct ChipsTest : TableTest {
  std::shared_ptr<platform::ImageSheet> sheet;
  void SetUp() override {
    sheet = numbersSheet().imageSheet();
    ASSERT_TRUE(sheet) << "digit sheet missing from the build's resources";
  }
  std::unique_ptr<Chips> pot() {
    const auto& k = css.kvk;
    auto p = std::make_unique<Chips>("pot.png", k.potLabelWidth, k.potLabelHeight, k.potWidthMin, k.potWidthMax, k.potX,
                                     k.potY, sheet, numbersSheet(), 0, 1, false);
    p->init(4000);
    return p;
  }
  std::unique_ptr<Stacks> stack(double anchorY) {
    const auto& k = css.kvk;
    auto s = std::make_unique<Stacks>("stack.png", k.stackLabelWidth, k.stackLabelHeight, k.stackWidthMin,
                                      k.stackWidthMax, 0, 0, sheet, numbersSheet(), 0, anchorY, true);
    s->init(2000, 135, anchorY == 1 ? css.kvk.maxY : css.kvk.minY);
    return s;
  }
  // Frames of the shown digits, left to right.
  static std::vector<int> shownFrames(const ChipsDisplay& d) {
    std::vector<int> f;
    for (const auto& h : d.digits)
      if (h && h->alpha > 0) f.push_back(h->sheetFrame());
    return f;
  }
};

TEST_F(ChipsTest, PotGrowsFromItsSmallestToItsLargestWidth) {
  auto p = pot();
  // 320 wide, 2000 starting chips each: heights 31 and 72.
  EXPECT_DOUBLE_EQ(p->minHeightPx, 31);
  EXPECT_DOUBLE_EQ(p->calcMaxHeight(4000), 72);
  struct Case {
    long long amount;
    double scale;
  } cases[] = {{0, 1}, {2000, 51.5 / 31}, {4000, 72.0 / 31}, {9000, 72.0 / 31}};
  for (const auto& c : cases) EXPECT_NEAR(p->calcScale(c.amount), c.scale, 1e-9) << c.amount;

  p->write(0);
  run(2000);
  platform::Bounds empty = p->getGroup()->contentBounds();
  EXPECT_LE(empty.width(), css.kvk.potWidthMin);
  EXPECT_GE(empty.width(), css.kvk.potWidthMin - 4);  // sizes are floored
  EXPECT_DOUBLE_EQ(empty.height(), 31);

  p->write(4000);
  run(2000);
  platform::Bounds full = p->getGroup()->contentBounds();
  EXPECT_LE(full.width(), css.kvk.potWidthMax);
  EXPECT_GE(full.width(), css.kvk.potWidthMax - 12);
  // It grows up and to the right from its bottom-left corner.
  EXPECT_NEAR(full.xMin, css.kvk.potX, 1e-6);
  EXPECT_NEAR(full.yMax, css.kvk.potY, 1e-6);
  EXPECT_NEAR(full.height(), 72, 1e-6);
  // An amount above the maximum: all its digits, the largest size.
  p->write(12345);
  run(3000);
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_NEAR(p->getGroup()->xScale, 72.0 / 31, 1e-9);
}

TEST_F(ChipsTest, DigitsAreFramesOfTheSheetReusedForShorterNumbers) {
  auto p = pot();
  p->write(1000);
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{1, 10, 10, 10}));
  p->write(98765);
  std::vector<platform::Sprite*> made;
  for (auto& h : p->digits) made.push_back(h.get());
  p->write(42);
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{4, 2}));
  EXPECT_EQ(p->spritesUsed, 5);
  p->write(10203);
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{1, 10, 2, 10, 3}));
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(p->digits[i].get(), made[i]);
  // Each digit follows the one before it, at the label's height.
  const auto& d = p->digits;
  EXPECT_DOUBLE_EQ(d[0]->x, p->label->x + p->label->width());
  EXPECT_DOUBLE_EQ(d[1]->x, d[0]->x + d[0]->width());
  EXPECT_DOUBLE_EQ(d[0]->height(), p->minHeightPx);
}

TEST_F(ChipsTest, AWriteDuringATweenStartsFromThePreviousTarget) {
  auto p = pot();
  platform::Group* g = p->getGroup();
  p->write(4000);
  // The time grows with the scale: 800 ms for an empty pot, longer for a full one.
  run(900);
  EXPECT_TRUE(platform::transition::isRunning(p->chipTransitioning));
  p->write(2000);
  EXPECT_NEAR(g->xScale, 72.0 / 31, 1e-9);
  EXPECT_EQ(platform::transition::countFor(g), 1);
  run(800 * 51.5 / 31 + 1);
  EXPECT_FALSE(platform::transition::isRunning(p->chipTransitioning));
  EXPECT_NEAR(g->xScale, 51.5 / 31, 1e-9);
  EXPECT_NEAR(g->yScale, 51.5 / 31, 1e-9);
}

TEST_F(ChipsTest, StacksKeepOneSizeAndBumpBackToOne) {
  auto bottom = stack(1), top = stack(0);
  bottom->write(1999);
  top->write(5);
  run(1000);
  platform::Group* g = bottom->getGroup();
  EXPECT_DOUBLE_EQ(g->xScale, 1);
  EXPECT_DOUBLE_EQ(bottom->label->width(), 104);
  EXPECT_DOUBLE_EQ(bottom->label->height(), 34);
  for (const auto& d : bottom->digits) {
    EXPECT_DOUBLE_EQ(d->width(), 18);
    EXPECT_DOUBLE_EQ(d->height(), 34);
  }
  // Stacks stand on (bottom) or hang from (top) their line.
  EXPECT_DOUBLE_EQ(g->contentBounds().yMax, css.kvk.maxY);
  EXPECT_DOUBLE_EQ(top->getGroup()->contentBounds().yMin, css.kvk.minY);
  EXPECT_DOUBLE_EQ(g->contentBounds().width(), 104 + 4 * 18);

  bottom->write(1900, std::nullopt, true);
  run(60);
  EXPECT_NEAR(g->xScale, 1.005, 1e-9);
  run(600);
  EXPECT_DOUBLE_EQ(g->xScale, 1);
  EXPECT_DOUBLE_EQ(g->yScale, 1);
  EXPECT_DOUBLE_EQ(top->getGroup()->xScale, 1);

  // Disabled, label and digits go together; a write still updates them.
  bottom->disable();
  EXPECT_FALSE(g->isEffectivelyVisible());
  bottom->write(25);
  EXPECT_EQ(shownFrames(*bottom), (std::vector<int>{2, 5}));
  bottom->enable();
  EXPECT_TRUE(bottom->digits[0]->isEffectivelyVisible());
}

TEST_F(ChipsTest, TheStepSequenceWritesTheAmountAlone) {
  auto p = pot();
  Writable& w = *p;
  w.write(platform::Value(305));
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{3, 10, 5}));
  w.write(platform::Value("70"));
  EXPECT_EQ(shownFrames(*p), (std::vector<int>{7, 10}));
}

}  // namespace
}  // namespace vantor::tabletest
