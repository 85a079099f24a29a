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

// Textures of one SDL renderer: images by path, texts by what they show.
// Entries not used for a while are dropped.
class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* r) : r_(r) {}
  ~TextureCache() { clear(); }
  void clear() {
    for (auto& [k, e] : entries_)
      if (e.tex) SDL_DestroyTexture(e.tex);
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }

  struct Entry {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
  };

  Entry* image(const std::string& path) {
    std::string key = "i\x1f" + path;
    auto it = entries_.find(key);
    if (it != entries_.end()) return use(it->second);
    Entry e;
    if (SDL_Surface* s = detail::imageSurface(path)) {
      e.tex = SDL_CreateTextureFromSurface(r_, s);
      e.w = s->w;
      e.h = s->h;
      if (e.tex) SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    }
    return use(entries_.emplace(key, e).first->second);
  }

  Entry* text(const Text& t, double scale, int& rendered) {
    int px = std::max(1, static_cast<int>(std::lround(t.fontSize() * scale)));
    const auto& lines = t.lines();
    std::string key = "t\x1f" + t.font() + "\x1f" + std::to_string(px) + "\x1f" + std::to_string(static_cast<int>(t.align()));
    for (auto& l : lines) key += "\x1f" + l;
    auto it = entries_.find(key);
    if (it != entries_.end()) return use(it->second);
    ++rendered;
    Entry e;
    TTF_Font* f = detail::fontFor(t.font(), px);
    if (f) {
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
        e.tex = SDL_CreateTextureFromSurface(r_, all);
        e.w = all->w;
        e.h = all->h;
        if (e.tex) SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(all);
      }
      for (auto* s : rows)
        if (s) SDL_FreeSurface(s);
    }
    return use(entries_.emplace(key, e).first->second);
  }

  void nextFrame() {
    ++frame_;
    // Drop what was not used for a few seconds of frames.
    if (frame_ % 300 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (frame_ - it->second.lastUsed > 300) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  Entry* use(Entry& e) {
    e.lastUsed = frame_;
    return &e;
  }
  SDL_Renderer* r_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t frame_ = 0;
};

// One software-drawn surface with its renderer and textures.
struct Canvas {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* r = nullptr;
  std::unique_ptr<TextureCache> cache;
  Canvas(int w, int h) {
    detail::ensureSdlCore();
    surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface) r = SDL_CreateSoftwareRenderer(surface);
    if (r) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    cache = std::make_unique<TextureCache>(r);
  }
  ~Canvas() {
    cache.reset();
    if (r) SDL_DestroyRenderer(r);
    if (surface) SDL_FreeSurface(surface);
  }
  bool ok() const { return surface && r; }
};

struct Walker {
  Canvas& c;
  Transform view;     // content -> pixels
  double scale;       // pixels per content unit
  RenderStats& stats;
  std::vector<SDL_Vertex> verts;
  std::vector<int> idx;

  SDL_FPoint px(const Transform& t, Point p) const {
    Point q = (view * t).apply(p);
    return SDL_FPoint{static_cast<float>(q.x), static_cast<float>(q.y)};
  }

  void flushShape(SDL_Texture* tex = nullptr) {
    if (!verts.empty())
      SDL_RenderGeometry(c.r, tex, verts.data(), static_cast<int>(verts.size()), idx.empty() ? nullptr : idx.data(),
                         static_cast<int>(idx.size()));
    verts.clear();
    idx.clear();
  }

