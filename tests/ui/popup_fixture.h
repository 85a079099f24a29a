#pragma once
// A fresh runtime and app context with `pop` loaded, three plain scenes
// ("scenes.scene_a", "_b", "_c") that log their arrival, scene "a" current,
// and a status overlay stand-in the test switches.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "scenes/scene_popup.h"

namespace vantor::test {

class PopupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::resetRuntime();
    freshAppContext();
    pop.load();
    pop.init();
    pop.statusOverlayShown = [this] { return statusShown; };
    auto& scenes = platform::runtime().scenes();
    for (std::string n : {"a", "b", "c"})
      scenes.registerScene("scenes.scene_" + n, [this, n] {
        auto s = std::make_unique<platform::FunctionScene>();
        s->onShow = [this, n](platform::Scene&, platform::SceneEvent& e) {
          if (e.phase == platform::ScenePhase::Did) arrived.push_back(n);
        };
        return s;
      });
    scenes.gotoScene("scenes.scene_a");
    arrived.clear();
  }
  void TearDown() override {
    freshAppContext();
    platform::resetRuntime();
  }

  static PopupOptions popup(const std::string& title, const std::string& id = "",
                            std::vector<PopupButton> buttons = {PopupButton("OK")}) {
    PopupOptions p;
    p.title = title;
    p.id = id;
    p.text = "Some words.";
    p.buttons = std::move(buttons);
    return p;
  }
  static void advance(double ms) { platform::runtime().advance(ms); }
  static std::string currentScene() { return platform::runtime().scenes().currentName(); }

  // The title of the popup on screen: the overlay's, checked against the
  // record `pop` says it shows; "" when none is visible.
  static std::string visibleTitle() {
    auto* overlay = popupOverlay();
    if (!pop.popupVisible || !overlay || !overlay->popupVisible) return "";
    auto* t = dynamic_cast<platform::Text*>(platform::display::findByName(overlay->view(), "popupTitle"));
    EXPECT_TRUE(t && pop.shownOptions());
    if (!t || !pop.shownOptions()) return "";
    EXPECT_EQ(t->text(), platform::upperAscii(pop.shownOptions()->title));
    return pop.shownOptions()->title;
  }
  // Taps the overlay's button with that label, as a finger does; false when
  // the overlay shows no such button. (The tap may end with the overlay gone.)
  static bool press(const std::string& label) {
    auto* overlay = popupOverlay();
    if (!overlay) return false;
    auto* panel = overlay->popup.get();
    if (!panel) return false;
    for (const auto& child : panel->children()) {
      if (child->name != "popupButton") continue;
      for (const auto& part : static_cast<platform::Group*>(child.get())->children()) {
        auto* text = dynamic_cast<platform::Text*>(part.get());
        if (text && text->text() == platform::upperAscii(label)) {
          platform::touch::tapOn(child.get());
          return true;
        }
      }
    }
    return false;
  }

  bool statusShown = false;
  std::vector<std::string> arrived;
};

}  // namespace vantor::test
