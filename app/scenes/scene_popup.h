#pragma once
// The popup overlay "scenes.scene_popup": one popup per showing, built afresh
// from the record `pop` shows (`shownOptions` of `pop`), removed when it has
// hidden. Only `pop` opens it.
//
// Showing: a tinted full-screen background that takes every touch, the
// highlight ellipses, and the panel (title, subtitle and picture, the wrapped
// text or the caller's contents, the button row) rising from below the screen:
// the scene fades in over 150 ms while the panel moves up from 100 ms to 250 ms.
//
// Dismissal (`dismiss`, by a button, by `hide` of `pop` or by a matching
// "dismissPopup"), once per showing: the id goes, the ellipses go, the
// background fades for 150 ms, the overlay slides down for 200 ms, and 400 ms
// after the slide began the overlay reports `dismissed` to `pop`. These steps
// run on timers, not on the fade, so a cancelled fade changes nothing; a
// second `dismiss` does nothing; an overlay closed at once (or removed by
// anyone) reports at the moment it goes unless its report is already due.
//
// Buttons: a release on one while the popup takes presses stops it taking
// presses, starts the dismissal and then runs the button's function, so what
// the function asks of `pop` follows this popup. The back key presses the back
// button (`backButtonFunction`): the last button marked `backButton` by the
// caller or by the rule of `markBackButtons`.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/MenuButtons.h"
#include "modules/Popup.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace vantor {

inline constexpr const char* kPopupScene = "scenes.scene_popup";
inline constexpr const char* kShareScene = "scenes.scene_shareImage";

// The popup text as lines of at most `maxCharsPerLine` + 2 characters, cut
// after the last blank of that window (a longer word is split there), each
// line trimmed and its emphasised stretches in balanced "<em>" ... "</em>"
// pairs; an "<em>" never closed emphasises the rest of its own line only.
// Characters are UTF-8 sequences, never cut inside. With `fits` (whether a
// line's plain text fits the panel when drawn), a line that would not fit is
// cut earlier: after an earlier blank, else inside its one long word.
std::vector<std::string> wrapPopupText(std::string_view text, int maxCharsPerLine,
                                       const std::function<bool(std::string_view)>& fits = {});

// Marks the back button by the overlay's rule: the only button, or the first
// without a function when no earlier one is marked; of all marked buttons
// (the caller's and these) the last one serves the back key. Its index, or -1.
int markBackButtons(std::vector<PopupButton>& buttons);

class scene_popup final : public platform::Scene {
 public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // Starts the dismissal; later calls do nothing.
  void dismiss();
  // A button's handler for its events: acts on "release" only.
  std::function<void(const ButtonEvent&)> makeButtonFunction(std::function<void()> fn);
  // One text piece in the light face at the popup size, its left edge at x
  // and its glyph bottom at y.
  platform::Text* makePopupText(platform::Group* parent, const std::string& text, double x, double y,
                                platform::Color color);

  // True from the start of the showing until the slide-out starts.
  bool popupVisible = false;
  // The back button's handler (the back key calls it with a "release");
  // empty when the popup has none.
  std::function<void(const ButtonEvent&)> backButtonFunction;
  bool buttonsEnabled = false;
  // The popup's id while it is shown; cleared when the dismissal starts.
  std::string id;
  // The panel group, and the subtitle text when one is shown.
  platform::Handle<platform::Group> popup;
  platform::Handle<platform::Text> subTitle;

  uint64_t showing() const { return showing_; }

 private:
  void build(const PopupOptions& options);
  static void startHide(uint64_t showing);

  uint64_t showing_ = 0;
  bool dismissing_ = false;
  bool reportDue_ = false;  // the 400 ms report is scheduled
  platform::Handle<platform::DisplayObject> background_;
  std::vector<platform::Handle<platform::DisplayObject>> circles_;
  platform::TimerHandle fadeTimer_;
};

// The popup overlay while it is loaded, else null.
scene_popup* popupOverlay();

}  // namespace vantor
