/*
 * Builds a card from nested display groups, then changes it through two independent sets of
 * properties. Fades work on the alpha of the face tile and glyph sprites, while slides work on the
 * y of the face group that holds them, so a fade and a slide can overlap. setCard leaves the face
 * transparent, so show or slideIn has to follow before a new card can be seen. Methods that run
 * after construction reach display objects through weak handles and skip the ones that are gone.
 */
#include "modules/table/Cards.h"

#include "functions/PokerFunctions.h"
#include "modules/css.h"
#include "modules/table/GlyphSheets.h"
#include "modules/table/TableImages.h"
#include "platform/transition.h"

namespace vantor {

namespace {

// Counts up and never hands out a number twice, so a new card cannot cancel tweens left over from
// a destroyed one.
int nextCardID = 1;

constexpr platform::Color kTileTint{69 / 255.f, 196 / 255.f, 192 / 255.f, 1};
constexpr platform::Color kFaceDownTint{0, 123 / 255.f, 119 / 255.f, 1};
// Design units: the rank glyph starts this far right of the suit glyph; both
// are centred on this line, 3 above the middle of the 96 high face.
constexpr double kRankX = 78, kGlyphMidY = 45;
constexpr int kShowMs = 300, kSlideOutMs = 300;

platform::Color rgb(double r, double g, double b) {
  return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1};
}

}  // namespace

// One dimension is enough to trigger a layout, and the other keeps its design value: a width of 90
// alone gives a 90 x 96 card with glyphs at half scale.
Cards::Cards(std::optional<double> w, std::optional<double> h) : cardID(nextCardID++) {
  if (w) width = *w;
  if (h) height = *h;
  buildCard();
  if (w || h) setPosition(0, 0, width, height);
}

void Cards::buildCard() {
  using namespace platform;
  Group* root = display::newGroup(nullptr);
  root->name = "card";
  card = root;
  auto newTile = [](Group* parent, const char* name, const Color& tint) {
    Image* t = newTableImage(parent, css.image("cardBG.png"), kDesignWidth, kDesignHeight);
    t->name = name;
    t->setFillColor(tint);
    return t;
  };
  Image* tile = newTile(root, "container", kTileTint);
  tile->setSize(width, height);
  container = tile;

  Group* face = display::newGroup(root);
  face->name = "cardFace";
  cardFace = face;
  Image* faceTile = newTile(face, "bg", redColor);
  faceTile->alpha = 0;
  bg = faceTile;

  Group* glyphs = display::newGroup(face);
  glyphs->name = "rankSuit";
  rankSuit = glyphs;
  const GlyphSheetInfo& info = cardSprites();
  // Without a sheet the suit and rank handles stay empty; tile and face still work, and later code
  // tests both handles.
  if (auto sheet = info.imageSheet()) {
    auto make = [&](const char* name, double gx) {
      Sprite* s = display::newSprite(glyphs, sheet, {info.getSequenceData()});
      s->name = name;
      s->anchorY = 0.5;
      s->x = gx;
      s->y = kGlyphMidY;
      s->alpha = 0;
      return s;
    };
    suit = make("suit", 0);
    rank = make("rank", kRankX);
  }
  // Centred by measured size, so both sprites must already be in the group.
  glyphs->x = (kDesignWidth - glyphs->width()) / 2;
  glyphs->y = (kDesignHeight - glyphs->height()) / 2;
}

// True for keys 1 to 52; false before the first setCard and for 53.
bool Cards::showsGlyphs() const { return currentKey_ && *currentKey_ >= 1 && *currentKey_ < kFaceDown; }

void Cards::setGlyphAlpha(double a) {
  if (auto* s = suit.get()) s->alpha = a;
  if (auto* r = rank.get()) r->alpha = a;
}

void Cards::setCard(int key) {
  // Setting the same key again leaves the face as it is, visible or not.
  if (currentKey_ && *currentKey_ == key) return;
  setGlyphAlpha(0);
  std::string code(PokerLib.codeOfKey(key));
  // The first character selects the rank frame and the second the suit frame, so "AS" sets rank
  // "A" and suit "S". A code of any other length is treated as face down.
  if (code.size() == 2) {
    const GlyphSheetInfo& info = cardSprites();
    if (auto f = info.getFrameIndex(std::string(1, code[0])); f && rank) rank->setFrame(*f);
    if (auto f = info.getFrameIndex(std::string(1, code[1])); f && suit) suit->setFrame(*f);
  } else {
    code.clear();
  }
  if (auto* face = bg.get()) {
    face->alpha = 0;
    if (code.empty()) face->setFillColor(kFaceDownTint);
    else if (code[1] == 'S' || code[1] == 'C') face->setFillColor(blackColor);
    else face->setFillColor(redColor);
  }
  currentKey_ = key;
  cardCode_ = code;
  if (auto* root = card.get()) {
    root->props["currentKey"] = key;
    // Erased so that the props don't keep the code of the previous card.
    if (code.empty()) root->props.erase("cardCode");
    else root->props["cardCode"] = code;
  }
}

