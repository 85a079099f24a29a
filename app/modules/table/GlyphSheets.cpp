#include "modules/table/GlyphSheets.h"

#include <algorithm>

#include "modules/css.h"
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

std::optional<int> GlyphSheetInfo::getFrameIndex(const std::string& name) const {
  for (size_t i = 0; i < frames_.size(); ++i)
    if (frames_[i].name == name) return static_cast<int>(i) + 1;
  return std::nullopt;
}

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
  loaded_ = s;
  loadedSerial_ = platform::runtime().serial();
  return s;
}

const GlyphSheetInfo& cardSprites() {
  static const GlyphSheetInfo info(
      "cards/cardSprites.png",
      {
          {"2", {2, 2, 78, 96}},     {"3", {82, 2, 78, 96}},    {"4", {162, 2, 78, 96}},
          {"5", {242, 2, 78, 96}},   {"6", {322, 2, 78, 96}},   {"7", {402, 2, 78, 96}},
          {"8", {2, 100, 78, 96}},   {"9", {82, 100, 78, 96}},  {"A", {162, 100, 78, 96}},
          {"C", {242, 100, 82, 88}}, {"D", {326, 100, 82, 88}}, {"H", {410, 100, 82, 88}},
          {"J", {2, 198, 78, 96}},   {"K", {82, 198, 78, 96}},  {"Q", {162, 198, 78, 96}},
          {"S", {242, 198, 82, 88}}, {"T", {326, 198, 78, 96}},
      },
      512, 512, sequenceOf("cards", 17));
  return info;
}

const GlyphSheetInfo& numbersSheet() {
  static const GlyphSheetInfo info("numbersSprite.png",
                                   {
                                       {"1", {2, 2, 142, 356}},     {"2", {146, 2, 166, 356}},
                                       {"3", {314, 2, 170, 356}},   {"4", {486, 2, 165, 356}},
                                       {"5", {653, 2, 171, 356}},   {"6", {2, 360, 177, 356}},
                                       {"7", {181, 360, 140, 356}}, {"8", {323, 360, 177, 356}},
                                       {"9", {502, 360, 177, 356}}, {"0", {681, 360, 177, 356}},
                                   },
                                   860, 718, sequenceOf("numbers", 10));
  return info;
}

}  // namespace vantor
