#pragma once
// Drawing: one walk over the display tree through Cairo onto an offscreen
// ARGB image (anti-aliased shapes and strokes, image fills clipped to their
// shape, filtered image scaling); the simulator's SDL window shows that
// image, so window and headless pixels are the same. Text bitmaps are cached,
// so a frame whose texts did not change lays out and renders no text.
// Image files are looked at again every frame: a rewritten file draws its
// new pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // Pixels of the last drawn frame (screen pixels, with borders), as PNG or,
  // when the path ends in ".jpg"/".jpeg", as JPEG.
  bool savePng(const std::string& path);
  // RGBA of one pixel of the last frame; alpha 0 outside.
  Color pixelAt(int px, int py);
  // The part of the last frame that a content rectangle covers, as PNG (or JPEG).
  bool saveContentRect(const Bounds& contentRect, const std::string& path);
  // The same part as pixels in memory; null when the rectangle is off screen.
  std::shared_ptr<PixelImage> captureContentRect(const Bounds& contentRect);
  // Draws one object (and its subtree) alone on a transparent image of its
  // content bounds at the display scale, as PNG (or JPEG, over black).
  bool saveObject(const DisplayObject& obj, const std::string& path);

  // Window only: turns the window's pending events into input (mouse as
  // touch id 0, Escape as the back key, closing as the exit event).
  void pumpInput();

  // Cache size (text bitmaps and derived images), for tests and the benchmark.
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

// Captures and saved groups are written by name into a folder (the names
// go through the folder rules of files.h), as JPEG when the name ends in
// ".jpg" or ".jpeg", else as PNG; a file of the same name is replaced.
namespace render {
// The runtime's renderer (made headless on first use when there is none).
Renderer& renderer();
// Draws the stage now and saves the screen (a developer's path: the
// simulator's --screenshot).
bool screenshot(const std::string& path);
// Draws the stage now and saves a content rectangle.
bool captureRect(const Bounds& contentRect, const std::string& name, Folder folder = Folder::Documents);
// Draws the stage now and gives a content rectangle as a new image object
// (on parent, the stage when null) of the rectangle's size; null when the
// rectangle is off screen.
Image* captureImage(const Bounds& contentRect, Group* parent = nullptr);
// Saves one group (or any object) on a transparent backdrop at the display scale.
bool saveGroup(const DisplayObject* obj, const std::string& name, Folder folder = Folder::Documents);
}  // namespace render

// Face names to files: "font" = Roboto Condensed Bold, "fontHeavy" = Roboto
// Black, "fontLight" = Roboto Condensed Regular (DejaVu Sans faces when
// those are not installed, with one console line), found at run time under
// the usual font folders (or VANTOR_FONT_DIR). The system's own names
// "HeroicCondensed-Bold", "HeroicCondensed-Black" and
// "HeroicCondensed-Regular" are the same three faces. A name that is not a face is
// taken as a file path. Characters a face lacks come from DejaVu Sans.
namespace fonts {
// An empty path goes back to the face's own file.
void setPath(const std::string& face, const std::string& path);
std::string pathFor(const std::string& face);

// Where a one-line text of a face and size puts its glyphs, in content
// units from the top of the text object, as drawn (from the font file's
// outlines; the baseline lies on a whole pixel at the display scale).
struct TextMetrics {
  double height = 0;     // the text object's height (one line)
  double baseline = 0;   // top of the object to the baseline
  double capTop = 0;     // top of the object to the top of the capitals ('H')
};
TextMetrics metrics(const std::string& face, double size);

// One row of a text-offset table: a one-line text's height, the blank band
// above its capitals and the band below its baseline. The app installs
// these rows for its faces and sizes so that texts placed by glyph top or
// baseline land there with the fonts we ship.
struct OffsetRow {
  double size = 0, height = 0, top = 0, bottom = 0;
};
OffsetRow offsetRow(const std::string& face, double size);
std::vector<OffsetRow> offsetRows(const std::string& face, const std::vector<double>& sizes);
}  // namespace fonts

}  // namespace platform
