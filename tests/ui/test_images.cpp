// The build's generated images: the sizes the screens draw them at, the
// frames the card and digit widgets cut from the sheets, and a few of them
// drawn together headless the way the table screen composes them.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/screenshots.h"
#include "modules/table/GlyphFrames.h"

namespace fs = std::filesystem;

namespace {

const fs::path kResources = VANTOR_BINARY_DIR "/resources";

// An image file's straight RGBA pixels.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  bool ok() const { return w > 0; }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
  int alpha(int x, int y) const { return at(x, y)[3]; }
};

Pixels load(const fs::path& path) {
  Pixels p;
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) return p;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  p.w = s->w;
  p.h = s->h;
  p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y)
    std::copy_n(static_cast<const uint8_t*>(s->pixels) + y * s->pitch, p.w * 4, &p.rgba[static_cast<size_t>(y) * p.w * 4]);
  SDL_FreeSurface(s);
  return p;
}

std::string variant(const std::string& file, int scale) {
  if (scale == 1) return file;
  auto dot = file.rfind('.');
  return file.substr(0, dot) + "@" + std::to_string(scale) + "x" + file.substr(dot);
}

// Mean opacity: the share of the image that the drawing covers.
double coverage(const Pixels& p) {
  double sum = 0;
  for (size_t i = 3; i < p.rgba.size(); i += 4) sum += p.rgba[i];
  return sum / 255 / (static_cast<double>(p.w) * p.h);
}

// The box of pixels at least half opaque within a rectangle; empty (w 0)
// when there are none.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
  double cy() const { return (y0 + y1) / 2.0; }
};
Box ink(const Pixels& p, int x, int y, int w, int h) {
  Box b{x + w, y + h, x - 1, y - 1};
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (p.alpha(i, j) >= 128) {
        b.x0 = std::min(b.x0, i);
        b.y0 = std::min(b.y0, j);
        b.x1 = std::max(b.x1, i);
        b.y1 = std::max(b.y1, j);
      }
  if (b.x1 < b.x0) return Box{};
  return b;
}

using vantor::kCardGlyphFrames;
using vantor::kDigitGlyphFrames;
using Frame = vantor::GlyphFrameRect;

// Everything a sheet holds must lie inside its frames: a stray mark would
// be cut into a neighbouring glyph's frame or show as a smudge.
void expectClearOutsideFrames(const Pixels& p, const std::vector<Frame>& frames, int scale, const std::string& what) {
  int stray = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      bool inside = std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
        return x >= f.x * scale && x < (f.x + f.w) * scale && y >= f.y * scale && y < (f.y + f.h) * scale;
      });
      if (!inside && p.alpha(x, y) > 0) ++stray;
    }
  EXPECT_EQ(stray, 0) << what << ": pixels drawn outside every frame";
}

const std::vector<Frame> kCardFrames(std::begin(kCardGlyphFrames), std::end(kCardGlyphFrames));

const std::vector<Frame> kDigitFrames(std::begin(kDigitGlyphFrames), std::end(kDigitGlyphFrames));

// The baseline of a rank's frame: the lowest ink row of the "2", which has
// a flat foot, at the same place in every rank frame.
int rankBottom(const Pixels& p, const Frame& f, int scale) {
  const Frame& two = kCardFrames[0];
  Box b = ink(p, two.x * scale, two.y * scale, two.w * scale, two.h * scale);
  return f.y * scale + (b.y1 - two.y * scale);
}

}  // namespace

