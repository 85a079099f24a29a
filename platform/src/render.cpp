#include "platform/render.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include "internal.h"
#include "platform/runtime.h"
#include "platform/touch.h"
#include "sdl_assets.h"

namespace platform {

namespace {

SDL_Color toSdl(Color c, double alpha) {
  auto u8 = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return SDL_Color{u8(c.r), u8(c.g), u8(c.b), u8(c.a * alpha)};
}

// Pixels of images and texts: surfaces for the plain (axis-aligned) blits,
// with a texture made on demand for the rare turned or mirrored draw. Texts
// are kept by what they show, and remembered per object, so an unchanged
// text costs one lookup per frame. Entries not used for a while go.
struct Bitmap {
  SDL_Surface* surf = nullptr;
  bool owned = false;
  SDL_Texture* tex = nullptr;
  uint64_t lastUsed = 0;
};

class BitmapCache {
 public:
  explicit BitmapCache(SDL_Renderer* r) : r_(r) {}
  ~BitmapCache() { clear(); }
  void clear() {
    for (auto* m : {&images_, &texts_})
      for (auto& [k, b] : *m) release(b);
    images_.clear();
    texts_.clear();
    memo_.clear();
  }
  size_t size() const { return images_.size() + texts_.size(); }

  Bitmap* image(const std::string& path) {
    auto it = images_.find(path);
    if (it == images_.end()) {
      Bitmap b;
      b.surf = detail::imageSurface(path);
      it = images_.emplace(path, b).first;
    }
    it->second.lastUsed = frame_;
    return it->second.surf ? &it->second : nullptr;
  }

  Bitmap* text(const Text& t, double scale, int& rendered) {
    int px = std::max(1, static_cast<int>(std::lround(t.fontSize() * scale)));
    auto mit = memo_.find(&t);
    if (mit != memo_.end()) {
      Memo& m = mit->second;
      if (m.px == px && m.version == t.contentVersion() && m.life.lock() == t.lifeToken()) {
        m.bm->lastUsed = frame_;
        return m.bm->surf ? m.bm : nullptr;
      }
    }
    const auto& lines = t.lines();
    std::string key = t.font() + "\x1f" + std::to_string(px) + "\x1f" + std::to_string(static_cast<int>(t.align()));
    for (auto& l : lines) key += "\x1f" + l;
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      ++rendered;
      it = texts_.emplace(key, renderText(t, px)).first;
    }
    Bitmap* bm = &it->second;
    bm->lastUsed = frame_;
    memo_[&t] = Memo{t.lifeToken(), t.contentVersion(), px, bm};
    return bm->surf ? bm : nullptr;
  }

  SDL_Texture* texture(Bitmap& b) {
    if (!b.tex && b.surf) {
      b.tex = SDL_CreateTextureFromSurface(r_, b.surf);
      if (b.tex) SDL_SetTextureBlendMode(b.tex, SDL_BLENDMODE_BLEND);
    }
    return b.tex;
  }

  void nextFrame() {
    ++frame_;
    if (frame_ % 300 != 0) return;
    memo_.clear();
    for (auto* m : {&images_, &texts_})
      for (auto it = m->begin(); it != m->end();) {
        if (frame_ - it->second.lastUsed > 300) {
          release(it->second);
          it = m->erase(it);
        } else {
          ++it;
        }
      }
  }

