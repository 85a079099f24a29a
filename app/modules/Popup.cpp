#include "modules/Popup.h"

#include <atomic>

#include "modules/AppContext.h"
#include "modules/I18N.h"
#include "modules/StatusOverlay.h"
#include "backswipelib.h"
#include "modules/css.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "scenes/scene_popup.h"

namespace vantor {

PopupOptions PopupOptions::fromCatalogue(std::string id, const std::string& titleKey, const std::string& textKey,
                                         const std::vector<platform::Value>& args, std::vector<KeyButton> buttons) {
  PopupOptions p;
  p.id = std::move(id);
  p.title = _l.get(titleKey);
  p.text = _l.get(textKey, args);
  for (auto& b : buttons) p.buttons.push_back({_l.get(b.labelKey), std::move(b.func), false, ""});
  return p;
}

platform::Value sceneOptions(const platform::Value& params, bool back, bool backSwipe) {
  // The style table's records: their one `params` map collects what every
  // navigation writes (see css.h).
  platform::Value o = withParams(back ? css.sceneOptionsBack : css.sceneOptions, params);
  if (back) o["back"] = true;
  if (backSwipe) o["isBackSwipe"] = true;
  return o;
}

// ---------------------------------------------------------------- the queue

namespace {

// Showings are numbered across contexts and runtimes, so a report left over
// from an earlier context never matches a later showing.
std::atomic<uint64_t> lastShowing{0};

}  // namespace

Popup::Popup()
    : statusOverlayShown([] { return vantor::statusOverlayShown(); }),
      shareOverlayShown([] {
        return platform::hasRuntime() && platform::runtime().scenes().overlayName() == kShareScene;
      }),
      sceneChangeBelow([](const std::string& name, const platform::Value& options) {
        backswipelib.changeScene(name, options);
      }) {}

Popup::~Popup() = default;

void Popup::load() {
  auto& rt = platform::runtime();
  if (runtimeSerial_ == rt.serial()) return;
  listeners_.clear();  // they lived in an earlier runtime
  runtimeSerial_ = rt.serial();
  listeners_.push_back(platform::addEventListener("dismissPopup", [this](platform::Event& e) {
    const auto& id = e["id"];
    if (id.is_string()) onDismissPopup(id.get<std::string>());
  }));
  listeners_.push_back(platform::addEventListener("statusPopup", [this](platform::Event& e) {
    const auto& id = e["id"];
    if (id.is_string() && id.get<std::string>() == "hidden") runPopupQueue();
  }));
  listeners_.push_back(platform::addEventListener("sceneEvent", [this](platform::Event& e) {
    if (platform::getString(e.data, "type") == "exitScene" && platform::getString(e.data, "sceneName") == "scene_shareImage")
      runPopupQueue();
  }));
  auto& scenes = rt.scenes();
  if (!scenes.isRegistered(kPopupScene))
    scenes.registerScene(kPopupScene, [] { return std::make_unique<scene_popup>(); });
}

void Popup::init() { popupVisible = false; }

void Popup::reset() {
  if (platform::hasRuntime() && runtimeSerial_ == platform::runtime().serial())
    for (auto h : listeners_) platform::removeEventListener(h);
  listeners_.clear();
  runtimeSerial_ = 0;
  queue_.clear();
  shown_ = {};
  showing_ = 0;
  popupVisible = false;
}

bool Popup::held() const {
  return (statusOverlayShown && statusOverlayShown()) || (shareOverlayShown && shareOverlayShown());
}

void Popup::show(const PopupOptions& options) {
  load();
  // Behind popups that an overlay still holds, in the order asked for.
  if (popupVisible || held() || !queue_.empty()) {
    queue_.push_back({std::nullopt, options});
    if (!popupVisible) runPopupQueue();
    return;
  }
  open(options);
}

bool Popup::open(const PopupOptions& options) {
  shown_ = options;
  shown_.analyticsName = "Popup " + (options.analyticsName.empty() ? options.title : options.analyticsName);
  showing_ = ++lastShowing;
  // Visible at once, so that whatever is asked for in this moment waits.
  popupVisible = true;
  auto& scenes = platform::runtime().scenes();
  if (auto* below = scenes.current())
    below->dispatchEvent({{"name", "overlayBegan"}, {"sceneName", kPopupScene}});
  platform::SceneOptions o;
  o.isModal = true;
  o.params = {{"showing", showing_}};
  if (scenes.showOverlay(kPopupScene, o)) return true;
  // Never a popup that cannot show holding the queue up.
  platform::print("pop: the popup overlay could not be shown: " + options.title);
  showing_ = 0;
  shown_ = {};
  popupVisible = false;
  return false;
}

void Popup::gotoScene(const std::string& name, const platform::Value& options) {
  if (popupVisible) {
    queue_.push_back({SceneChange{name, options}, {}});
    return;
  }
  if (sceneChangeBelow) sceneChangeBelow(name, options);
}

void Popup::hide() {
  if (!platform::hasRuntime()) return;
  if (auto* overlay = popupOverlay()) overlay->dismiss();
}

void Popup::dismissed(uint64_t showing) {
  if (showing == 0 || showing != showing_) return;
  showing_ = 0;
  shown_ = {};
  popupVisible = false;
  runPopupQueue();
}

void Popup::runPopupQueue() {
  while (!popupVisible && !queue_.empty()) {
    if (queue_.front().scene) {
      SceneChange change = std::move(*queue_.front().scene);
      queue_.pop_front();
      gotoScene(change.name, change.options);
      continue;
    }
    if (held()) return;
    PopupOptions next = std::move(queue_.front().popup);
    queue_.pop_front();
    if (open(next)) return;
  }
}

void Popup::onDismissPopup(const std::string& id) {
  if (id.empty()) return;  // popups without an id are never dropped by it
  if (popupVisible) {
    auto* overlay = popupOverlay();
    if (overlay && overlay->id == id) {
      hide();
      return;
    }
  }
  std::erase_if(queue_, [&](const Entry& e) { return !e.scene && e.popup.id == id; });
}

// ---------------------------------------------------------------- the context's queue

PopupQueue& popupQueue() { return *appContext().popups; }

void installPopupQueue(std::shared_ptr<PopupQueue> queue) {
  if (queue) appContext().popups = std::move(queue);
  else resetPopupQueue();
}

void resetPopupQueue() { appContext().popups = std::shared_ptr<PopupQueue>(std::shared_ptr<PopupQueue>(), &pop); }

}  // namespace vantor
