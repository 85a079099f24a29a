// The card widget: the glyph frames and tint a card key gives, showing and
// hiding without flicker, slides in and out of the tile, placing and
// scaling, and cards that never stop each other's animations.
#include <gtest/gtest.h>

#include "functions/PokerFunctions.h"
#include "modules/table/Cards.h"
#include "modules/table/GlyphSheets.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

int keyOf(const std::string& code) {
  for (int k = 1; k <= 52; ++k)
    if (PokerLib.codeOfKey(k) == code) return k;
  ADD_FAILURE() << "no card " << code;
  return 0;
}

int frameOf(const char* glyph) { return cardSprites().getFrameIndex(glyph).value_or(-1); }

using CardsTest = TableTest;

TEST_F(CardsTest, KeyPicksGlyphFramesAndSuitTint) {
  struct Case {
    const char* code;
    const char *rank, *suit;
    platform::Color tint;
  } cases[] = {
      {"AS", "A", "S", {0, 0, 0, 1}},
      {"KC", "K", "C", {0, 0, 0, 1}},
      {"QH", "Q", "H", {1, 0, 0, 1}},
      {"TD", "T", "D", {1, 0, 0, 1}},
      {"2C", "2", "C", {0, 0, 0, 1}},
  };
  Cards card(55, 34);
  ASSERT_TRUE(card.rank && card.suit) << "card sheet missing from the build's resources";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    card.setCard(keyOf(c.code));
    EXPECT_EQ(card.rank->sheetFrame(), frameOf(c.rank));
    EXPECT_EQ(card.suit->sheetFrame(), frameOf(c.suit));
    EXPECT_EQ(card.bg->fill.color, c.tint);
    EXPECT_EQ(card.cardCode(), c.code);
    EXPECT_EQ(card.card->props["cardCode"], c.code);
  }
  // The header strip's grey for black suits, from the next card on.
  card.setBlackColor(0.4, 0.4, 0.4);
  EXPECT_EQ(card.bg->fill.color, (platform::Color{0, 0, 0, 1}));
  card.setCard(keyOf("AS"));
  EXPECT_EQ(card.bg->fill.color, (platform::Color{0.4f, 0.4f, 0.4f, 1}));
}

TEST_F(CardsTest, FaceDownShowsTealFaceAndNeverItsGlyphs) {
  Cards shown(55, 34), slid(55, 34);
  for (Cards* c : {&shown, &slid}) {
    c->setCard(keyOf("AS"));
    c->setCard(Cards::kFaceDown);
  }
  shown.show();
  slid.slideIn(true);
  run(600);
  for (Cards* c : {&shown, &slid}) {
    EXPECT_EQ(c->bg->fill.color, (platform::Color{0, 123 / 255.f, 119 / 255.f, 1}));
    EXPECT_DOUBLE_EQ(c->bg->alpha, 1);
    EXPECT_DOUBLE_EQ(c->rank->alpha, 0);
    EXPECT_DOUBLE_EQ(c->suit->alpha, 0);
    EXPECT_EQ(c->cardCode(), "");
    EXPECT_EQ(c->currentKey(), Cards::kFaceDown);
  }
}

TEST_F(CardsTest, SameKeyKeepsShownCardNewKeyHidesItUntilShown) {
  Cards card(55, 34);
  card.setCard(keyOf("9H"));
  card.show();
  run(150);
  EXPECT_GT(card.bg->alpha, 0.2);
  EXPECT_LT(card.bg->alpha, 0.8);
  run(150);
  EXPECT_DOUBLE_EQ(card.rank->alpha, 1);
  card.setCard(keyOf("9H"));
  EXPECT_DOUBLE_EQ(card.bg->alpha, 1);
  EXPECT_DOUBLE_EQ(card.suit->alpha, 1);
  card.setCard(keyOf("9S"));
  EXPECT_DOUBLE_EQ(card.bg->alpha, 0);
  EXPECT_DOUBLE_EQ(card.rank->alpha, 0);
  // Hiding stops a fade-in under way.
  card.show();
  run(100);
  card.hide();
  run(300);
  EXPECT_DOUBLE_EQ(card.bg->alpha, 0);
  EXPECT_DOUBLE_EQ(card.rank->alpha, 0);
}

