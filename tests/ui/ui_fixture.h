#pragma once
#include "support/screenshots.h"
// Screens of the UI kit, headless on the manual clock: a fresh runtime of a
// given pixel size and a fresh app context built on it (so `css` takes that
// display), and pixel helpers over the last drawn frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "modules/AppContext.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/platform.h"

namespace vantor::uitest {

// A new platform runtime on a screen of that many pixels.
inline void newRuntime(int pixelWidth, int pixelHeight) {
  platform::RuntimeOptions o;
  o.pixelWidth = pixelWidth;
  o.pixelHeight = pixelHeight;
  platform::resetRuntime(o);
}

// A scene change the kit asked the popup queue for.
struct SceneChange {
  std::string name;
  platform::Value options;
};

inline void freshScreen(int pixelWidth, int pixelHeight) {
  newRuntime(pixelWidth, pixelHeight);
  platform::native().reset();
  // The build's resources: the catalogue and the generated images.
  platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  freshAppContext();
}

struct UiTest : ::testing::Test {
  void SetUp() override { freshScreen(320, 480); }
  void TearDown() override {
    platform::resetRuntime();
    platform::native().reset();
    freshAppContext();
  }
  platform::Renderer& draw() {
    platform::Renderer& rd = platform::render::renderer();
    rd.draw();
    return rd;
  }
};

// Grey level of a pixel, 0..255.
inline int level(platform::Color c) { return static_cast<int>((c.r + c.g + c.b) / 3 * 255 + 0.5); }

// Rows of screen pixels in [x0, x1) x [y0, y1) holding a pixel brighter than half.
struct Ink {
  int yMin = 1 << 30, yMax = -1;
  bool any() const { return yMax >= 0; }
};
inline Ink inkRows(platform::Renderer& rd, int x0, int y0, int x1, int y1) {
  Ink k;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (level(rd.pixelAt(x, y)) > 127) {
        k.yMin = std::min(k.yMin, y);
        k.yMax = std::max(k.yMax, y);
        break;
      }
  return k;
}

}  // namespace vantor::uitest

namespace vantor::uitest {
using vantor::test::keepScreenshot;
}  // namespace vantor::uitest