// Every image at the size the screens draw it, with its "@2x" and "@4x"
// variants where the display picks them; a variant shows the same picture
// (it covers the same share of its area), not a smaller or cut one.
TEST(Images, EachImageHasItsSizeAndItsVariantsShowTheSame) {
  struct Want {
    const char* file;
    int w, h;
    bool variants;
  };
  const Want images[] = {
      {"img/default/cards/cardSprites.png", 512, 512, true},
      {"img/default/numbersSprite.png", 860, 718, false},
      {"img/default/pot.png", 726, 356, false},
      {"img/default/stack.png", 1070, 356, false},
      {"img/default/cardBG.png", 180, 96, true},
      {"img/default/back.png", 26, 26, true},
      {"img/default/close.png", 26, 26, true},
      {"img/default/check.png", 26, 26, true},
      {"img/default/dealerButton.png", 26, 26, true},
      {"img/default/options.png", 30, 30, true},
      {"img/default/triangle.png", 8, 6, true},
      {"img/default/nextArrow.png", 12, 56, true},
      {"img/default/statsIcon.png", 18, 20, true},
      {"img/default/friends.png", 31, 22, true},
      {"img/default/cashierIcon.png", 22, 22, true},
      {"img/default/default_profile_image.png", 80, 80, true},
      {"img/default/vIconBg.png", 30, 30, true},
      {"img/default/vIcon.png", 30, 30, true},
      {"img/default/chatPointed.png", 24, 26, true},
      {"img/default/replay.png", 20, 20, true},
      {"img/default/fastForward.png", 22, 18, true},
      {"img/default/nudge.png", 36, 18, true},
      {"img/default/deleteX.png", 26, 26, true},
      {"img/default/labelCloseButton.png", 16, 16, true},
      {"img/default/new_window.png", 12, 12, true},
      {"img/default/chipStack.png", 36, 30, true},
      {"img/default/twitter.png", 26, 26, true},
      {"img/default/facebook.png", 26, 26, true},
      {"img/default/androidShare.png", 26, 26, true},
      {"img/default/twitter_l.png", 32, 32, true},
      {"img/default/facebook_l.png", 32, 32, true},
      {"img/default/androidShare_l.png", 32, 32, true},
      {"img/default/twitterFront.png", 26, 26, true},
      {"img/default/fbLike.png", 26, 26, true},
      {"img/default/emailFront.png", 26, 26, true},
      {"img/default/rateHeart.png", 26, 26, true},
      {"img/brush2.png", 32, 32, true},
      {"img/brush4.png", 32, 32, true},
      {"img/brush5.png", 32, 32, true},
      {"img/buttonRounded.png", 200, 42, true},
      {"img/vignette.png", 320, 480, false},
      {"img/gradient.png", 320, 400, false},
      {"img/tourneyInfo70s.png", 420, 420, true},
      {"img/vantor.png", 300, 440, true},
      {"shareImage.jpg.txt", 600, 600, false},
  };
  for (const Want& want : images) {
    SCOPED_TRACE(want.file);
    Pixels base = load(kResources / want.file);
    ASSERT_TRUE(base.ok()) << "missing";
    EXPECT_EQ(base.w, want.w);
    EXPECT_EQ(base.h, want.h);
    double cover = coverage(base);
    EXPECT_GT(cover, 0.01) << "nothing drawn";
    for (int scale : {2, 4}) {
      Pixels v = load(kResources / variant(want.file, scale));
      EXPECT_EQ(v.ok(), want.variants) << "@" << scale << "x";
      if (!v.ok()) continue;
      EXPECT_EQ(v.w, want.w * scale);
      EXPECT_EQ(v.h, want.h * scale);
      EXPECT_NEAR(coverage(v), cover, 0.04 + cover * 0.08) << "@" << scale << "x";
    }
  }
}

// Icons are drawn light on clear, the screens giving them colour and alpha:
// their corners stay clear and what they draw is white.
TEST(Images, IconsAreWhiteOnClear) {
  const char* icons[] = {"back.png", "close.png", "check.png", "options.png", "nextArrow.png", "deleteX.png",
                         "replay.png", "fastForward.png", "vIcon.png", "vIconBg.png", "triangle.png"};
  for (const char* name : icons) {
    SCOPED_TRACE(name);
    Pixels p = load(kResources / "img/default" / variant(name, 4));
    ASSERT_TRUE(p.ok());
    int lastX = p.w - 1, lastY = p.h - 1;
    if (std::string(name) != "triangle.png") {
      for (auto [x, y] : {std::pair{0, 0}, {lastX, 0}, {0, lastY}, {lastX, lastY}}) EXPECT_EQ(p.alpha(x, y), 0) << x << "," << y;
    }
    int dark = 0, solid = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.alpha(x, y) > 200) {
          ++solid;
          const uint8_t* c = p.at(x, y);
          if (std::min({c[0], c[1], c[2]}) < 240) ++dark;
        }
    EXPECT_GT(solid, 0);
    EXPECT_EQ(dark, 0) << "pixels that are not white";
  }
}