  // A convex polygon (local points) filled with one colour.
  void fan(const Transform& t, const std::vector<Point>& poly, SDL_Color col) {
    if (poly.size() < 3 || col.a == 0) return;
    int base = static_cast<int>(verts.size());
    for (auto& p : poly) verts.push_back(SDL_Vertex{px(t, p), col, SDL_FPoint{0, 0}});
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
      idx.push_back(base);
      idx.push_back(base + static_cast<int>(i));
      idx.push_back(base + static_cast<int>(i) + 1);
    }
    flushShape();
  }

  // An outline of width w centred on a closed (or open) path.
  void outline(const Transform& t, const std::vector<Point>& path, double w, SDL_Color col, bool closed) {
    if (path.size() < 2 || w <= 0 || col.a == 0) return;
    size_t n = closed ? path.size() : path.size() - 1;
    for (size_t i = 0; i < n; ++i) {
      Point a = path[i], b = path[(i + 1) % path.size()];
      double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (len <= 0) continue;
      double nx = -dy / len * w / 2, ny = dx / len * w / 2;
      // Extend each segment by half the width so that corners close.
      double ex = dx / len * w / 2, ey = dy / len * w / 2;
      std::vector<Point> quad = {{a.x - ex + nx, a.y - ey + ny}, {b.x + ex + nx, b.y + ey + ny},
                                 {b.x + ex - nx, b.y + ey - ny}, {a.x - ex - nx, a.y - ey - ny}};
      int base = static_cast<int>(verts.size());
      for (auto& p : quad) verts.push_back(SDL_Vertex{px(t, p), col, SDL_FPoint{0, 0}});
      for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
    flushShape();
  }

  // A texture (or part of it) over a local rectangle, tinted.
  void quad(const Transform& t, const Bounds& b, SDL_Texture* tex, int tw, int th, SDL_Rect src, SDL_Color col) {
    if (!tex || tw <= 0 || th <= 0 || col.a == 0) return;
    float u0 = static_cast<float>(src.x) / tw, v0 = static_cast<float>(src.y) / th;
    float u1 = static_cast<float>(src.x + src.w) / tw, v1 = static_cast<float>(src.y + src.h) / th;
    Point ps[4] = {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
    SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) verts.push_back(SDL_Vertex{px(t, ps[i]), col, uv[i]});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(k);
    flushShape(tex);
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

  void paintFill(const DisplayObject& o, const Transform& t, const Bounds& b, const std::vector<Point>& poly, double alpha) {
    SDL_Color col = toSdl(o.fill.color, alpha);
    if (o.fill.hasImage()) {
      // Image fills stretch over the bounds (the corners of rounded shapes included).
      drawImagePaint(o.fill, t, b, col);
    } else {
      fan(t, poly, col);
    }
  }

  void drawImagePaint(const Paint& p, const Transform& t, const Bounds& b, SDL_Color col) {
    auto* e = c.cache->image(p.imagePath);
    if (!e || !e->tex) return;
    SDL_Rect src{0, 0, e->w, e->h};
    if (p.sheet && p.frame > 0) {
      const auto& f = p.sheet->frame(p.frame);
      double k = p.sheet->pixelScale();
      src = SDL_Rect{static_cast<int>(std::lround(f.x * k)), static_cast<int>(std::lround(f.y * k)),
                     static_cast<int>(std::lround(f.width * k)), static_cast<int>(std::lround(f.height * k))};
    }
    quad(t, b, e->tex, e->w, e->h, src, col);
  }

  void clipTo(const Container& ct, const Transform& t, SDL_Rect& clip, bool& hasClip) {
    Bounds cb = ct.clipBounds();
    Point ps[4] = {(view * t).apply({cb.xMin, cb.yMin}), (view * t).apply({cb.xMax, cb.yMin}),
                   (view * t).apply({cb.xMin, cb.yMax}), (view * t).apply({cb.xMax, cb.yMax})};
    double x0 = ps[0].x, y0 = ps[0].y, x1 = x0, y1 = y0;
    for (auto& p : ps) {
      x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
    }
    SDL_Rect r{static_cast<int>(std::floor(x0 + 0.5)), static_cast<int>(std::floor(y0 + 0.5)), 0, 0};
    r.w = std::max(0, static_cast<int>(std::floor(x1 + 0.5)) - r.x);
    r.h = std::max(0, static_cast<int>(std::floor(y1 + 0.5)) - r.y);
    if (hasClip) {
      SDL_Rect out;
      if (!SDL_IntersectRect(&clip, &r, &out)) out = SDL_Rect{0, 0, 0, 0};
      r = out;
    }
    clip = r;
    hasClip = true;
  }

  void setClip(const SDL_Rect& clip, bool hasClip) {
    if (!hasClip) {
      SDL_RenderSetClipRect(c.r, nullptr);
    } else if (clip.w <= 0 || clip.h <= 0) {
      // Nothing may draw: a one-pixel clip outside the surface.
      SDL_Rect none{-10, -10, 1, 1};
      SDL_RenderSetClipRect(c.r, &none);
    } else {
      SDL_RenderSetClipRect(c.r, &clip);
    }
  }

  void walk(const DisplayObject& o, const Transform& parentT, double parentAlpha, SDL_Rect clip, bool hasClip) {
    if (!o.isVisible) return;
    double alpha = parentAlpha * o.alpha;
    if (alpha <= 0) return;
    Transform t = parentT * o.localTransform();
    switch (o.kind()) {
      case Kind::Container: {
        clipTo(static_cast<const Container&>(o), t, clip, hasClip);
        if (hasClip && (clip.w <= 0 || clip.h <= 0)) return;
        [[fallthrough]];
      }
      case Kind::Group: {
        for (auto& ch : static_cast<const Group&>(o).children()) walk(*ch, t, alpha, clip, hasClip);
        return;
      }
      default: break;
    }
    setClip(clip, hasClip);
    ++stats.objectsDrawn;
    Bounds b = o.localBounds();
    SDL_Color stroke = toSdl(o.strokeColor, alpha);
    switch (o.kind()) {
      case Kind::Rect: {
        auto poly = rectPoly(b);
        paintFill(o, t, b, poly, alpha);
        outline(t, poly, o.strokeWidth, stroke, true);
        break;
      }
      case Kind::RoundedRect: {
        auto poly = roundedPoly(b, static_cast<const RoundedRect&>(o).cornerRadius);
        paintFill(o, t, b, poly, alpha);
        outline(t, poly, o.strokeWidth, stroke, true);
        break;
      }
      case Kind::Circle: {
        auto poly = ellipsePoly(b);
        paintFill(o, t, b, poly, alpha);
        outline(t, poly, o.strokeWidth, stroke, true);
        break;
      }
      case Kind::Line: {
        outline(t, static_cast<const Line&>(o).points(), o.strokeWidth, stroke, false);
        break;
      }
      case Kind::Image:
      case Kind::Sprite: {
        drawImagePaint(o.fill, t, b, toSdl(o.fill.color, alpha));
        outline(t, rectPoly(b), o.strokeWidth, stroke, true);
        break;
      }
      case Kind::Text: {
        const auto& tx = static_cast<const Text&>(o);
        auto* e = c.cache->text(tx, scale, stats.textsRendered);
        if (!e || !e->tex) break;
        // The texture's size in content units, placed by the alignment
        // inside the object's box.
        double w = e->w / scale, h = e->h / scale;
        double boxW = b.width();
        double x0 = b.xMin;
        if (tx.align() == TextAlign::Center) x0 = b.xMin + (boxW - w) / 2;
        if (tx.align() == TextAlign::Right) x0 = b.xMax - w;
        Bounds tb{x0, b.yMin, x0 + w, b.yMin + h};
        quad(t, tb, e->tex, e->w, e->h, SDL_Rect{0, 0, e->w, e->h}, toSdl(o.fill.color, alpha));
        break;
      }
      default: break;
    }
  }
};

}  // namespace