 private:
  struct Memo {
    std::weak_ptr<int> life;
    uint64_t version;
    int px;
    Bitmap* bm;
  };
  void release(Bitmap& b) {
    if (b.tex) SDL_DestroyTexture(b.tex);
    if (b.owned && b.surf) SDL_FreeSurface(b.surf);
    b.tex = nullptr;
    b.surf = nullptr;
  }
  static Bitmap renderText(const Text& t, int px) {
    Bitmap bm;
    TTF_Font* f = detail::fontFor(t.font(), px);
    if (!f) return bm;
    const auto& lines = t.lines();
    int lineSkip = TTF_FontLineSkip(f);
    std::vector<SDL_Surface*> rows;
    int wMax = 0;
    for (auto& l : lines) {
      SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255});
      rows.push_back(s);
      if (s) wMax = std::max(wMax, s->w);
    }
    int hAll = lineSkip * static_cast<int>(std::max<size_t>(1, lines.size()));
    if (wMax > 0) {
      SDL_Surface* all = SDL_CreateRGBSurfaceWithFormat(0, wMax, hAll, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_FillRect(all, nullptr, SDL_MapRGBA(all->format, 255, 255, 255, 0));
      for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]) continue;
        SDL_SetSurfaceBlendMode(rows[i], SDL_BLENDMODE_NONE);
        int x = 0;
        if (t.align() == TextAlign::Center) x = (wMax - rows[i]->w) / 2;
        if (t.align() == TextAlign::Right) x = wMax - rows[i]->w;
        SDL_Rect dst{x, static_cast<int>(i) * lineSkip, rows[i]->w, rows[i]->h};
        SDL_BlitSurface(rows[i], nullptr, all, &dst);
      }
      SDL_SetSurfaceBlendMode(all, SDL_BLENDMODE_BLEND);
      bm.surf = all;
      bm.owned = true;
    }
    for (auto* s : rows)
      if (s) SDL_FreeSurface(s);
    return bm;
  }

  SDL_Renderer* r_;
  std::unordered_map<std::string, Bitmap> images_, texts_;
  std::unordered_map<const Text*, Memo> memo_;
  uint64_t frame_ = 0;
};

// One surface to draw on, with a software renderer for the turned shapes.
struct Canvas {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* r = nullptr;
  std::unique_ptr<BitmapCache> cache;
  Canvas(int w, int h) {
    detail::ensureSdlCore();
    surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface) r = SDL_CreateSoftwareRenderer(surface);
    if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    cache = std::make_unique<BitmapCache>(r);
  }
  ~Canvas() {
    cache.reset();
    if (r) SDL_DestroyRenderer(r);
    if (surface) SDL_FreeSurface(surface);
  }
  bool ok() const { return surface && r; }
  SDL_Rect whole() const { return SDL_Rect{0, 0, surface->w, surface->h}; }
};