// The card sheet at each of its scales: the glyph of each frame lies inside
// it with a clear rim (the widget cuts frames exactly), is white (the face
// under it carries the suit's colour), and stands centred as the widget's
// layout expects; nothing lies outside the frames.
TEST(Images, CardSheetFramesHoldCentredWhiteGlyphs) {
  for (int scale : {1, 2, 4}) {
    SCOPED_TRACE("@" + std::to_string(scale) + "x");
    Pixels p = load(kResources / variant("img/default/cards/cardSprites.png", scale));
    ASSERT_TRUE(p.ok());
    expectClearOutsideFrames(p, kCardFrames, scale, "cardSprites");
    for (const Frame& f : kCardFrames) {
      SCOPED_TRACE(f.name);
      int fx = f.x * scale, fy = f.y * scale, fw = f.w * scale, fh = f.h * scale;
      Box b = ink(p, fx, fy, fw, fh);
      ASSERT_GT(b.w(), 0) << "empty frame";
      EXPECT_GT(b.x0, fx);
      EXPECT_GT(b.y0, fy);
      EXPECT_LT(b.x1, fx + fw - 1);
      EXPECT_LT(b.y1, fy + fh - 1);
      // Glyphs fill most of the frame's height: readable on the small cards.
      EXPECT_GT(b.h(), fh * 0.7);
      // Suits stand centred; ranks share one cap line (the tail of the Q
      // may hang lower) whose box is centred in the frame.
      bool isSuit = std::string("CDHS").find(f.name[0]) != std::string::npos;
      if (isSuit) EXPECT_NEAR(b.cy(), fy + fh / 2.0, 4.0 * scale);
      else EXPECT_NEAR(b.y0 - fy, fy + fh - 1 - rankBottom(p, f, scale), 4.0 * scale);
      const uint8_t* mid = p.at((b.x0 + b.x1) / 2, static_cast<int>(b.cy()));
      if (mid[3] > 200) {
        EXPECT_GE(std::min({mid[0], mid[1], mid[2]}), 240);
      }
    }
  }
}

// The digit sheet: each frame holds its own digit, all on one cap line and
// baseline, which the pot and stack labels share, so label and amount read
// as one line of text at any size.
TEST(Images, DigitFramesHoldTheirDigitsOnTheLabelsLine) {
  Pixels p = load(kResources / "img/default/numbersSprite.png");
  ASSERT_TRUE(p.ok());
  expectClearOutsideFrames(p, kDigitFrames, 1, "numbersSprite");
  std::vector<Box> boxes;
  for (const Frame& f : kDigitFrames) {
    Box b = ink(p, f.x, f.y, f.w, f.h);
    ASSERT_GT(b.w(), 0) << f.name << ": empty frame";
    EXPECT_GT(b.x0, f.x) << f.name;
    EXPECT_LT(b.x1, f.x + f.w - 1) << f.name;
    boxes.push_back(Box{b.x0 - f.x, b.y0 - f.y, b.x1 - f.x, b.y1 - f.y});
  }
  const Box one = boxes[0], zero = boxes[9];
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(kDigitFrames[i].name);
    // Round digits overshoot the flat ones by a few pixels.
    EXPECT_NEAR(boxes[i].y0, one.y0, 8);
    EXPECT_NEAR(boxes[i].y1, one.y1, 8);
    EXPECT_GT(boxes[i].h(), 356 * 0.6);
  }
  // What tells the digits apart: the one is the narrowest; the zero is open
  // in its middle where the eight is closed.
  for (size_t i = 1; i < boxes.size(); ++i) EXPECT_LT(one.w(), boxes[i].w()) << kDigitFrames[i].name;
  auto middle = [&](const Frame& f, const Box& b) { return p.alpha(f.x + (b.x0 + b.x1) / 2, f.y + static_cast<int>(b.cy())); };
  EXPECT_EQ(middle(kDigitFrames[9], zero), 0) << "0";
  EXPECT_GT(middle(kDigitFrames[7], boxes[7]), 200) << "8";

  struct Label {
    const char* file;
    int w;
  };
  for (Label l : {Label{"img/default/pot.png", 726}, Label{"img/default/stack.png", 1070}}) {
    SCOPED_TRACE(l.file);
    Pixels lp = load(kResources / l.file);
    ASSERT_TRUE(lp.ok());
    Box b = ink(lp, 0, 0, lp.w, lp.h);
    ASSERT_GT(b.w(), 0);
    EXPECT_NEAR(b.y0, one.y0, 8);
    EXPECT_NEAR(b.y1, one.y1, 8);
    // A blank before the digits that follow, neither glued nor far.
    EXPECT_GT(l.w - 1 - b.x1, 20);
    EXPECT_LT(l.w - 1 - b.x1, 120);
  }
}

