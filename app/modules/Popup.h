#pragma once
// The one popup record and the one scene change of the app, behind the one
// interface that the popup queue `pop` implements: every module that shows a
// popup or changes the scene goes through `popupQueue()`.
//
// A popup's title, text and button labels are texts, already taken from the
// catalogue (`PopupOptions::fromCatalogue` does so for a popup written in
// catalogue keys). The scene-options record is a `platform::Value`:
// `effect`, `time` and `params`, `back` for the back options (the slide the
// other way) and `isBackSwipe` for a scene the back swipe may leave.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace vantor {

struct PopupButton {
  PopupButton(std::string label, std::function<void()> func = {}, bool backButton = false, std::string id = "")
      : label(std::move(label)), func(std::move(func)), backButton(backButton), id(std::move(id)) {}
  std::string label;           // the text shown
  std::function<void()> func;  // none: the button only closes
  bool backButton = false;     // serves the hardware back key
  std::string id;
};

struct PopupOptions {
  std::string id;  // "dismissPopup" {id} closes or drops it
  std::string title;
  std::optional<std::string> subTitle;
  std::string text;  // may hold "<em>" runs
  std::vector<PopupButton> buttons;
  std::optional<std::string> profileImage;  // a user name
  std::string analyticsName;                // the queue prefixes "Popup "
  bool hideArrow = false;
  bool hideBackground = false;
  std::optional<double> y;  // the panel's bottom edge; none: the style's

  // A popup written in catalogue keys: title, text (with its arguments) and
  // each button's label go through `_l`.
  struct KeyButton {
    std::string labelKey;
    std::function<void()> func;
  };
  static PopupOptions fromCatalogue(std::string id, const std::string& titleKey, const std::string& textKey,
                                    const std::vector<platform::Value>& args, std::vector<KeyButton> buttons);
};

// The scene-options record for `gotoScene`: a copy of `sceneOptions` of
// `css` (`sceneOptionsBack` when `back`) with `params`, when not null,
// written into the record's one shared map first (css.h).
platform::Value sceneOptions(const platform::Value& params = platform::Value(), bool back = false,
                             bool backSwipe = false);

class PopupQueue {
 public:
  virtual ~PopupQueue() = default;
  // Opens the popup now, or keeps it in the queue while another is shown.
  virtual void show(const PopupOptions& options) = 0;
  // The app's scene change; waits in the queue while a popup is shown.
  virtual void gotoScene(const std::string& name, const platform::Value& options) = 0;
};

// The app context's queue. Until the UI kit's queue is installed, scene changes go
// straight to the platform's scene manager and a popup is noted on the console
// of a development build.
PopupQueue& popupQueue();
void installPopupQueue(std::shared_ptr<PopupQueue> queue);
// Back to the app's own.
void resetPopupQueue();
std::shared_ptr<PopupQueue> makePlatformPopupQueue();

}  // namespace vantor
