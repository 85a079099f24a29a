/*
 * Turns the fixed frame tables into lookup objects for the two glyph sheets and loads their images
 * on demand. A widget takes an object from `cardSprites` or `numbersSheet`, asks it for a 1-based
 * frame number by glyph name, and draws from the image that `imageSheet` returns. The objects live
 * for the whole program, the images only while something holds them.
 */
#include "modules/table/GlyphSheets.h"

#include <algorithm>
#include <iterator>

#include "modules/css.h"
#include "modules/table/GlyphFrames.h"
#include "platform/runtime.h"

namespace vantor {

namespace {
platform::SpriteSequence sequenceOf(const char* name, int count) {
  platform::SpriteSequence s;
  s.name = name;
  s.start = 1;
  s.count = count;
  return s;
}

template <size_t N>
std::vector<GlyphFrame> framesOf(const GlyphFrameRect (&rects)[N]) {
  std::vector<GlyphFrame> frames;
  for (const auto& r : rects) frames.push_back({r.name, {r.x, r.y, r.w, r.h}});
  return frames;
}
}  // namespace

GlyphSheetInfo::GlyphSheetInfo(std::string file, std::vector<GlyphFrame> frames, int w, int h,
                               platform::SpriteSequence sequence)
    : file_(std::move(file)), frames_(std::move(frames)), w_(w), h_(h), sequence_(std::move(sequence)) {}

GlyphSheet GlyphSheetInfo::getSheet() const {
  GlyphSheet s;
  for (const auto& f : frames_) s.frames.push_back(f.frame);
  s.sheetContentWidth = w_;
  s.sheetContentHeight = h_;
  return s;
}

// The frame number is the table position plus one: in the digit table "1" sits at index 0 and
// gives 1, "0" at index 9 and gives 10.
std::optional<int> GlyphSheetInfo::getFrameIndex(const std::string& name) const {
  for (size_t i = 0; i < frames_.size(); ++i)
    if (frames_[i].name == name) return static_cast<int>(i) + 1;
  return std::nullopt;
}

// An index outside 1..size gives a static default frame, so the returned reference is valid either
// way.
const platform::SheetFrame& GlyphSheetInfo::frame(int index) const {
  static const platform::SheetFrame none;
  if (index < 1 || index > static_cast<int>(frames_.size())) return none;
  return frames_[index - 1].frame;
}

std::shared_ptr<platform::ImageSheet> GlyphSheetInfo::imageSheet() const {
  // The variant ("@2x" ...) depends on the display, so a sheet loaded under
  // an earlier runtime is not reused.
  if (auto s = loaded_.lock(); s && loadedSerial_ == platform::runtime().serial()) return s;
  GlyphSheet g = getSheet();
  auto s = platform::graphics::newImageSheet(css.image(file_), g.frames, g.sheetContentWidth, g.sheetContentHeight);
  // Held weakly, so the image goes with its last user; a null result leaves nothing to lock and
  // the next call loads again.
  loaded_ = s;
  loadedSerial_ = platform::runtime().serial();
  return s;
}

const GlyphSheetInfo& cardSprites() {
  static const GlyphSheetInfo info("cards/cardSprites.png", framesOf(kCardGlyphFrames), kCardSheetWidth,
                                   kCardSheetHeight, sequenceOf("cards", static_cast<int>(std::size(kCardGlyphFrames))));
  return info;
}

const GlyphSheetInfo& numbersSheet() {
  static const GlyphSheetInfo info("numbersSprite.png", framesOf(kDigitGlyphFrames), kDigitSheetWidth,
                                   kDigitSheetHeight, sequenceOf("numbers", static_cast<int>(std::size(kDigitGlyphFrames))));
  return info;
}

}  // namespace vantor