namespace {

// The table screen's pieces drawn as its widgets draw them, on the teal
// table with a black header strip.
class ImagesDrawn : public ::testing::Test {
 protected:
  void stage(int pixelW, int pixelH) {
    platform::RuntimeOptions o;
    o.pixelWidth = pixelW;
    o.pixelHeight = pixelH;
    platform::resetRuntime(o);
    platform::files().setRoot(platform::Folder::Resource, kResources.string());
  }
  void TearDown() override { platform::resetRuntime(); }

  // A card as the card widget builds it: the tile tinted, the face tinted by
  // suit, the two glyphs scaled by width / 180 and centred on the face.
  void card(const std::shared_ptr<platform::ImageSheet>& sheet, char rank, char suitLetter, double x, double y, double w,
            double h) {
    using namespace platform;
    auto frameOf = [](char c) {
      for (size_t i = 0; i < kCardFrames.size(); ++i)
        if (kCardFrames[i].name[0] == c) return static_cast<int>(i) + 1;
      return 0;
    };
    Image* face = display::newImageRect(nullptr, "img/default/cardBG.png", w, h);
    ASSERT_NE(face, nullptr);
    face->x = x;
    face->y = y;
    bool red = suitLetter == 'H' || suitLetter == 'D';
    if (rank == 0) face->setFillColor(0, 123 / 255.f, 119 / 255.f);
    else face->setFillColor(red ? 1.f : 0.f, 0, 0);
    if (rank == 0) return;
    Group* glyphs = display::newGroup(nullptr);
    Image* s = display::newImageRect(glyphs, sheet, frameOf(suitLetter), 82, 88);
    Image* r = display::newImageRect(glyphs, sheet, frameOf(rank), 78, 96);
    s->x = 0;
    s->y = 45 - 44;
    r->x = 78;
    r->y = 45 - 48;
    double k = w / 180;
    glyphs->xScale = glyphs->yScale = k;
    glyphs->x = x + (w - 156 * k) / 2;
    glyphs->y = y + (h - 96 * k) / 2;
  }

  // An amount as the pot display draws it: the label, then each digit's
  // frame at the label's height.
  double amount(const std::shared_ptr<platform::ImageSheet>& digits, const std::string& labelFile, int labelW,
                const std::string& text, double x, double y, double height) {
    using namespace platform;
    Image* l = display::newImageRect(nullptr, labelFile, labelW * height / 356, height);
    l->x = x;
    l->y = y;
    double at = x + labelW * height / 356;
    for (char c : text) {
      int frame = c == '0' ? 10 : c - '0';
      const Frame& f = kDigitFrames[frame - 1];
      Image* d = display::newImageRect(nullptr, digits, frame, f.w * height / 356, height);
      d->x = at;
      d->y = y;
      at += f.w * height / 356;
    }
    return at;
  }

