#include "platform/render.h"

#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include "internal.h"
#include "platform/runtime.h"
#include "platform/touch.h"
#include "platform/text.h"
#include "render_surfaces.h"
#include "render_walk.h"
#include "sdl_assets.h"


// The renderer: the canvas and the window, a frame's drawing, pixels read
// back, captures and the simulator window's input. The drawing itself is in
// render_walk.cpp, the canvas and caches in render_surfaces.*.
namespace platform {

using namespace drawing;

namespace {

uint64_t nextPixelImageId() {
  static uint64_t id = 0;
  return ++id;
}

}  // namespace

struct Renderer::Impl {
  std::unique_ptr<Canvas> canvas;
  Caches caches;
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
  impl_->caches.nextFrame();
  detail::nextImageGeneration();
  // The whole screen, borders included, in the background colour.
  c.clear(display::defaults().backgroundColor, 1);
  walkTree(c.cr, impl_->caches, Transform{metrics_.scale, 0, 0, metrics_.scale, metrics_.offsetX, metrics_.offsetY}, metrics_.scale, stats_,
           *root, PixRect{0, 0, static_cast<double>(c.width()), static_cast<double>(c.height())}, true);
  cairo_surface_flush(c.surface);
  if (impl_->window) {
    if (SDL_Surface* ws = SDL_GetWindowSurface(impl_->window)) {
      SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(c.surface), c.width(), c.height(), 32,
                                                             cairo_image_surface_get_stride(c.surface), SDL_PIXELFORMAT_ARGB8888);
      if (view) {
        SDL_SetSurfaceBlendMode(view, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(view, nullptr, ws, nullptr);
        SDL_FreeSurface(view);
      }
      SDL_UpdateWindowSurface(impl_->window);
    }
  }
}

bool Renderer::savePng(const std::string& path) { return detail::writeImageFile(impl_->canvas->surface, path); }

Color Renderer::pixelAt(int px, int py) {
  Canvas& c = *impl_->canvas;
  cairo_surface_flush(c.surface);
  if (px < 0 || py < 0 || px >= c.width() || py >= c.height()) return Color{0, 0, 0, 0};
  uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(c.surface) + py * cairo_image_surface_get_stride(c.surface))[px];
  uint32_t a = v >> 24;
  if (a == 0) return Color{0, 0, 0, 0};
  auto un = [&](uint32_t ch) { return std::min(1.f, static_cast<float>(ch) / static_cast<float>(a)); };
  return Color{un((v >> 16) & 255), un((v >> 8) & 255), un(v & 255), a / 255.f};
}

namespace {
// The pixels of the last frame under a content rectangle, as a new surface.
cairo_surface_t* cutContent(cairo_surface_t* screen, const ScreenMetrics& m, const Bounds& cr) {
  int sw = cairo_image_surface_get_width(screen), sh = cairo_image_surface_get_height(screen);
  int x0 = static_cast<int>(std::lround(m.offsetX + cr.xMin * m.scale)), y0 = static_cast<int>(std::lround(m.offsetY + cr.yMin * m.scale));
  int x1 = x0 + static_cast<int>(std::lround(cr.width() * m.scale)), y1 = y0 + static_cast<int>(std::lround(cr.height() * m.scale));
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(sw, x1);
  y1 = std::min(sh, y1);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  return copyRect(screen, x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

bool Renderer::saveContentRect(const Bounds& cr, const std::string& path) {
  cairo_surface_t* part = cutContent(impl_->canvas->surface, metrics_, cr);
  if (!part) return false;
  bool ok = detail::writeImageFile(part, path);
  cairo_surface_destroy(part);
  return ok;
}

std::shared_ptr<PixelImage> Renderer::captureContentRect(const Bounds& cr) {
  cairo_surface_t* part = cutContent(impl_->canvas->surface, metrics_, cr);
  if (!part) return nullptr;
  cairo_surface_flush(part);
  auto img = std::make_shared<PixelImage>();
  img->width = cairo_image_surface_get_width(part);
  img->height = cairo_image_surface_get_height(part);
  img->pixelScale = metrics_.scale;
  img->id = nextPixelImageId();
  img->argb.resize(static_cast<size_t>(img->width) * img->height);
  const unsigned char* d = cairo_image_surface_get_data(part);
  int stride = cairo_image_surface_get_stride(part);
  for (int y = 0; y < img->height; ++y)
    std::copy_n(reinterpret_cast<const uint32_t*>(d + y * stride), img->width, img->argb.begin() + static_cast<size_t>(y) * img->width);
  cairo_surface_destroy(part);
  return img;
}

bool Renderer::saveObject(const DisplayObject& obj, const std::string& path) {
  Bounds b = obj.contentBounds();
  int w = std::max(1, static_cast<int>(std::ceil(b.width() * metrics_.scale - 1e-6)));
  int h = std::max(1, static_cast<int>(std::ceil(b.height() * metrics_.scale - 1e-6)));
  Canvas c(w, h);
  if (!c.ok()) return false;
  c.clear(Color{0, 0, 0, 0}, 0);
  RenderStats st;
  walkTree(c.cr, impl_->caches, Transform{metrics_.scale, 0, 0, metrics_.scale, -b.xMin * metrics_.scale, -b.yMin * metrics_.scale},
           metrics_.scale, st, obj, PixRect{0, 0, static_cast<double>(w), static_cast<double>(h)}, false);
  cairo_surface_flush(c.surface);
  return detail::writeImageFile(c.surface, path);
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
        name = lowerAscii(name);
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


size_t Renderer::cachedTextures() const { return impl_->caches.size(); }
void Renderer::clearCache() { impl_->caches.clear(); }

namespace render {
Renderer& renderer() { return runtime().ensureRenderer(); }
bool screenshot(const std::string& path) {
  Renderer& r = renderer();
  r.draw(nullptr);
  return r.savePng(path);
}
bool captureRect(const Bounds& contentRect, const std::string& name, Folder folder) {
  auto path = files().pathFor(name, folder);
  if (!path) return false;
  Renderer& r = renderer();
  r.draw(nullptr);
  return r.saveContentRect(contentRect, *path);
}
Image* captureImage(const Bounds& contentRect, Group* parent) {
  Renderer& r = renderer();
  r.draw(nullptr);
  auto pixels = r.captureContentRect(contentRect);
  if (!pixels) return nullptr;
  double w = pixels->width / r.metrics().scale, h = pixels->height / r.metrics().scale;
  return display::newImage(parent, std::move(pixels), w, h);
}
bool saveGroup(const DisplayObject* obj, const std::string& name, Folder folder) {
  if (!obj || obj->isRemoved()) return false;
  auto path = files().pathFor(name, folder);
  if (!path) return false;
  return renderer().saveObject(*obj, *path);
}
}  // namespace render

}  // namespace platform
