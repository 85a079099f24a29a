#include "modules/DeviceButtons.h"

#include <cmath>

#include "functions/gui.h"
#include "modules/AppContext.h"
#include "modules/Popup.h"
#include "modules/css.h"
#include "scenes/scene_popup.h"
#include "scenes/scene_shareImage.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace vantor {

using platform::Value;

namespace {
platform::SceneManager& manager() { return platform::runtime().scenes(); }

// The back options with parameters of their own: the given ones, or none
// (never the record's shared map).
Value backOptions(const Value& params) {
  Value o = withOwnParams(css.sceneOptionsBack, params);
  if (params.is_null()) o.erase("params");
  return o;
}
}  // namespace

bool SceneBackKeySources::popupVisible() {
  const scene_popup* o = popupOverlay();
  return o && o->popupVisible;
}

std::function<void()> SceneBackKeySources::popupBackButton() {
  const scene_popup* o = popupOverlay();
  if (!o || !o->backButtonFunction) return {};
  return [fn = o->backButtonFunction] { fn(ButtonEvent{"release", nullptr}); };
}
bool SceneBackKeySources::chatVisible() {
  platform::Scene* s = manager().getScene(DeviceButtonsModule::kChatScene);
  return s && s->props.is_object() && s->props.contains("chatVisible") && s->props["chatVisible"] == true;
}
bool SceneBackKeySources::shareVisible() {
  const auto* o = dynamic_cast<const scene_shareImage*>(manager().getScene(DeviceButtonsModule::kShareScene));
  return o && o->shareVisible;
}

std::function<void()> SceneBackKeySources::returnToFunction() {
  const BackLocation* b = backLocation(manager().current());
  return b && b->returnTo.isFunction() ? b->returnTo.func : std::function<void()>{};
}

std::string SceneBackKeySources::returnToScene() {
  const BackLocation* b = backLocation(manager().current());
  return b && b->returnTo.isScene() ? b->returnTo.scene : "";
}

Value SceneBackKeySources::backButtonParams() {
  const BackLocation* b = backLocation(manager().current());
  return b ? b->backButtonParams : Value();
}

bool DeviceButtonsModule::ownRuntime() const {
  return platform::hasRuntime() && platform::runtime().serial() == runtimeSerial_;
}

bool DeviceButtonsModule::isLoaded() const { return ownRuntime() && static_cast<bool>(listener_); }

void DeviceButtonsModule::load() {
  if (isLoaded()) return;
  runtimeSerial_ = platform::runtime().serial();
  listener_ = platform::addEventListener("key", [this](platform::Event& e) { return onKey(e.data); });
}

void DeviceButtonsModule::release() {
  if (isLoaded()) platform::removeEventListener(listener_);
  listener_ = {};
}

bool DeviceButtonsModule::onKey(const Value& event) {
  const std::string key = platform::getString(event, "keyName");
  const std::string phase = platform::getString(event, "phase");
  platform::console().printParts("Key pressed", key, phase);
  const bool simulator = platform::systemInfo().isSimulator();
  if (phase != "down") return false;
  if (key == "back" || (simulator && key == "b")) {
    back();
    return true;
  }
  if (!simulator) return false;
  if (key == "s") {
    if (platform::Scene* s = manager().current()) {
      const long long now = static_cast<long long>(std::floor(platform::unixTime()));
      platform::render::saveGroup(s->view(), std::to_string(now) + "_" + s->sceneName() + ".png");
    }
    return false;
  }
  if (key == "d") {
    const auto& m = platform::runtime().metrics();
    const long long now = static_cast<long long>(std::floor(platform::unixTime()));
    platform::render::captureRect({m.originX, m.originY, m.originX + m.visibleWidth, m.originY + m.visibleHeight},
                                  "capture_" + std::to_string(now) + ".png");
    return true;
  }
  return false;
}

void DeviceButtonsModule::back() {
  BackKeySources& in = *appContext().backKeySources;
  if (in.popupVisible()) {
    // A popup without a back button swallows the key.
    if (auto release = in.popupBackButton()) release();
    return;
  }
  if (in.chatVisible() || in.shareVisible()) {
    manager().hideOverlay("slideUp", 300);
    return;
  }
  if (auto fn = in.returnToFunction()) {
    fn();
    return;
  }
  if (std::string scene = in.returnToScene(); !scene.empty()) {
    popupQueue().gotoScene(scene, backOptions(in.backButtonParams()));
    return;
  }
  PopupOptions exit = PopupOptions::fromCatalogue("", "main_confirmExitPopup_title", "main_confirmExitPopup_msg", {},
                                                  {{"button_exit",
                                                    [] {
                                                      manager().hideOverlay("slideDown", 0);
                                                      platform::native().requestSuspend();
                                                    }},
                                                   {"button_cancel", {}}});
  exit.buttons[0].backButton = true;
  popupQueue().show(exit);
}

}  // namespace vantor