// "Over" blending of one colour onto a row of ARGB pixels.
inline void blendSpan(Uint32* row, int x0, int x1, SDL_Color c) {
  if (x1 <= x0 || c.a == 0) return;
  const Uint32 a = c.a;
  if (a == 255) {
    std::fill(row + x0, row + x1, 0xFF000000u | (Uint32(c.r) << 16) | (Uint32(c.g) << 8) | c.b);
    return;
  }
  const Uint32 ia = 255 - a;
  const Uint32 sr = c.r * a, sg = c.g * a, sb = c.b * a;
  for (int x = x0; x < x1; ++x) {
    Uint32 d = row[x];
    Uint32 da = d >> 24;
    if (da == 255) {
      Uint32 r = (sr + ((d >> 16) & 255) * ia + 127) / 255;
      Uint32 g = (sg + ((d >> 8) & 255) * ia + 127) / 255;
      Uint32 b = (sb + (d & 255) * ia + 127) / 255;
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    } else {
      Uint32 dw = da * ia / 255;  // weight of what lies below
      Uint32 oa = a + dw;
      if (oa == 0) continue;
      Uint32 r = (sr + ((d >> 16) & 255) * dw) / oa;
      Uint32 g = (sg + ((d >> 8) & 255) * dw) / oa;
      Uint32 b = (sb + (d & 255) * dw) / oa;
      row[x] = (oa << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

// An axis-aligned shape in pixels: its box and corner radii (0 for a
// rectangle; half the box for an ellipse).
struct PixShape {
  double x0, y0, x1, y1;
  double rx = 0, ry = 0;
  bool ellipse = false;
  // Left and right of the shape on the horizontal line yc; false when the
  // line misses it.
  bool span(double yc, double& l, double& r) const {
    if (yc < y0 || yc >= y1 || x1 <= x0) return false;
    if (ellipse) {
      double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, ex = (x1 - x0) / 2, ey = (y1 - y0) / 2;
      double dy = (yc - cy) / ey;
      if (dy * dy >= 1) return false;
      double half = ex * std::sqrt(1 - dy * dy);
      l = cx - half;
      r = cx + half;
      return true;
    }
    double inset = 0;
    if (rx > 0 && ry > 0) {
      double dy = 0;
      if (yc < y0 + ry) dy = (y0 + ry - yc) / ry;
      else if (yc > y1 - ry) dy = (yc - (y1 - ry)) / ry;
      if (dy > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy));
    }
    l = x0 + inset;
    r = x1 - inset;
    return r > l;
  }
  PixShape grown(double g) const {
    PixShape s = *this;
    s.x0 -= g;
    s.y0 -= g;
    s.x1 += g;
    s.y1 += g;
    if (!ellipse && (rx > 0 || g < 0)) {
      s.rx = std::max(0.0, rx + g);
      s.ry = std::max(0.0, ry + g);
    }
    return s;
  }
};

inline int firstPixel(double edge) { return static_cast<int>(std::ceil(edge - 0.5)); }

struct Walker {
  Canvas& c;
  Transform view;     // content -> pixels
  double scale;       // pixels per content unit
  RenderStats& stats;
  std::vector<std::unique_ptr<Canvas>>* scratch = nullptr;  // for masks
  int maskDepth = 0;
  const DisplayObject* unmasked = nullptr;  // drawn without its mask (inside drawMasked)
  std::vector<SDL_Vertex> verts;
  std::vector<int> idx;

  // ---- direct pixel drawing (axis-aligned)

  void fillPix(const PixShape& s, SDL_Color col, const SDL_Rect& clip) {
    if (col.a == 0) return;
    int yStart = std::max(clip.y, firstPixel(s.y0)), yEnd = std::min(clip.y + clip.h, firstPixel(s.y1));
    SDL_Surface* surf = c.surface;
    for (int y = yStart; y < yEnd; ++y) {
      double l, r;
      if (!s.span(y + 0.5, l, r)) continue;
      int xa = std::max(clip.x, firstPixel(l)), xb = std::min(clip.x + clip.w, firstPixel(r));
      blendSpan(reinterpret_cast<Uint32*>(static_cast<Uint8*>(surf->pixels) + y * surf->pitch), xa, xb, col);
    }
  }

  void strokePix(const PixShape& s, double w, SDL_Color col, const SDL_Rect& clip) {
    if (w <= 0 || col.a == 0) return;
    PixShape outer = s.grown(w / 2), inner = s.grown(-w / 2);
    int yStart = std::max(clip.y, firstPixel(outer.y0)), yEnd = std::min(clip.y + clip.h, firstPixel(outer.y1));
    SDL_Surface* surf = c.surface;
    for (int y = yStart; y < yEnd; ++y) {
      double ol, orr, il, ir;
      if (!outer.span(y + 0.5, ol, orr)) continue;
      Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surf->pixels) + y * surf->pitch);
      int a = std::max(clip.x, firstPixel(ol)), b = std::min(clip.x + clip.w, firstPixel(orr));
      if (!inner.span(y + 0.5, il, ir) || inner.x1 <= inner.x0 || inner.y1 <= inner.y0) {
        blendSpan(row, a, b, col);
        continue;
      }
      blendSpan(row, a, std::min(b, firstPixel(il)), col);
      blendSpan(row, std::max(a, firstPixel(ir)), b, col);
    }
  }

  void blitPix(Bitmap& bm, SDL_Rect src, double x0, double y0, double x1, double y1, SDL_Color col, const SDL_Rect& clip) {
    if (col.a == 0 || src.w <= 0 || src.h <= 0) return;
    SDL_Rect dst{firstPixel(x0), firstPixel(y0), 0, 0};
    dst.w = firstPixel(x1) - dst.x;
    dst.h = firstPixel(y1) - dst.y;
    if (dst.w <= 0 || dst.h <= 0) return;
    SDL_SetSurfaceColorMod(bm.surf, col.r, col.g, col.b);
    SDL_SetSurfaceAlphaMod(bm.surf, col.a);
    SDL_SetSurfaceBlendMode(bm.surf, SDL_BLENDMODE_BLEND);
    SDL_SetClipRect(c.surface, &clip);
    if (dst.w == src.w && dst.h == src.h)
      SDL_BlitSurface(bm.surf, &src, c.surface, &dst);
    else
      SDL_BlitScaled(bm.surf, &src, c.surface, &dst);
    SDL_SetClipRect(c.surface, nullptr);
  }

  // ---- turned or mirrored drawing (software renderer, flushed at once)

  SDL_FPoint px(const Transform& t, Point p) const {
    Point q = t.apply(p);
    return SDL_FPoint{static_cast<float>(q.x), static_cast<float>(q.y)};
  }

  void flushShape(const SDL_Rect& clip, SDL_Texture* tex = nullptr) {
    if (!verts.empty()) {
      SDL_RenderSetClipRect(c.r, &clip);
      SDL_RenderGeometry(c.r, tex, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
      SDL_RenderFlush(c.r);
    }
    verts.clear();
    idx.clear();
  }

  void fan(const Transform& pt, const std::vector<Point>& poly, SDL_Color col, const SDL_Rect& clip) {
    if (poly.size() < 3 || col.a == 0) return;
    for (auto& p : poly) verts.push_back(SDL_Vertex{px(pt, p), col, SDL_FPoint{0, 0}});
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
      idx.push_back(0);
      idx.push_back(static_cast<int>(i));
      idx.push_back(static_cast<int>(i) + 1);
    }
    flushShape(clip);
  }

  void outline(const Transform& pt, const std::vector<Point>& path, double w, SDL_Color col, bool closed, const SDL_Rect& clip) {
    if (path.size() < 2 || w <= 0 || col.a == 0) return;
    size_t n = closed ? path.size() : path.size() - 1;
    for (size_t i = 0; i < n; ++i) {
      Point a = path[i], b = path[(i + 1) % path.size()];
      double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (len <= 0) continue;
      double nx = -dy / len * w / 2, ny = dx / len * w / 2;
      double ex = closed ? dx / len * w / 2 : 0, ey = closed ? dy / len * w / 2 : 0;
      Point quad[4] = {{a.x - ex + nx, a.y - ey + ny}, {b.x + ex + nx, b.y + ey + ny}, {b.x + ex - nx, b.y + ey - ny}, {a.x - ex - nx, a.y - ey - ny}};
      int base = static_cast<int>(verts.size());
      for (auto& p : quad) verts.push_back(SDL_Vertex{px(pt, p), col, SDL_FPoint{0, 0}});
      for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
    flushShape(clip);
  }

  void quad(const Transform& pt, const Bounds& b, Bitmap& bm, SDL_Rect src, SDL_Color col, const SDL_Rect& clip) {
    SDL_Texture* tex = c.cache->texture(bm);
    if (!tex || col.a == 0) return;
    float tw = static_cast<float>(bm.surf->w), th = static_cast<float>(bm.surf->h);
    float u0 = src.x / tw, v0 = src.y / th, u1 = (src.x + src.w) / tw, v1 = (src.y + src.h) / th;
    Point ps[4] = {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
    SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) verts.push_back(SDL_Vertex{px(pt, ps[i]), col, uv[i]});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(k);
    flushShape(clip, tex);
  }

  static std::vector<Point> rectPoly(const Bounds& b) {
    return {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
  }
  std::vector<Point> ellipsePoly(const Bounds& b) const {
    double rx = b.width() / 2, ry = b.height() / 2, cx = b.xMin + rx, cy = b.yMin + ry;
    int n = std::clamp(static_cast<int>(std::max(rx, ry) * scale), 16, 96);
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) {
      double a = 2 * std::numbers::pi * i / n;
      p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
  }
  std::vector<Point> roundedPoly(const Bounds& b, double r) const {
    r = std::clamp(r, 0.0, std::min(b.width(), b.height()) / 2);
    if (r <= 0) return rectPoly(b);
    int seg = std::clamp(static_cast<int>(r * scale / 2), 4, 24);
    std::vector<Point> p;
    struct Corner { double cx, cy, a0; };
    Corner cs[4] = {{b.xMax - r, b.yMin + r, -90}, {b.xMax - r, b.yMax - r, 0}, {b.xMin + r, b.yMax - r, 90}, {b.xMin + r, b.yMin + r, 180}};
    for (auto& c0 : cs)
      for (int i = 0; i <= seg; ++i) {
        double a = (c0.a0 + 90.0 * i / seg) * std::numbers::pi / 180;
        p.push_back({c0.cx + r * std::cos(a), c0.cy + r * std::sin(a)});
      }
    return p;
  }

  // ---- the walk

  static SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    if (!SDL_IntersectRect(&a, &b, &out)) return SDL_Rect{0, 0, 0, 0};
    return out;
  }

  static SDL_Rect pixelRect(const Transform& pt, const Bounds& b) {
    Point ps[4] = {pt.apply({b.xMin, b.yMin}), pt.apply({b.xMax, b.yMin}), pt.apply({b.xMin, b.yMax}), pt.apply({b.xMax, b.yMax})};
    double x0 = ps[0].x, y0 = ps[0].y, x1 = x0, y1 = y0;
    for (auto& p : ps) {
      x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
    }
    SDL_Rect r{firstPixel(x0), firstPixel(y0), 0, 0};
    r.w = std::max(0, firstPixel(x1) - r.x);
    r.h = std::max(0, firstPixel(y1) - r.y);
    return r;
  }

  void drawPaint(const Paint& p, const Transform& pt, bool straight, const Bounds& b, SDL_Color col, const SDL_Rect& clip) {
    Bitmap* bm = c.cache->image(p.imagePath);
    if (!bm) return;
    SDL_Rect src{0, 0, bm->surf->w, bm->surf->h};
    if (p.sheet && p.frame > 0) {
      const auto& f = p.sheet->frame(p.frame);
      double k = p.sheet->pixelScale();
      src = SDL_Rect{static_cast<int>(std::lround(f.x * k)), static_cast<int>(std::lround(f.y * k)),
                     static_cast<int>(std::lround(f.width * k)), static_cast<int>(std::lround(f.height * k))};
    }
    if (straight)
      blitPix(*bm, src, pt.apply({b.xMin, 0}).x, pt.apply({0, b.yMin}).y, pt.apply({b.xMax, 0}).x, pt.apply({0, b.yMax}).y, col, clip);
    else
      quad(pt, b, *bm, src, col, clip);
  }

  void walk(const DisplayObject& o, const Transform& parentT, double parentAlpha, SDL_Rect clip) {
    if (!o.isVisible) return;
    double alpha = parentAlpha * o.alpha;
    if (alpha <= 0 || clip.w <= 0 || clip.h <= 0) return;
    if (o.mask && &o != unmasked && maskDepth < 4 && scratch) {
      drawMasked(o, parentT, alpha / o.alpha, clip);
      return;
    }
    Transform t = parentT * o.localTransform();
    if (o.kind() == Kind::Group || o.kind() == Kind::Container) {
      if (o.kind() == Kind::Container)
        clip = intersect(clip, pixelRect(view * t, static_cast<const Container&>(o).clipBounds()));
      for (auto& ch : static_cast<const Group&>(o).children()) walk(*ch, t, alpha, clip);
      return;
    }
    drawLeaf(o, t, alpha, clip);
  }

  void drawLeaf(const DisplayObject& o, const Transform& t, double alpha, const SDL_Rect& clip) {
    ++stats.objectsDrawn;
    const Transform pt = view * t;  // local -> pixels
    // No turn and no mirror: straight pixel spans and blits.
    const bool straight = std::fabs(pt.b) < 1e-9 && std::fabs(pt.c) < 1e-9 && pt.a > 0 && pt.d > 0;
    Bounds b = o.localBounds();
    SDL_Color fill = toSdl(o.fill.color, alpha), stroke = toSdl(o.strokeColor, alpha);
    auto pixBox = [&](PixShape& s) {
      s.x0 = pt.a * b.xMin + pt.tx;
      s.x1 = pt.a * b.xMax + pt.tx;
      s.y0 = pt.d * b.yMin + pt.ty;
      s.y1 = pt.d * b.yMax + pt.ty;
    };
    switch (o.kind()) {
      case Kind::Rect:
      case Kind::RoundedRect:
      case Kind::Circle: {
        double radius = o.kind() == Kind::RoundedRect ? static_cast<const RoundedRect&>(o).cornerRadius : 0;
        if (straight) {
          PixShape s{};
          pixBox(s);
          s.ellipse = o.kind() == Kind::Circle;
          double r = std::clamp(radius, 0.0, std::min(b.width(), b.height()) / 2);
          s.rx = r * pt.a;
          s.ry = r * pt.d;
          if (o.fill.hasImage()) drawPaint(o.fill, pt, true, b, fill, clip);
          else fillPix(s, fill, clip);
          strokePix(s, o.strokeWidth * pt.a, stroke, clip);
        } else {
          auto poly = o.kind() == Kind::Circle ? ellipsePoly(b) : o.kind() == Kind::RoundedRect ? roundedPoly(b, radius) : rectPoly(b);
          if (o.fill.hasImage()) drawPaint(o.fill, pt, false, b, fill, clip);
          else fan(pt, poly, fill, clip);
          outline(pt, poly, o.strokeWidth, stroke, true, clip);
        }
        break;
      }
      case Kind::Line:
        outline(pt, static_cast<const Line&>(o).points(), o.strokeWidth, stroke, false, clip);
        break;
      case Kind::Image:
      case Kind::Sprite:
        drawPaint(o.fill, pt, straight, b, fill, clip);
        if (o.strokeWidth > 0) {
          if (straight) {
            PixShape s{};
            pixBox(s);
            strokePix(s, o.strokeWidth * pt.a, stroke, clip);
          } else {
            outline(pt, rectPoly(b), o.strokeWidth, stroke, true, clip);
          }
        }
        break;
      case Kind::Text: {
        const auto& tx = static_cast<const Text&>(o);
        Bitmap* bm = c.cache->text(tx, scale, stats.textsRendered);
        if (!bm) break;
        // The bitmap's size in content units, placed by the alignment
        // inside the object's box.
        double w = bm->surf->w / scale, h = bm->surf->h / scale;
        double x0 = b.xMin;
        if (tx.align() == TextAlign::Center) x0 = b.xMin + (b.width() - w) / 2;
        if (tx.align() == TextAlign::Right) x0 = b.xMax - w;
        SDL_Rect src{0, 0, bm->surf->w, bm->surf->h};
        if (straight && std::fabs(pt.a - scale) < 1e-9 && std::fabs(pt.d - scale) < 1e-9) {
          // Drawn at its own pixel size: a plain blit.
          double px0 = pt.apply({x0, 0}).x, py0 = pt.apply({0, b.yMin}).y;
          double rx0 = std::round(px0), ry0 = std::round(py0);
          blitPix(*bm, src, rx0, ry0, rx0 + bm->surf->w, ry0 + bm->surf->h, fill, clip);
        } else if (straight) {
          blitPix(*bm, src, pt.apply({x0, 0}).x, pt.apply({0, b.yMin}).y, pt.apply({x0 + w, 0}).x, pt.apply({0, b.yMin + h}).y, fill, clip);
        } else {
          quad(pt, Bounds{x0, b.yMin, x0 + w, b.yMin + h}, *bm, src, fill, clip);
        }
        break;
      }
      default: break;
    }
  }

  // Draws o alone on a clear scratch surface, weighs its opacity by the
  // mask's luminance, and lays the result over the canvas.
  void drawMasked(const DisplayObject& o, const Transform& parentT, double parentAlpha, const SDL_Rect& clip) {
    SDL_Surface* m = detail::imageSurface(o.mask->imagePath);
    Transform t = parentT * o.localTransform();
    SDL_Rect area = intersect(clip, pixelRect(view, o.contentBounds()));
    if (!m || area.w <= 0 || area.h <= 0) return;
    if (static_cast<int>(scratch->size()) <= maskDepth)
      scratch->push_back(std::make_unique<Canvas>(c.surface->w, c.surface->h));
    Canvas& sc = *(*scratch)[maskDepth];
    SDL_FillRect(sc.surface, &area, 0);
    Walker sub{sc, view, scale, stats, scratch, maskDepth + 1, &o, {}, {}};
    sub.walk(o, parentT, parentAlpha, area);
    const Mask& mk = *o.mask;
    Transform toLocal = (view * t).inverse();
    SDL_LockSurface(m);
    for (int y = area.y; y < area.y + area.h; ++y) {
      Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(sc.surface->pixels) + y * sc.surface->pitch);
      for (int x = area.x; x < area.x + area.w; ++x) {
        Uint32 p = row[x];
        if ((p >> 24) == 0) continue;
        Point l = toLocal.apply({x + 0.5, y + 0.5});
        double u = (l.x - mk.x) / (mk.xScale == 0 ? 1e-9 : mk.xScale) + m->w / 2.0;
        double v = (l.y - mk.y) / (mk.yScale == 0 ? 1e-9 : mk.yScale) + m->h / 2.0;
        Uint32 lum = 0;
        if (u >= 0 && v >= 0 && u < m->w && v < m->h) {
          Uint32 mp = reinterpret_cast<Uint32*>(static_cast<Uint8*>(m->pixels) + static_cast<int>(v) * m->pitch)[static_cast<int>(u)];
          lum = (((mp >> 16) & 255) * 77 + ((mp >> 8) & 255) * 150 + (mp & 255) * 29) >> 8;
        }
        row[x] = (p & 0x00FFFFFFu) | (((p >> 24) * lum / 255) << 24);
      }
    }
    SDL_UnlockSurface(m);
    SDL_SetSurfaceBlendMode(sc.surface, SDL_BLENDMODE_BLEND);
    SDL_Rect dst = area;
    SDL_BlitSurface(sc.surface, &area, c.surface, &dst);
  }
};

}  // namespace

