#pragma once
// The status overlay `StatusPopup`: a dimmed screen that takes every touch,
// with a thin bar across its middle holding an upper-cased status text and a
// spinner. The link shows connecting, sync progress and resending in it,
// start-up "please wait" on suspend, the cleaner its progress.
//
//   render()               builds it once, in its shown form (dimmer, bar with
//                          "JUST A SEC ...", spinner running); `isVisible`
//                          stays false. Later calls do nothing.
//   update(text, hideSoon) render, then show: when not visible, the dimmer
//                          fades to 0.6 in 200 ms and the bar unfolds in
//                          800 ms; a pending delayed hide is dropped; the text
//                          goes in upper-cased, text and spinner centred as
//                          one unit. With hideSoon they stay transparent and
//                          `hide` runs on the next frame.
//   hide()                 dimmer out and bar folded to the middle in 200 ms;
//                          once folded, "statusPopup" {id "hidden"} goes out
//                          app-wide. An update during the fold stops it: that
//                          hide sends nothing.
//
// The popup queue holds popups back while `statusOverlayShown()` is true and
// runs again on the "hidden" event. The overlay's group is kept on top of the
// stage, above every scene and overlay (the popup overlay too). Under the
// debug switch `allowTouchThroughPopup` touches pass through the dimmer.
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/widgets.h"

namespace vantor {

class StatusPopupModule {
 public:
  static constexpr double kDimAlpha = 0.6;
  static constexpr double kBarHeight = 30;
  static constexpr double kBarAlpha = 0.5;
  static constexpr double kSpinnerSize = 20;
  static constexpr double kGap = 2;  // between text and spinner
  static constexpr double kFontSize = 14;
  static constexpr const char* kFirstText = "JUST A SEC ...";
  static constexpr const char* kTag = "statusPopup";  // its transitions

  StatusPopupModule() = default;
  StatusPopupModule(const StatusPopupModule&) = delete;
  StatusPopupModule& operator=(const StatusPopupModule&) = delete;

  void render();
  void update(const std::string& text, bool hideSoon = false);
  void hide();
  bool isVisible() const { return isVisible_; }

  // Its display objects, for screens' tests (null before render).
  platform::Group* group() const { return group_.get(); }
  platform::Rect* dimmer() const { return dimmer_.get(); }
  platform::Group* bar() const { return bar_.get(); }
  platform::Text* msg() const { return msg_.get(); }
  platform::Spinner* spinner() const { return spinner_.get(); }

  // Lets go of its objects, pending hide and transitions (a fresh context).
  void release();

 private:
  bool built() const { return group_.get() != nullptr; }
  void place();
  void cancelDelayedHide();
  bool ownRuntime() const;

  bool isVisible_ = false;
  platform::Handle<platform::Group> group_;
  platform::Handle<platform::Rect> dimmer_;
  platform::Handle<platform::Group> bar_;
  platform::Handle<platform::Text> msg_;
  platform::Handle<platform::Spinner> spinner_;
  bool hidePending_ = false;
  platform::ListenerHandle hideListener_{};
  uint64_t runtimeSerial_ = 0;
};

extern StatusPopupModule& StatusPopup;

// Whether the status overlay is shown (the popup queue holds popups then).
bool statusOverlayShown();

}  // namespace vantor
