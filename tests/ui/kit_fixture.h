#pragma once
// Screen parts on the manual clock: a fresh runtime and app context, the
// menu sounds recorded by name, scene changes recorded by the popup queue,
// analytics hits read back from a temporary documents folder, and a
// temporary resource folder holding plain stand-ins of the kit's images
// (white shapes that take the tint), so the drawing does not depend on the
// art of the day.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pixel_fixture.h"
#include "platform/platform.h"
#include "support/keyed_popups.h"
#include "support/temp_documents.h"
#include "ui_fixture.h"

namespace vantor::test {

using uitest::level;
using uitest::SceneChange;

struct RecordingSounds : SoundBackend {
  std::vector<std::string> played;  // "group/name"
  int next = 0;
  int load(const std::string&) override { return ++next; }
  void unload(int) override {}
  int play(int, int, double, double, const std::string& group, const std::string& name) override {
    played.push_back(group + "/" + name);
    return 1;
  }
  bool isChannelActive(int) const override { return false; }
};

struct UiFixture : ::testing::Test {
  TempDocuments docs;
  std::filesystem::path resources;
  RecordingSounds sounds;
  std::shared_ptr<RecordingPopupQueue> queue = std::make_shared<RecordingPopupQueue>();
  std::vector<SceneChange> scenes;

  void SetUp() override { start(320, 480); }

  // A fresh run on a screen of that many pixels.
  void start(int pixelWidth, int pixelHeight) {
    finish();
    uitest::newRuntime(pixelWidth, pixelHeight);
    ASSERT_TRUE(docs.make("vantor-ui"));
    makeResources();
    platform::console().reset();
    platform::console().setCapturing(true);
    platform::analytics().reset();
    platform::analytics().start({});
    freshAppContext();
    Sound_.setSetting = [](const std::string&, const std::string&) {};
    Sound_.setBackend(&sounds);
    Sound_.enable();
    sounds.played.clear();
    scenes.clear();
    queue->onScene = [this](const std::string& name, const platform::Value& o) { scenes.push_back({name, o}); };
    installPopupQueue(queue);
  }

  void finish() {
    if (!platform::hasRuntime()) return;
    resetPopupQueue();
    Sound_.setBackend(nullptr);
    freshAppContext();
    platform::console().reset();
    platform::analytics().reset();
  }
  void TearDown() override {
    finish();
    platform::resetRuntime();
    // The folders go with the test; later tests see the build's resources.
    docs.remove();
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  }

  // White shapes with clear corners, so the tint and the backdrop show as on
  // the art.
  static void writeShape(const std::filesystem::path& path, int w, int h, double r) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double dx = std::max({r - x - 0.5, x + 0.5 - (w - r), 0.0});
        double dy = std::max({r - y - 0.5, y + 0.5 - (h - r), 0.0});
        Uint8 a = dx * dx + dy * dy <= r * r ? 255 : 0;
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = SDL_MapRGBA(s->format, 255, 255, 255, a);
      }
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
  }

  void makeResources() {
    resources = docs.path / "res";
    std::filesystem::create_directories(resources / "img" / "default");
    writeShape(resources / "img" / "buttonRounded.png", 120, 42, 8);
    writeShape(resources / "img" / "brush2.png", 4, 4, 0);
    for (const char* f : {"vIconBg.png", "vIcon.png", "back.png", "close.png", "default_profile_image.png"})
      writeShape(resources / "img" / "default" / f, 26, 26, 6);
    platform::files().setRoot(platform::Folder::Resource, resources.string());
  }

  std::vector<std::string> menuSounds() const { return sounds.played; }

  // The analytics events written so far, as "category/action/label".
  std::vector<std::string> analyticsEvents() const {
    std::vector<std::string> out;
    std::ifstream in(docs.path / platform::Analytics::kFileName);
    for (std::string line; std::getline(in, line);) {
      auto v = platform::Value::parse(line, nullptr, false);
      if (v.is_object() && v.value("type", "") == "event")
        out.push_back(v.value("category", "") + "/" + v.value("action", "") + "/" + v.value("label", ""));
    }
    return out;
  }
};

}  // namespace vantor::test
