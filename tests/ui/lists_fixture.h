#pragma once
// Lists, rows and text fields on a fresh screen: a popup queue that records
// the scene changes and popups the kit asks for, tourneys the tourney
// opener takes to the table screen at once, and colours within a tolerance.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/keyed_popups.h"
#include "ui_fixture.h"

namespace vantor::uitest {

struct Rgb {
  int r, g, b;
};

inline ::testing::AssertionResult near(platform::Color got, Rgb want, int tol = 8) {
  const int r = static_cast<int>(got.r * 255 + 0.5), g = static_cast<int>(got.g * 255 + 0.5),
            b = static_cast<int>(got.b * 255 + 0.5);
  if (std::abs(r - want.r) <= tol && std::abs(g - want.g) <= tol && std::abs(b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << r << "," << g << "," << b << ") want (" << want.r << ","
                                       << want.g << "," << want.b << ")";
}

struct NoWait : AppManagerScreens {
  void showWait(std::function<void()> start) override { start(); }
};

struct ListsTest : UiTest {
  void SetUp() override {
    UiTest::SetUp();
    record();
  }
  // A fresh screen of another size, recording again.
  void screen(int pixelWidth, int pixelHeight) {
    freshScreen(pixelWidth, pixelHeight);
    record();
  }
  void record() {
    popups.clear();
    sceneChanges.clear();
    opened.clear();
    queue = std::make_shared<test::RecordingPopupQueue>();
    queue->onShow = [this](const PopupOptions& p) { popups.push_back(p.title); };
    queue->onScene = [this](const std::string& name, const platform::Value& options) {
      sceneChanges.push_back({name, options});
      const platform::Value params = options.is_object() && options.contains("params") ? options["params"]
                                                                                        : platform::Value();
      if (params.is_object() && params.contains("tournamentID"))
        opened.push_back(params["tournamentID"].get<std::string>());
    };
    installPopupQueue(queue);
    // The tourney opener goes to the table screen at once, without its wait.
    _gm.services.screens = std::make_shared<NoWait>();
  }
  platform::Runtime& rt() { return platform::runtime(); }

  // A tourney the opener takes to the table screen.
  void knownTourney(const std::string& tid) {
    _gm.tournaments[tid] = {{"id", tid}, {"playable", 1}, {"accepted", 1}, {"declined", 0}, {"creator", "me"}};
  }

  std::shared_ptr<test::RecordingPopupQueue> queue;
  std::vector<std::string> popups;  // titles of the popups shown
  std::vector<SceneChange> sceneChanges;
  std::vector<std::string> opened;  // tourneys taken to the table screen
};

}  // namespace vantor::uitest
