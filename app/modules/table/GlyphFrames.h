#pragma once
// The frames of the two glyph sheets, in sheet pixels: one table that the
// card and digit widgets read, that the image generator draws into and that
// the image tests check the drawn sheets against. Plain data, no includes,
// so the generator can take it without the app.
namespace vantor {

struct GlyphFrameRect {
  const char* name;
  int x, y, w, h;
};

// Ranks "2".."9", "T", "J", "Q", "K", "A" and the suits "C", "D", "H", "S",
// in the sheet's frame order.
inline constexpr int kCardSheetWidth = 512, kCardSheetHeight = 512;
inline constexpr GlyphFrameRect kCardGlyphFrames[] = {
    {"2", 2, 2, 78, 96},     {"3", 82, 2, 78, 96},    {"4", 162, 2, 78, 96},   {"5", 242, 2, 78, 96},
    {"6", 322, 2, 78, 96},   {"7", 402, 2, 78, 96},   {"8", 2, 100, 78, 96},   {"9", 82, 100, 78, 96},
    {"A", 162, 100, 78, 96}, {"C", 242, 100, 82, 88}, {"D", 326, 100, 82, 88}, {"H", 410, 100, 82, 88},
    {"J", 2, 198, 78, 96},   {"K", 82, 198, 78, 96},  {"Q", 162, 198, 78, 96}, {"S", 242, 198, 82, 88},
    {"T", 326, 198, 78, 96},
};

inline constexpr int kDigitSheetWidth = 860, kDigitSheetHeight = 718, kDigitHeight = 356;
inline constexpr GlyphFrameRect kDigitGlyphFrames[] = {
    {"1", 2, 2, 142, kDigitHeight},     {"2", 146, 2, 166, kDigitHeight},   {"3", 314, 2, 170, kDigitHeight},
    {"4", 486, 2, 165, kDigitHeight},   {"5", 653, 2, 171, kDigitHeight},   {"6", 2, 360, 177, kDigitHeight},
    {"7", 181, 360, 140, kDigitHeight}, {"8", 323, 360, 177, kDigitHeight}, {"9", 502, 360, 177, kDigitHeight},
    {"0", 681, 360, 177, kDigitHeight},
};

}  // namespace vantor
