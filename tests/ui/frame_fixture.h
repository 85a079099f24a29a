#pragma once
// A fresh runtime on the manual clock and a fresh app context for every UI
// test, the catalogue echoing its keys (popups read back as keys), a
// throwaway documents folder, and a log of app-wide events by loop time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "modules/AppContext.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/touch.h"
#include "support/keyed_popups.h"
#include "support/temp_documents.h"
#include "ui_fixture.h"

namespace vantor::test {

class FrameTest : public ::testing::Test {
 public:  // the tables of cases reach into the fixture
  void SetUp() override { start(320, 480); }
  void TearDown() override {
    resetPopupQueue();
    freshAppContext();
    _debug.clear();
    platform::console().reset();
    platform::systemInfo().reset();
    platform::native().reset();
    platform::resetRuntime();
  }
  // A new run on a device of w x h pixels.
  void start(int w, int h) {
    freshAppContext();
    uitest::newRuntime(w, h);
    freshAppContext();
    _debug.clear();
    platform::native().reset();
    ASSERT_TRUE(docs.make("vantor-ui"));
    _l.load("strings");
    ASSERT_FALSE(_l.strings.empty()) << "the catalogue resource is missing";
    echoCatalogue(_l);
    queue = std::make_shared<RecordingPopupQueue>();
    queue->onShow = [this](const PopupOptions& p) { popups.push_back(keyedPopup(p)); };
    queue->onScene = [this](const std::string& n, const platform::Value& o) { scenes.push_back({n, o}); };
    installPopupQueue(queue);
  }
  platform::Runtime& rt() { return platform::runtime(); }
  std::string at(const std::string& what) { return what + "@" + platform::numberText(rt().now()); }
  // Notes each app-wide event of that name (with one field) and its time.
  void listen(const std::string& name, const char* field = nullptr) {
    platform::addEventListener(name, [this, name, field](platform::Event& e) {
      std::string entry = name;
      if (field) entry += " " + platform::getString(e.data, field);
      events.push_back({entry, rt().now()});
      return false;
    });
  }
  struct Noted {
    std::string what;
    double t;
  };

  using SceneChange = uitest::SceneChange;
  TempDocuments docs;
  std::shared_ptr<RecordingPopupQueue> queue;
  std::vector<KeyedPopup> popups;
  std::vector<SceneChange> scenes;
  std::vector<Noted> events;
};

}  // namespace vantor::test
