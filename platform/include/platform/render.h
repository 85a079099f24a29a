#pragma once
// Drawing: one walk over the display tree onto an SDL window (the simulator)
// or an offscreen SDL surface drawn by the software renderer (headless: no
// display needed). Text and image textures are cached, so a frame whose
// texts did not change renders no text.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/screen.h"

namespace platform {

struct RenderStats {
  int objectsDrawn = 0;      // objects drawn by the last frame
  int textsRendered = 0;     // text textures made by the last frame (cache misses)
  uint64_t frames = 0;
};

class Renderer {
 public:
  // Offscreen, pixelWidth x pixelHeight, content scaled to fit.
  static std::unique_ptr<Renderer> createHeadless(int pixelWidth, int pixelHeight);
  // A window; null when no display is available.
  static std::unique_ptr<Renderer> createWindow(const std::string& title, int pixelWidth, int pixelHeight);
  virtual ~Renderer();

  const ScreenMetrics& metrics() const { return metrics_; }
  bool isWindow() const { return isWindow_; }

  // Clears to the background colour and draws the tree (the stage when null).
  void draw(const DisplayObject* root = nullptr);
  const RenderStats& stats() const { return stats_; }

  // Pixels of the last drawn frame (screen pixels, with borders).
  bool savePng(const std::string& path);
  // RGBA of one pixel of the last frame; alpha 0 outside.
  Color pixelAt(int px, int py);
  // The part of the last frame that a content rectangle covers, as PNG.
  bool saveContentRect(const Bounds& contentRect, const std::string& path);
  // Draws one object (and its subtree) alone on a transparent image of its
  // content bounds at the display scale, as PNG.
  bool saveObject(const DisplayObject& obj, const std::string& path);

  // Window only: turns the window's pending events into input (mouse as
  // touch id 0, Escape as the back key, closing as the exit event).
  void pumpInput();

  // Texture cache size (texts and images), for tests and the benchmark.
  size_t cachedTextures() const;
  void clearCache();

  struct Impl;

 private:
  Renderer();
  std::unique_ptr<Impl> impl_;
  ScreenMetrics metrics_;
  RenderStats stats_;
  bool isWindow_ = false;
};

namespace render {
// The runtime's renderer (made headless on first use when there is none).
Renderer& renderer();
// Draws the stage now and saves the screen as PNG.
bool screenshot(const std::string& path);
// Draws the stage now and saves a content rectangle as PNG.
bool captureRect(const Bounds& contentRect, const std::string& path);
// Saves one group (or any object) as a PNG file.
bool saveGroup(const DisplayObject* obj, const std::string& path);
}  // namespace render

// Face names to files: "font" = DejaVuSans, "fontHeavy" = DejaVuSans-Bold,
// "fontLight" = DejaVuSans-ExtraLight, found at run time under the usual
// font folders (or VANTOR_FONT_DIR). A name that is not a face is taken as a
// file path.
namespace fonts {
void setPath(const std::string& face, const std::string& path);
std::string pathFor(const std::string& face);
}  // namespace fonts

}  // namespace platform