struct Renderer::Impl {
  std::unique_ptr<Canvas> canvas;
  std::vector<std::unique_ptr<Canvas>> scratch;
  SDL_Window* window = nullptr;
  bool mouseDown = false;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  if (!impl_) return;
  impl_->canvas.reset();
  if (impl_->window) SDL_DestroyWindow(impl_->window);
}

std::unique_ptr<Renderer> Renderer::createHeadless(int pw, int ph) {
  std::unique_ptr<Renderer> r(new Renderer());
  r->metrics_ = computeScreenMetrics(pw, ph);
  r->impl_->canvas = std::make_unique<Canvas>(r->metrics_.pixelWidth, r->metrics_.pixelHeight);
  if (!r->impl_->canvas->ok()) return nullptr;
  return r;
}

std::unique_ptr<Renderer> Renderer::createWindow(const std::string& title, int pw, int ph) {
  detail::ensureSdlCore();
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  auto r = createHeadless(pw, ph);
  if (!r) return nullptr;
  r->impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, r->metrics_.pixelWidth,
                                      r->metrics_.pixelHeight, SDL_WINDOW_SHOWN);
  if (!r->impl_->window) return nullptr;
  r->isWindow_ = true;
  return r;
}

void Renderer::draw(const DisplayObject* root) {
  Canvas& c = *impl_->canvas;
  if (!root) root = &runtime().stage();
  stats_.objectsDrawn = 0;
  stats_.textsRendered = 0;
  ++stats_.frames;
  c.cache->nextFrame();
  // The whole screen, borders included, in the background colour.
  SDL_Color bg = toSdl(display::defaults().backgroundColor, 1);
  SDL_FillRect(c.surface, nullptr, SDL_MapRGBA(c.surface->format, bg.r, bg.g, bg.b, 255));
  Walker w{c, Transform{metrics_.scale, 0, 0, metrics_.scale, metrics_.offsetX, metrics_.offsetY}, metrics_.scale, stats_,
           &impl_->scratch, 0, nullptr, {}, {}};
  // The root's own parents place it (an object drawn alone keeps its place).
  Transform parentT;
  double parentAlpha = 1;
  if (root->parent()) {
    parentT = root->parent()->contentTransform();
    for (const DisplayObject* p = root->parent(); p; p = p->parent()) parentAlpha *= p->isVisible ? p->alpha : 0;
  }
  w.walk(*root, parentT, parentAlpha, c.whole());
  SDL_RenderFlush(c.r);
  if (impl_->window) {
    if (SDL_Surface* ws = SDL_GetWindowSurface(impl_->window)) {
      SDL_BlitSurface(c.surface, nullptr, ws, nullptr);
      SDL_UpdateWindowSurface(impl_->window);
    }
  }
}

