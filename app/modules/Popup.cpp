#include "modules/Popup.h"

#include "modules/AppContext.h"
#include "modules/I18N.h"
#include "modules/css.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/scene.h"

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

namespace {

// Until the UI kit's queue exists: scenes change at once (through the back-swipe
// layer), popups are noted.
class PlatformPopupQueue final : public PopupQueue {
 public:
  void show(const PopupOptions& options) override {
    platform::debug::noteDoNothing("pop.show");
  }
  void gotoScene(const std::string& name, const platform::Value& options) override {
    backswipelib.changeScene(name, options);
  }
};

}  // namespace

std::shared_ptr<PopupQueue> makePlatformPopupQueue() { return std::make_shared<PlatformPopupQueue>(); }

PopupQueue& popupQueue() { return *appContext().popups; }

void installPopupQueue(std::shared_ptr<PopupQueue> queue) {
  appContext().popups = queue ? std::move(queue) : makePlatformPopupQueue();
}

void resetPopupQueue() { appContext().popups = makePlatformPopupQueue(); }

}  // namespace vantor