TEST_F(CardsTest, SlidesInFromBelowOrAboveAndOutPastAnUnfinishedSlide) {
  Cards mine(55, 34), theirs(55, 34);
  mine.setCard(keyOf("JH"));
  theirs.setCard(keyOf("4C"));
  mine.slideIn(false, 500);
  theirs.slideIn(true, 500);
  EXPECT_DOUBLE_EQ(mine.cardFace->y, 34);
  EXPECT_DOUBLE_EQ(theirs.cardFace->y, -34);
  // Opaque at once, glyphs too.
  EXPECT_DOUBLE_EQ(mine.bg->alpha, 1);
  EXPECT_DOUBLE_EQ(mine.rank->alpha, 1);
  run(250);
  // In-exponential: slow start, most of the way still to go at half time.
  EXPECT_GT(mine.cardFace->y, 30);
  EXPECT_LT(mine.cardFace->y, 34);
  mine.slideOut();
  EXPECT_EQ(platform::transition::countFor(mine.cardFace.get()), 1);  // the slide-in stopped
  run(300);
  EXPECT_DOUBLE_EQ(mine.cardFace->y, 34);
  // The other card's slide went on untouched.
  EXPECT_DOUBLE_EQ(theirs.cardFace->y, 0);
  // The tile stays where it is; alphas are left to the owner.
  EXPECT_DOUBLE_EQ(mine.container->y, 0);
  EXPECT_DOUBLE_EQ(mine.bg->alpha, 1);
  // A slide-in stops a slide-out under way; the default time is the deal speed.
  theirs.slideOut(true);
  run(100);
  theirs.slideIn(true);
  run(499);
  EXPECT_LT(theirs.cardFace->y, 0);
  run(1);
  EXPECT_DOUBLE_EQ(theirs.cardFace->y, 0);
}

TEST_F(CardsTest, SetPositionPlacesSizesAndStopsASlide) {
  Cards card(55, 34);
  card.setCard(keyOf("KD"));
  card.setPosition(131, 220);
  EXPECT_DOUBLE_EQ(card.width, 55);
  EXPECT_DOUBLE_EQ(card.container->width(), 55);
  EXPECT_DOUBLE_EQ(card.container->x, 131);
  EXPECT_DOUBLE_EQ(card.bg->y, 220);
  EXPECT_DOUBLE_EQ(card.rankSuit->xScale, 55.0 / 180);
  // The glyph pair is centred on the face, 3 design units above its middle.
  card.slideIn(false, 0);
  platform::Bounds g = card.rankSuit->contentBounds();
  EXPECT_NEAR((g.xMin + g.xMax) / 2, 131 + 27.5, 0.01);
  EXPECT_NEAR((g.yMin + g.yMax) / 2, 220 + 17 - 3 * 55.0 / 180, 0.01);
  // The rank drawn at 55/180 of its frame.
  EXPECT_NEAR(card.rank->contentBounds().height(), 96 * 55.0 / 180, 0.01);

  card.slideOut();
  run(100);
  ASSERT_GT(card.cardFace->y, 0);
  card.setPosition(std::nullopt, std::nullopt, 54, 33);
  EXPECT_DOUBLE_EQ(card.cardFace->y, 0);
  run(300);
  EXPECT_DOUBLE_EQ(card.cardFace->y, 0);
  EXPECT_DOUBLE_EQ(card.bg->x, 131);
  EXPECT_DOUBLE_EQ(card.bg->height(), 33);
}

TEST_F(CardsTest, EveryCardHasItsOwnId) {
  Cards a, b;
  EXPECT_NE(a.cardID, b.cardID);
  EXPECT_NE(a.tag("cardShowing"), b.tag("cardShowing"));
  // Without a size it keeps the design size.
  EXPECT_DOUBLE_EQ(a.container->width(), 180);
}

}  // namespace
}  // namespace vantor::tabletest