bool Renderer::savePng(const std::string& path) {
  SDL_RenderFlush(impl_->canvas->r);
  return IMG_SavePNG(impl_->canvas->surface, path.c_str()) == 0;
}

Color Renderer::pixelAt(int px, int py) {
  SDL_Surface* s = impl_->canvas->surface;
  SDL_RenderFlush(impl_->canvas->r);
  if (px < 0 || py < 0 || px >= s->w || py >= s->h) return Color{0, 0, 0, 0};
  SDL_LockSurface(s);
  Uint32 v = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + py * s->pitch + px * 4);
  SDL_UnlockSurface(s);
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return Color{r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

bool Renderer::saveContentRect(const Bounds& cr, const std::string& path) {
  SDL_RenderFlush(impl_->canvas->r);
  SDL_Surface* s = impl_->canvas->surface;
  SDL_Rect src{static_cast<int>(std::lround(metrics_.offsetX + cr.xMin * metrics_.scale)),
               static_cast<int>(std::lround(metrics_.offsetY + cr.yMin * metrics_.scale)),
               static_cast<int>(std::lround(cr.width() * metrics_.scale)), static_cast<int>(std::lround(cr.height() * metrics_.scale))};
  SDL_Rect whole{0, 0, s->w, s->h}, part;
  if (!SDL_IntersectRect(&src, &whole, &part)) return false;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, part.w, part.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return false;
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(s, &part, out, nullptr);
  bool ok = IMG_SavePNG(out, path.c_str()) == 0;
  SDL_FreeSurface(out);
  return ok;
}

bool Renderer::saveObject(const DisplayObject& obj, const std::string& path) {
  Bounds b = obj.contentBounds();
  int w = std::max(1, static_cast<int>(std::ceil(b.width() * metrics_.scale)));
  int h = std::max(1, static_cast<int>(std::ceil(b.height() * metrics_.scale)));
  Canvas c(w, h);
  if (!c.ok()) return false;
  SDL_FillRect(c.surface, nullptr, 0);
  RenderStats st;
  std::vector<std::unique_ptr<Canvas>> scratch;
  Walker wk{c, Transform{metrics_.scale, 0, 0, metrics_.scale, -b.xMin * metrics_.scale, -b.yMin * metrics_.scale}, metrics_.scale, st,
            &scratch, 0, nullptr, {}, {}};
  Transform parentT = obj.parent() ? obj.parent()->contentTransform() : Transform{};
  wk.walk(obj, parentT, 1, c.whole());
  SDL_RenderFlush(c.r);
  return IMG_SavePNG(c.surface, path.c_str()) == 0;
}

void Renderer::pumpInput() {
  if (!impl_->window) return;
  SDL_Event ev;
  auto content = [&](int px, int py) {
    return Point{(px - metrics_.offsetX) / metrics_.scale, (py - metrics_.offsetY) / metrics_.scale};
  };
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        dispatchSystemEvent(SystemEvent::Exit);
        runtime().requestQuit();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT) {
          Point p = content(ev.button.x, ev.button.y);
          impl_->mouseDown = true;
          touch::inject(TouchPhase::Began, p.x, p.y, 0);
        }
        break;
      case SDL_MOUSEMOTION:
        if (impl_->mouseDown) {
          Point p = content(ev.motion.x, ev.motion.y);
          touch::inject(TouchPhase::Moved, p.x, p.y, 0);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT && impl_->mouseDown) {
          Point p = content(ev.button.x, ev.button.y);
          impl_->mouseDown = false;
          touch::inject(TouchPhase::Ended, p.x, p.y, 0);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (ev.key.repeat) break;
        std::string name = ev.key.keysym.sym == SDLK_ESCAPE ? "back" : SDL_GetKeyName(ev.key.keysym.sym);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        keys::inject(name, ev.type == SDL_KEYDOWN ? "down" : "up");
        break;
      }
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) dispatchSystemEvent(SystemEvent::Suspend);
        if (ev.window.event == SDL_WINDOWEVENT_RESTORED) dispatchSystemEvent(SystemEvent::Resume);
        break;
      default: break;
    }
  }
}

size_t Renderer::cachedTextures() const { return impl_->canvas->cache->size(); }
void Renderer::clearCache() { impl_->canvas->cache->clear(); }

namespace render {
Renderer& renderer() { return runtime().ensureRenderer(); }
bool screenshot(const std::string& path) {
  Renderer& r = renderer();
  r.draw(nullptr);
  return r.savePng(path);
}
bool captureRect(const Bounds& contentRect, const std::string& path) {
  Renderer& r = renderer();
  r.draw(nullptr);
  return r.saveContentRect(contentRect, path);
}
bool saveGroup(const DisplayObject* obj, const std::string& path) {
  if (!obj || obj->isRemoved()) return false;
  return renderer().saveObject(*obj, path);
}
}  // namespace render

}  // namespace platform
