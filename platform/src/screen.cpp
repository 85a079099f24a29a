#include "platform/screen.h"

#include <algorithm>
#include <cmath>

namespace platform {

ScreenMetrics computeScreenMetrics(int pw, int ph) {
  ScreenMetrics m;
  m.pixelWidth = std::max(1, pw);
  m.pixelHeight = std::max(1, ph);
  const double ratio = static_cast<double>(m.pixelHeight) / m.pixelWidth;
  // A tiny epsilon keeps 480 / 1.3333... from rounding up to 361.
  m.contentWidth = ratio > 1.5 ? 320.0 : std::ceil(480.0 / ratio - 1e-9);
  m.contentHeight = ratio < 1.5 ? 480.0 : std::ceil(320.0 * ratio - 1e-9);
  m.scale = std::min(m.pixelWidth / m.contentWidth, m.pixelHeight / m.contentHeight);
  m.offsetX = (m.pixelWidth - m.contentWidth * m.scale) / 2;
  m.offsetY = (m.pixelHeight - m.contentHeight * m.scale) / 2;
  m.originX = -m.offsetX / m.scale;
  m.originY = -m.offsetY / m.scale;
  m.visibleWidth = m.pixelWidth / m.scale;
  m.visibleHeight = m.pixelHeight / m.scale;
  if (m.scale >= 2.3) {
    m.imageSuffix = "@4x";
    m.imageFactor = 4;
  } else if (m.scale >= 1.5) {
    m.imageSuffix = "@2x";
    m.imageFactor = 2;
  }
  return m;
}

}  // namespace platform
