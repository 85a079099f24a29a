#pragma once
// The theme's two glyph sheets as fixed frame tables: the card glyphs
// `cardSprites` (ranks and suits, "cards/cardSprites.png", 512 x 512) and
// the digit glyphs `numbersSheet` ("numbersSprite.png", 860 x 718, every
// frame 356 high). The widgets look frames up by glyph name; the frame
// widths of the digits enter the pot display's size rule, so these tables
// are behaviour, not art. The sheet image itself is loaded by the widgets
// (`imageSheet`), which share one loaded sheet for all their sprites.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace vantor {

struct GlyphFrame {
  std::string name;
  platform::SheetFrame frame;
};

// What `getSheet` gives: the frame list and the sheet's size in sheet pixels.
struct GlyphSheet {
  std::vector<platform::SheetFrame> frames;
  int sheetContentWidth = 0, sheetContentHeight = 0;
};

class GlyphSheetInfo {
 public:
  GlyphSheetInfo(std::string file, std::vector<GlyphFrame> frames, int w, int h,
                 platform::SpriteSequence sequence);

  GlyphSheet getSheet() const;
  // 1-based frame of the glyph; none for a name not in the sheet.
  std::optional<int> getFrameIndex(const std::string& name) const;
  const platform::SpriteSequence& getSequenceData() const { return sequence_; }
  // The frame (1-based, as getFrameIndex gives it).
  const platform::SheetFrame& frame(int index) const;
  // The image's path under the theme's image folder.
  const std::string& file() const { return file_; }
  // The sheet image with these frames, loaded once and shared while any
  // widget holds it; null while the image is missing (the widget then
  // draws no glyphs and tries again when next built).
  std::shared_ptr<platform::ImageSheet> imageSheet() const;

 private:
  std::string file_;
  std::vector<GlyphFrame> frames_;
  int w_, h_;
  platform::SpriteSequence sequence_;
  mutable std::weak_ptr<platform::ImageSheet> loaded_;
  mutable std::uint64_t loadedSerial_ = 0;
};

// The card glyphs: "2".."9", "T", "J", "Q", "K", "A" and the suits "C",
// "D", "H", "S"; sequence "cards" over frames 1 to 17.
const GlyphSheetInfo& cardSprites();
// The digit glyphs "0".."9"; sequence "numbers" over frames 1 to 10
// ("1" is frame 1, "0" frame 10).
const GlyphSheetInfo& numbersSheet();

}  // namespace vantor
