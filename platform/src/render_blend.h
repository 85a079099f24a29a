#pragma once
// Blending straight onto the canvas pixels: premultiplied colours, exact
// rectangle coverage and coverage masks, under integer clips.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render_surfaces.h"

namespace platform::drawing {

// Direct pixel work on the canvas for the common case (straight shapes in
// plain colours under rectangular clips): coverage from cached masks or
// exact rectangle overlap, blended "over" in premultiplied ARGB. Cairo's
// path machinery costs far more than the pixels of a small shape.
struct Target {
  uint32_t* px = nullptr;
  int stride = 0;  // in pixels
  int w = 0, h = 0;
};

struct Premul {
  uint32_t a, r, g, b;  // 0..255, colour already multiplied by alpha
};

inline Premul premul(Color c, double alpha) {
  double a = clamp01(c.a * alpha);
  auto ch = [&](double v) { return static_cast<uint32_t>(std::lround(clamp01(v) * a * 255)); };
  return Premul{static_cast<uint32_t>(std::lround(a * 255)), ch(c.r), ch(c.g), ch(c.b)};
}

// x / 255, rounded, for x up to 255 * 255.
inline uint32_t div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline void blendPixel(uint32_t& d, const Premul& s, uint32_t cov) {
  if (cov == 0) return;
  uint32_t sa = s.a, sr = s.r, sg = s.g, sb = s.b;
  if (cov < 255) {
    sa = div255(sa * cov);
    sr = div255(sr * cov);
    sg = div255(sg * cov);
    sb = div255(sb * cov);
  }
  if (sa == 255) {
    d = 0xFF000000u | (sr << 16) | (sg << 8) | sb;
    return;
  }
  uint32_t ia = 255 - sa, v = d;
  uint32_t a = sa + div255((v >> 24) * ia);
  uint32_t r = sr + div255(((v >> 16) & 255) * ia);
  uint32_t g = sg + div255(((v >> 8) & 255) * ia);
  uint32_t b = sb + div255((v & 255) * ia);
  d = (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

struct IntClip {
  int x0, y0, x1, y1;
};

inline IntClip intClip(const PixRect& c, const Target& t) {
  return IntClip{std::max(0, static_cast<int>(std::ceil(c.x0 - 1e-9))), std::max(0, static_cast<int>(std::ceil(c.y0 - 1e-9))),
                 std::min(t.w, static_cast<int>(std::floor(c.x1 + 1e-9))), std::min(t.h, static_cast<int>(std::floor(c.y1 + 1e-9)))};
}

// An axis-aligned rectangle in pixels, edge pixels covered by their share.
inline void blendRect(const Target& t, const IntClip& clip, double x0, double y0, double x1, double y1, const Premul& col) {
  if (x1 <= x0 || y1 <= y0 || col.a == 0) return;
  int ya = std::max(clip.y0, static_cast<int>(std::floor(y0))), yb = std::min(clip.y1, static_cast<int>(std::ceil(y1)));
  int xa = std::max(clip.x0, static_cast<int>(std::floor(x0))), xb = std::min(clip.x1, static_cast<int>(std::ceil(x1)));
  if (xa >= xb || ya >= yb) return;
  auto cover = [](double lo, double hi, int p) { return std::max(0.0, std::min(hi, p + 1.0) - std::max(lo, static_cast<double>(p))); };
  const int fullA = static_cast<int>(std::ceil(x0)), fullB = static_cast<int>(std::floor(x1));  // columns wholly inside
  for (int y = ya; y < yb; ++y) {
    double cy = cover(y0, y1, y);
    uint32_t cyv = static_cast<uint32_t>(std::lround(cy * 255));
    uint32_t* row = t.px + static_cast<size_t>(y) * t.stride;
    for (int x = xa; x < xb; ++x) {
      uint32_t cov = x >= fullA && x < fullB ? cyv : static_cast<uint32_t>(std::lround(cy * cover(x0, x1, x) * 255));
      blendPixel(row[x], col, cov);
    }
  }
}

// An A8 coverage mask placed with its top-left pixel at (mx, my).
inline void blendMask(const Target& t, const IntClip& clip, cairo_surface_t* mask, int mx, int my, const Premul& col) {
  if (col.a == 0) return;
  int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask), ms = cairo_image_surface_get_stride(mask);
  const unsigned char* md = cairo_image_surface_get_data(mask);
  int ya = std::max(clip.y0, my), yb = std::min(clip.y1, my + mh);
  int xa = std::max(clip.x0, mx), xb = std::min(clip.x1, mx + mw);
  for (int y = ya; y < yb; ++y) {
    uint32_t* row = t.px + static_cast<size_t>(y) * t.stride;
    const unsigned char* mrow = md + static_cast<size_t>(y - my) * ms;
    for (int x = xa; x < xb; ++x) blendPixel(row[x], col, mrow[x - mx]);
  }
}

}  // namespace platform::drawing
