#pragma once
// Display geometry: the content area the game lays out in, and how it maps
// onto the pixels of the screen (scaled to fit, with borders). The borders
// are screen too: they show the background colour and whatever is placed
// outside the content area.
#include <string>

namespace platform {

struct ScreenMetrics {
  int pixelWidth = 320, pixelHeight = 480;
  double contentWidth = 320, contentHeight = 480;
  double scale = 1;              // pixels per content unit
  double offsetX = 0, offsetY = 0;  // border, in pixels, left and top
  // The whole visible screen in content units: its top-left corner (0, or
  // negative where borders show more than the content area) and its size.
  double originX = 0, originY = 0;
  double visibleWidth = 320, visibleHeight = 480;
  std::string imageSuffix;       // "", "@2x" or "@4x"
  double imageFactor = 1;        // 1, 2 or 4, matching the suffix
};

// 320 wide when height/width is above 1.5, else 480/ratio rounded up; 480
// high when the ratio is below 1.5, else 320 x ratio rounded up. Image
// variants: "@2x" from a scale of 1.5, "@4x" from 2.3.
ScreenMetrics computeScreenMetrics(int pixelWidth, int pixelHeight);

}  // namespace platform
