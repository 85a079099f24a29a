#pragma once
// The renderer's pixels and what it keeps between frames: the canvas, the
// Cairo helpers shared by the tree walk and the captures, laid-out texts and
// their coverage bitmaps, and the caches of derived surfaces and shape
// masks (platform/src/render*.cpp).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "platform/display.h"
#include "sdl_assets.h"

namespace platform::drawing {


// Drawing goes through Cairo onto an ARGB32 image surface: anti-aliased
// paths and strokes, clips of any shape, filtered image scaling, gradients.
// Texts drawn straight at the display scale come from cached coverage
// bitmaps placed on whole pixels (crisp, and cheap when unchanged); scaled
// or turned texts are drawn as outlines through the full transform.

inline cairo_matrix_t toCairo(const Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct PixRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixRect meet(const PixRect& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
  bool overlaps(const PixRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

PixRect mapRect(const Transform& t, const Bounds& b, double grow = 0);
// A copy of a part of a surface (transparent beyond its edges).
cairo_surface_t* copyRect(cairo_surface_t* src, int x, int y, int w, int h);
// Multiplies premultiplied pixels by a colour (the tint of an image fill).
cairo_surface_t* tinted(cairo_surface_t* src, Color c);
// A luminance mask as alpha: white shows, black hides.
cairo_surface_t* luminance(cairo_surface_t* src);

// A laid-out text at one pixel size, and its coverage bitmap.
struct TextRaster {
  std::vector<detail::LaidLine> lines;
  std::vector<double> lineX;   // each line's start inside the block (pixels)
  double blockWidth = 0;       // pixels
  double lineHeight = 0;       // pixels
  double baseline = 0;         // pixels below each line's top
  double px = 0;
  cairo_surface_t* bitmap = nullptr;  // A8, pad pixels around the block
  int pad = 0;
  uint64_t lastUsed = 0;
};

void showLines(cairo_t* cr, const TextRaster& tr, double ox, double oy, cairo_hint_style_t hint);

class Caches {
 public:
  ~Caches() { clear(); }
  void clear() {
    for (auto& [k, e] : surfaces_) cairo_surface_destroy(e.surface);
    surfaces_.clear();
    for (auto& [k, e] : shapes_) cairo_surface_destroy(e.surface);
    shapes_.clear();
    for (auto& [k, t] : texts_)
      if (t.bitmap) cairo_surface_destroy(t.bitmap);
    texts_.clear();
    memo_.clear();
  }
  size_t size() const { return surfaces_.size() + shapes_.size() + texts_.size(); }
  uint64_t frame() const { return frame_; }

  // A derived surface (a sheet frame, a tinted copy, a luminance mask) kept
  // under a key that names its source and version.
  template <class Make>
  cairo_surface_t* derived(const std::string& key, Make make) {
    auto it = surfaces_.find(key);
    if (it == surfaces_.end()) it = surfaces_.emplace(key, Entry{make(), 0}).first;
    it->second.lastUsed = frame_;
    return it->second.surface;
  }

  // Coverage masks of small curved shapes, by an integer key.
  template <class Make>
  cairo_surface_t* shapeMask(uint64_t key, Make make) {
    auto it = shapes_.find(key);
    if (it == shapes_.end()) it = shapes_.emplace(key, Entry{make(), 0}).first;
    it->second.lastUsed = frame_;
    return it->second.surface;
  }

  TextRaster* text(const Text& t, double scale, int& rendered) {
    const double px = t.fontSize() * scale;
    auto mit = memo_.find(&t);
    if (mit != memo_.end()) {
      Memo& m = mit->second;
      if (m.px == px && m.version == t.contentVersion() && m.life.lock() == t.lifeToken()) {
        m.tr->lastUsed = frame_;
        return m.tr;
      }
    }
    const auto& lines = t.lines();
    char pxs[32];
    std::snprintf(pxs, sizeof pxs, "%.4f", px);
    std::string key = t.font() + "\x1f" + pxs + "\x1f" + std::to_string(static_cast<int>(t.align()));
    for (auto& l : lines) key += "\x1f" + l;
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      ++rendered;
      it = texts_.emplace(key, layout(t, scale)).first;
    }
    TextRaster* tr = &it->second;
    tr->lastUsed = frame_;
    memo_[&t] = Memo{t.lifeToken(), t.contentVersion(), px, tr};
    return tr;
  }

  static cairo_surface_t* bitmapOf(TextRaster& tr) {
    if (tr.bitmap) return tr.bitmap;
    tr.pad = std::max(2, static_cast<int>(std::ceil(tr.px * 0.25)));
    int w = static_cast<int>(std::ceil(tr.blockWidth)) + 2 * tr.pad;
    int h = static_cast<int>(std::ceil(tr.lineHeight * std::max<size_t>(1, tr.lines.size()))) + 2 * tr.pad;
    tr.bitmap = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, w), std::max(1, h));
    cairo_t* cr = cairo_create(tr.bitmap);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    showLines(cr, tr, tr.pad, tr.pad, CAIRO_HINT_STYLE_SLIGHT);
    cairo_destroy(cr);
    cairo_surface_flush(tr.bitmap);
    return tr.bitmap;
  }

  void nextFrame() {
    ++frame_;
    if (frame_ % 300 != 0) return;
    memo_.clear();
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
      if (frame_ - it->second.lastUsed > 300) {
        cairo_surface_destroy(it->second.surface);
        it = surfaces_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = shapes_.begin(); it != shapes_.end();) {
      if (frame_ - it->second.lastUsed > 300) {
        cairo_surface_destroy(it->second.surface);
        it = shapes_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
      if (frame_ - it->second.lastUsed > 300) {
        if (it->second.bitmap) cairo_surface_destroy(it->second.bitmap);
        it = texts_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  static TextRaster layout(const Text& t, double scale) {
    TextRaster tr;
    const detail::FontFile* f = detail::fontFile(t.font());
    tr.px = t.fontSize() * scale;
    tr.lineHeight = detail::lineHeightOf(f, t.fontSize()) * scale;
    tr.baseline = std::round((f ? f->ascent : 0.9) * tr.px);
    for (const auto& l : t.lines()) {
      detail::LaidLine laid;
      detail::shapeLine(f, l, tr.px, &laid);
      tr.blockWidth = std::max(tr.blockWidth, laid.width);
      tr.lines.push_back(std::move(laid));
    }
    for (const auto& l : tr.lines) {
      double x = 0;
      if (t.align() == TextAlign::Center) x = (tr.blockWidth - l.width) / 2;
      if (t.align() == TextAlign::Right) x = tr.blockWidth - l.width;
      tr.lineX.push_back(x);
    }
    return tr;
  }

  struct Entry {
    cairo_surface_t* surface;
    uint64_t lastUsed;
  };
  struct Memo {
    std::weak_ptr<int> life;
    uint64_t version;
    double px;
    TextRaster* tr;
  };
  std::unordered_map<std::string, Entry> surfaces_;
  std::unordered_map<uint64_t, Entry> shapes_;
  std::unordered_map<std::string, TextRaster> texts_;
  std::unordered_map<const Text*, Memo> memo_;
  uint64_t frame_ = 0;
};

struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Canvas(int w, int h) {
    detail::ensureSdlCore();
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) cr = cairo_create(surface);
  }
  ~Canvas() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  bool ok() const { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  void clear(Color c, double a) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
    cairo_paint(cr);
    cairo_restore(cr);
  }
};

// An image source ready to paint: the surface (borrowed) and its size.
struct Source {
  cairo_surface_t* surface = nullptr;
  int w = 0, h = 0;
};


}  // namespace platform::drawing