  void tableScene() {
    using namespace platform;
    Rect* bg = display::newRect(nullptr, 0, 0, 320, 480);
    bg->setFillColor(0, 169 / 255.f, 165 / 255.f);
    Rect* strip = display::newRect(nullptr, 0, 0, 320, 52);
    strip->setFillColor(14 / 255.f, 37 / 255.f, 45 / 255.f);
    auto place = [](const char* file, double x, double y, double w, double h, double alpha) {
      Image* i = display::newImageRect(nullptr, std::string("img/default/") + file, w, h);
      if (!i) return;
      i->x = x;
      i->y = y;
      i->alpha = alpha;
    };
    place("back.png", 15, 13, 26, 26, 0.5);
    place("triangle.png", 156, 0, 8, 6, 0.9);
    place("chatPointed.png", 281, 13, 24, 26, 0.5);
    std::vector<SheetFrame> frames;
    for (const Frame& f : kCardFrames) frames.push_back({f.x, f.y, f.w, f.h});
    auto cards = graphics::newImageSheet("img/default/cards/cardSprites.png", frames, 512, 512);
    std::vector<SheetFrame> dframes;
    for (const Frame& f : kDigitFrames) dframes.push_back({f.x, f.y, f.w, f.h});
    auto digits = graphics::newImageSheet("img/default/numbersSprite.png", dframes);
    ASSERT_TRUE(cards && digits);
    // Opponent's cards face down, the player's two, the five board cards.
    card(cards, 0, 0, 15, 64, 55, 34);
    card(cards, 0, 0, 74, 64, 55, 34);
    const char* board[] = {"AS", "KH", "TD", "7C", "QS"};
    for (int i = 0; i < 5; ++i) card(cards, board[i][0], board[i][1], 15 + i * 58, 220, 54, 33);
    card(cards, 'J', 'H', 15, 382, 55, 34);
    card(cards, '9', 'C', 74, 382, 55, 34);
    amount(digits, "img/default/pot.png", 726, "1200", 15, 176, 36);
    amount(digits, "img/default/stack.png", 1070, "2000", 135, 382, 34);
    amount(digits, "img/default/stack.png", 1070, "1800", 135, 64, 34);
    place("replay.png", 281, 257, 20, 20, 1);
    place("dealerButton.png", 104, 350, 26, 26, 0.4);
    Rect* footer = display::newRect(nullptr, 0, 428, 320, 52);
    footer->setFillColor(14 / 255.f, 37 / 255.f, 45 / 255.f);
    place("statsIcon.png", 30, 444, 18, 20, 1);
    place("friends.png", 90, 443, 31, 22, 1);
    place("cashierIcon.png", 160, 443, 22, 22, 1);
    place("options.png", 220, 439, 30, 30, 0.5);
    place("facebook.png", 262, 443, 26, 26, 1);
  }
};

}  // namespace

// Drawn at 1x and at 2x (which takes the "@2x" files); the screenshots are
// kept in the build folder to be looked at. The probes read the board: a
// face of the suit's colour with a white glyph on it, at the small size.
TEST_F(ImagesDrawn, TableScreenPiecesReadOnTheirColours) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    stage(320 * scale, 480 * scale);
    tableScene();
    ASSERT_TRUE(platform::render::screenshot(vantor::test::screenshotPath("images-" + std::to_string(scale) + "x")));
    platform::Renderer& r = platform::render::renderer();
    auto px = [&](double x, double y) { return r.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
    // Each board card: its face colour at the tile's lower left corner area,
    // and white glyph pixels within the card.
    const bool redCard[] = {false, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      double x = 15 + i * 58;
      platform::Color face = px(x + 3, 220 + 30);
      EXPECT_NEAR(face.r, redCard[i] ? 1 : 0, 0.05);
      EXPECT_NEAR(face.g, 0, 0.05);
      int white = 0;
      for (double yy = 220; yy < 253; yy += 0.5)
        for (double xx = x; xx < x + 54; xx += 0.5) {
          platform::Color c = px(xx, yy);
          if (c.r > 0.9 && c.g > 0.9 && c.b > 0.9) ++white;
        }
      EXPECT_GT(white, 40 * 4) << "glyphs missing or faint";
    }
    // The face-down card is the dark teal of the back; the pot's digits
    // are dark on the table.
    platform::Color backFace = px(40, 80);
    EXPECT_NEAR(backFace.g, 123 / 255.0, 0.03);
    int darkDigits = 0;
    for (double xx = 90; xx < 170; xx += 0.5) {
      platform::Color c = px(xx, 176 + 18);
      if (c.g < 0.25) ++darkDigits;
    }
    EXPECT_GT(darkDigits, 10);
  }
}
