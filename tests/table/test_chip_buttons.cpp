// The chip row: six cells across the footer band, chips added once per
// touch, the close cell's release, and opening and closing it.
#include <gtest/gtest.h>

#include "modules/css.h"
#include "modules/table/ChipButtons.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

using platform::TouchPhase;
using platform::touch::inject;

// Builds a closed row with chips of 10, 50, 100 and 500 and records what it reports while the
// tests touch it. A "userChiped" event adds its amount to `added`, and both event kinds push their
// name into `events`, so one list shows their order and number. Touches go to cell centres worked
// out from css, and a test has to call open() before it injects them.
struct ChipButtonsTest : TableTest {
  std::unique_ptr<ChipButtons> row;
  std::vector<std::string> events;
  long long added = 0;
  void SetUp() override {
    row = std::make_unique<ChipButtons>(std::vector<long long>{10, 50, 100, 500});
    row->getGroup()->addEventListener("userChiped", [this](platform::Event& e) {
      added += e["amount"].get<long long>();
      events.push_back("userChiped");
    });
    row->getGroup()->addEventListener("userClosedChips", [this] { events.push_back("userClosedChips"); });
  }
  // The centre of cell i (0 close .. 5 confirm).
  static double cellX(int i) { return css.W / 6 * (i + 0.5); }
  static double bandY() { return css.kvk.footer.midY; }
  // An ASSERT inside this helper leaves the helper alone, not the calling test. The 200 ms let the
  // slide up finish, so the cells are at rest under cellX and bandY.
  void open() {
    ASSERT_TRUE(row->enable());
    run(200);
  }
};

TEST_F(ChipButtonsTest, SixCellsAcrossTheFooterBandBelowTheScreenUntilOpened) {
  platform::Group* g = row->getGroup();
  EXPECT_FALSE(row->enabled);
  EXPECT_DOUBLE_EQ(g->y, 52);
  EXPECT_GE(g->contentBounds().yMin, css.H);
  ASSERT_EQ(row->noms.size(), 4u);
  const char* labels[] = {"10", "50", "100", "500"};
  for (int i = 0; i < 4; ++i) {
    const auto& c = row->noms[i];
    EXPECT_EQ(c.label->text(), labels[i]);
    EXPECT_DOUBLE_EQ(c.label->alpha, 0.7);
    platform::Bounds cell = c.bg->contentBounds();
    EXPECT_NEAR(cell.width(), css.W / 6, 1);
    // Cell 0 belongs to the close button, so noms[i] sits in cell i + 1. At a width of 320 the 10
    // chip is centred on 320 / 6 * 1.5 = 80.
    EXPECT_NEAR((cell.xMin + cell.xMax) / 2, cellX(i + 1), 1);
    EXPECT_DOUBLE_EQ(c.divider->contentBounds().xMin, cell.xMin);
  }
  EXPECT_DOUBLE_EQ(row->close.button->alpha, 0.5);
  EXPECT_NEAR(row->confirm.button->contentBounds().xMin, cellX(5) - 13, 1);
  open();
  EXPECT_DOUBLE_EQ(g->contentBounds().yMax, css.H);
  EXPECT_DOUBLE_EQ(g->contentBounds().yMin, css.H - 52);
}

TEST_F(ChipButtonsTest, EachTouchOnAChipAddsItOnce) {
  open();
  // Cell 2 is noms[1], the 50 chip, so three taps give 150.
  for (int i = 0; i < 3; ++i) {
    inject(TouchPhase::Began, cellX(2), bandY());
    inject(TouchPhase::Ended, cellX(2), bandY());
  }
  EXPECT_EQ(added, 150);
  // One long touch sliding over the next cells: still one chip.
  inject(TouchPhase::Began, cellX(2), bandY());
  EXPECT_DOUBLE_EQ(row->noms[1].label->alpha, 1);
  // Holding for two seconds must not repeat the chip.
  run(2000);
  inject(TouchPhase::Moved, cellX(3), bandY());
  inject(TouchPhase::Moved, cellX(4), bandY());
  inject(TouchPhase::Ended, cellX(4), bandY());
  EXPECT_EQ(added, 200);
  // Three taps and the long touch make four events. A stray close event would raise this count
  // too.
  EXPECT_EQ(events.size(), 4u);
  // The cell it began on is not left lit.
  for (const auto& c : row->noms) EXPECT_DOUBLE_EQ(c.label->alpha, 0.7) << c.nomination;
}

TEST_F(ChipButtonsTest, CloseSendsOnlyWhenReleasedOnIt) {
  open();
  inject(TouchPhase::Began, cellX(0), bandY());
  EXPECT_DOUBLE_EQ(row->close.button->alpha, 0.9);
  inject(TouchPhase::Moved, css.centerX, 200);
  inject(TouchPhase::Ended, css.centerX, 200);
  EXPECT_TRUE(events.empty());
  EXPECT_DOUBLE_EQ(row->close.button->alpha, 0.5);
  inject(TouchPhase::Began, cellX(0), bandY());
  inject(TouchPhase::Ended, cellX(0), bandY());
  EXPECT_EQ(events, (std::vector<std::string>{"userClosedChips"}));
  EXPECT_DOUBLE_EQ(row->close.button->alpha, 0.5);
  // Both touches click as they begin, but the second sound comes from the one release that landed
  // on the button.
  std::vector<std::string> sounds;
  for (const auto& p : audio.played) sounds.push_back(p.name);
  EXPECT_EQ(sounds, (std::vector<std::string>{"click", "click", "click2"}));
}

TEST_F(ChipButtonsTest, OpeningAndClosingTwice) {
  // The bar is inserted after the row and so covers it, which gives the later enable() something
  // to correct.
  platform::Group* parent = platform::display::newGroup(nullptr);
  parent->insert(row->getGroup());
  platform::Group* bar = platform::display::newGroup(parent);
  open();
  EXPECT_DOUBLE_EQ(row->getGroup()->y, 0);
  // Open already: false, but brought above what came up meanwhile.
  bar->toFront();
  EXPECT_FALSE(row->enable());
  EXPECT_EQ(parent->indexOf(row->getGroup()), parent->numChildren() - 1);
  EXPECT_TRUE(row->disable());
  run(100);
  EXPECT_GT(row->getGroup()->y, 26);  // out-expo: most of the way at half time
  run(100);
  EXPECT_DOUBLE_EQ(row->getGroup()->y, row->offScreenY);
  // A refused disable() must not start another slide either, so the position is checked again
  // after a full slide's time.
  EXPECT_FALSE(row->disable());
  run(200);
  EXPECT_DOUBLE_EQ(row->getGroup()->y, row->offScreenY);
}

}  // namespace
}  // namespace vantor::tabletest