struct Renderer::Impl {
  std::unique_ptr<Canvas> canvas;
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
  SDL_RenderSetClipRect(c.r, nullptr);
  SDL_SetRenderDrawColor(c.r, 0, 0, 0, 255);
  SDL_RenderClear(c.r);
  SDL_Color bg = toSdl(display::defaults().backgroundColor, 1);
  SDL_SetRenderDrawColor(c.r, bg.r, bg.g, bg.b, 255);
  SDL_FRect area{static_cast<float>(metrics_.offsetX), static_cast<float>(metrics_.offsetY),
                 static_cast<float>(metrics_.contentWidth * metrics_.scale), static_cast<float>(metrics_.contentHeight * metrics_.scale)};
  SDL_RenderFillRectF(c.r, &area);
  Walker w{c, Transform{metrics_.scale, 0, 0, metrics_.scale, metrics_.offsetX, metrics_.offsetY}, metrics_.scale, stats_, {}, {}};
  // The root's own parents place it (an object drawn alone keeps its place).
  Transform parentT;
  double parentAlpha = 1;
  if (root->parent()) {
    parentT = root->parent()->contentTransform();
    for (const DisplayObject* p = root->parent(); p; p = p->parent()) parentAlpha *= p->isVisible ? p->alpha : 0;
  }
  w.walk(*root, parentT, parentAlpha, SDL_Rect{}, false);
  SDL_RenderSetClipRect(c.r, nullptr);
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
  SDL_SetRenderDrawColor(c.r, 0, 0, 0, 0);
  SDL_RenderClear(c.r);
  RenderStats st;
  Walker wk{c, Transform{metrics_.scale, 0, 0, metrics_.scale, -b.xMin * metrics_.scale, -b.yMin * metrics_.scale}, metrics_.scale, st, {}, {}};
  Transform parentT = obj.parent() ? obj.parent()->contentTransform() : Transform{};
  wk.walk(obj, parentT, 1, SDL_Rect{}, false);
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