void Cards::show() {
  using namespace platform;
  transition::cancel(tag("cardHiding"));
  auto fadeIn = [&](DisplayObject* o) {
    if (!o) return;
    TransitionParams p;
    p.alpha = 1;
    p.time = kShowMs;
    p.tag = tag("cardShowing");
    transition::to(o, p);
  };
  fadeIn(bg.get());
  // A face-down card's sprites still hold the frames of the card set before it, so they must stay
  // transparent.
  if (showsGlyphs()) {
    fadeIn(suit.get());
    fadeIn(rank.get());
  }
}

void Cards::hide() {
  using namespace platform;
  transition::cancel(tag("cardShowing"));
  for (DisplayObject* o : {static_cast<DisplayObject*>(bg.get()), static_cast<DisplayObject*>(suit.get()),
                           static_cast<DisplayObject*>(rank.get())}) {
    if (!o) continue;
    TransitionParams p;
    p.alpha = 0;
    p.time = kShowMs;
    p.tag = tag("cardHiding");
    transition::to(o, p);
  }
}

void Cards::slideIn(bool fromAbove, std::optional<double> time) {
  using namespace platform;
  double ms = time ? *time : css.kvk.dealSpeed;
  transition::cancel(tag("cardSlideOut"));
  // A second slide-in restarts the first: one tween moves the face at a time.
  transition::cancel(tag("cardSlidingIn"));
  if (auto* face = bg.get()) face->alpha = 1;
  if (showsGlyphs()) setGlyphAlpha(1);
  Group* face = cardFace.get();
  if (!face) return;
  face->y = fromAbove ? -height : height;
  // A time of zero or less places the face at once, without a tween.
  if (ms <= 0) {
    face->y = 0;
    return;
  }
  TransitionParams p;
  // Rest is y 0 wherever the card stands, because its position is held by the tile, face and
  // glyphs and not by this group. With height 96 the face travels from 96, or from -96 when it
  // comes from above, to 0.
  p.y = 0;
  p.time = ms;
  p.easing = easing::inExpo;
  p.tag = tag("cardSlidingIn");
  transition::to(face, p);
}

// Leaves alpha alone and parks the face one card height away; slideIn sets its own starting y, so
// nothing has to be undone first.
void Cards::slideOut(bool toAbove) {
  using namespace platform;
  transition::cancel(tag("cardSlidingIn"));
  transition::cancel(tag("cardSlideOut"));
  Group* face = cardFace.get();
  if (!face) return;
  TransitionParams p;
  p.y = toAbove ? -height : height;
  p.time = kSlideOutMs;
  p.easing = easing::inExpo;
  p.tag = tag("cardSlideOut");
  transition::to(face, p);
}

// Absent arguments keep their current values. The numbers are stored even when the display objects
// are gone.
void Cards::setPosition(std::optional<double> nx, std::optional<double> ny, std::optional<double> nw,
                        std::optional<double> nh) {
  using namespace platform;
  if (nx) x = *nx;
  if (ny) y = *ny;
  if (nw) width = *nw;
  if (nh) height = *nh;
  Group* root = card.get();
  if (!root) return;
  if (Image* tile = container.get()) {
    tile->x = x;
    tile->y = y;
    tile->setSize(width, height);
  }
  // A fresh face group at rest: whatever slide moved the old one ends with it.
  Group* fresh = display::newGroup(root);
  fresh->name = "cardFace";
  // Face first, glyphs second, which keeps the glyphs on top. Both move over before the old group
  // is removed, so they don't go with it.
  if (Image* face = bg.get()) fresh->insert(face);
  if (Group* glyphs = rankSuit.get()) fresh->insert(glyphs);
  if (Group* old = cardFace.get()) old->removeSelf();
  cardFace = fresh;

  if (Image* face = bg.get()) {
    face->x = x;
    face->y = y;
    face->setSize(width, height);
  }
  if (Group* glyphs = rankSuit.get()) {
    // Width alone sets the scale. At width 90, k is 0.5, so glyphs measuring 120 take up 60 and
    // start (90 - 60) / 2 = 15 from the card's left edge.
    double k = width / kDesignWidth;
    glyphs->xScale = glyphs->yScale = k;
    glyphs->x = x + (width - glyphs->width() * k) / 2;
    glyphs->y = y + (height - glyphs->height() * k) / 2;
  }
}

// setCard tints only the face, so this colour lasts through changes of card.
void Cards::setContainerColor(double r, double g, double b) {
  if (platform::Image* tile = container.get()) tile->setFillColor(rgb(r, g, b));
}

// Stored for the next tinting: a black card already set keeps its colour until setCard gets a
// different key.
void Cards::setBlackColor(double r, double g, double b) { blackColor = rgb(r, g, b); }

}  // namespace vantor
