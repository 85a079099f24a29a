#pragma once
// The table widgets headless on the manual clock: a fresh screen of a given
// pixel size with the build's resources (images, catalogue), and the sounds
// bound to a recording audio so a test reads what played, at which pitch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "platform/platform.h"
#include "ui/ui_fixture.h"

namespace vantor::tabletest {

struct RecordingAudio : SoundBackend {
  struct Played {
    std::string name;
    double pitch;
    double at;  // loop time
  };
  int next = 1;
  std::vector<Played> played;
  int load(const std::string&) override { return next++; }
  void unload(int) override {}
  int play(int, int channel, double, double pitch, const std::string&, const std::string& name) override {
    played.push_back({name, pitch, platform::runtime().now()});
    return channel ? channel : 1;
  }
  bool isChannelActive(int) const override { return false; }
};

struct TableTest : ::testing::Test {
  RecordingAudio audio;

  // The screen is made before a derived fixture's members, so widgets held
  // as members are built on it.
  TableTest() { screen(320, 480); }
  void TearDown() override {
    Sound_.setBackend(nullptr);
    platform::resetRuntime();
    platform::native().reset();
    freshAppContext();
  }
  void screen(int w, int h) {
    Sound_.setBackend(nullptr);
    uitest::freshScreen(w, h);
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    _l.load();
    audio = RecordingAudio{};
    Sound_.setBackend(&audio);
    Sound_.loadSounds("menu");
    Sound_.loadSounds("poker");
    Sound_.currentTable(1);
  }
  static void run(double ms) { platform::runtime().advance(ms); }
  static double now() { return platform::runtime().now(); }
};

}  // namespace vantor::tabletest
