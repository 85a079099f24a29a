#pragma once
// The one popup record and the one scene change of the app, behind the one
// interface that the popup queue `pop` implements: every module that shows a
// popup or changes the scene goes through `popupQueue()`.
//
// `pop` (module `Popup`) owns the one modal popup on screen and one
// first-in-first-out queue of waiting popups and scene changes:
//   - while a popup is visible (`popupVisible`, from `show` until the overlay
//     reports `dismissed`), every popup and every scene change waits;
//   - popups also wait while the status overlay or the share overlay is shown;
//     scene changes do not;
//   - the queue runs on `dismissed`, on "statusPopup" {id "hidden"} and on the
//     share overlay's "sceneEvent" {type "exitScene"}: it performs waiting
//     scene changes in order up to the first waiting popup, which it opens
//     (or leaves at the head while an overlay still holds it);
//   - "dismissPopup" {id} hides the visible popup with that id, else drops
//     every waiting popup with it; one without an id changes nothing.
// A button's function runs while its popup is still visible, so whatever it
// asks for follows the popup. `show` keeps the caller's record as given; the
// overlay gets a copy named "Popup " and the analytics name (or the title).
//
// A popup's title, text and button labels are texts, already taken from the
// catalogue (`PopupOptions::fromCatalogue` does so for a popup written in
// catalogue keys). The scene-options record is a `platform::Value`:
// `effect`, `time` and `params`, `back` for the back options (the slide the
// other way) and `isBackSwipe` for a scene the back swipe may leave.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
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
  // The caller's own contents, standing where the text would (a popup has
  // one or the other); the overlay takes the group into its panel.
  platform::Handle<platform::Group> customContents;
  // Blinking highlight ellipses in screen coordinates, centred on (x, y).
  struct Circle {
    double x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Circle> circles;
  // In place of the style's panel, text-area, text and emphasis colours.
  std::optional<platform::Color> color, textBgcolor, textColor, textColorEm;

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

class Popup final : public PopupQueue {
 public:
  Popup();
  ~Popup() override;

  // Registers the app-wide listeners and the overlay scene "scenes.scene_popup",
  // once per platform runtime; `show` loads it when start-up has not.
  void load();
  // No popup visible. Start-up calls it once the database is open.
  void init();
  // Lets go of listeners and the queue (a fresh app context).
  void reset();

  void show(const PopupOptions& options) override;
  // The app's scene change (`changeScene`): waits while a popup is visible,
  // else goes on to the next layer as given.
  void gotoScene(const std::string& name, const platform::Value& options) override;
  void changeScene(const std::string& name, const platform::Value& options) { gotoScene(name, options); }
  // Closes the visible popup through the overlay's own dismissal.
  void hide();
  // The overlay's report that showing `showing` has gone; a report for any
  // other showing, or a second one, changes nothing.
  void dismissed(uint64_t showing);
  void runPopupQueue();
  void onDismissPopup(const std::string& id);

  bool popupVisible = false;

  // What holds popups back besides a visible popup: the status overlay and
  // the share overlay (while it is the scene manager's overlay). Tests set them.
  std::function<bool()> statusOverlayShown;
  std::function<bool()> shareOverlayShown;
  // The next layer of the scene change: the back-swipe layer, which hands it
  // on to the scene manager.
  std::function<void(const std::string&, const platform::Value&)> sceneChangeBelow;

  // The showing on screen and the record it shows (with its analytics name);
  // 0 and none between showings. The overlay reads them.
  uint64_t showing() const { return showing_; }
  const PopupOptions* shownOptions() const { return showing_ ? &shown_ : nullptr; }

 private:
  struct SceneChange {
    std::string name;
    platform::Value options;
  };
  struct Entry {
    std::optional<SceneChange> scene;  // else a popup
    PopupOptions popup;
  };
  bool held() const;
  bool open(const PopupOptions& options);

  std::deque<Entry> queue_;
  PopupOptions shown_;
  uint64_t showing_ = 0;
  uint64_t runtimeSerial_ = 0;  // the runtime the listeners live in; 0: not loaded
  std::vector<platform::ListenerHandle> listeners_;
};

// In the current app context (modules/AppContext.h).
extern Popup& pop;

// The app context's queue: `pop` unless a test installs its own.
PopupQueue& popupQueue();
void installPopupQueue(std::shared_ptr<PopupQueue> queue);
// Back to `pop`.
void resetPopupQueue();

}  // namespace vantor
