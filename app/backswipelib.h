#pragma once
// The back-swipe layer `backswipelib`, between the app and the platform's
// scene manager: scene getters, the remembered previous scene, the app's
// scene change, the slide effects "iosSlideLeft" and "iosSlideRight", and the
// back swipe on a scene entered with `isBackSwipe` (the table screen).
//
// load() once, right after the scene manager is set up and before the popup
// queue wraps the scene change: adds the two effects and the swipe zone, a
// strip `_sideSwipeZoneWidth` (24) units wide at the content's left edge and
// as tall as the content. The scene manager's stage and the zone share one
// group, the zone on top, so it lies above every scene and overlay. The zone
// is shown exactly while `backSwipeActive()`; it draws nothing unless the
// debug drawing is on (white at 40 %).
//
// changeScene(name, options), options a scene-options record {effect, time,
// params, isBackSwipe, isModal} (absent: an empty one):
//   1. backSwipeActive := isBackSwipe is true and the stage already holds a
//      scene view (the first scene of a run never has the swipe);
//   2. going back to the previous scene after a swipe moved its view, this
//      one change starts the entering view where the swipe left it and the
//      leaving view where it stands; the effects table never changes, so no
//      later change (a forward one least of all) starts from there;
//   3. the platform's scene change.
//
// The swipe, W being the visible width; phases go to the current scene as
// "swipe" {phase} on its `events`:
//   began        its x is kept; the touch passes on to the scene below;
//   moved more than 5 units right of it: "activated"; the zone takes the
//                touch (the control below gets "cancelled"), the previous
//                scene's view is shown under the current one (both opaque,
//                both under any overlay) and "began" follows;
//   moved        the current view follows the finger, never left of x 0; the
//                previous one stands at -0.3 W + 0.3 x; "moved";
//   released     (or cancelled) below 0.4 W: back to x 0 in 300 ms with a
//                bounce, then "cancelled"; else "ended" at once, both views
//                left where they are: the scene decides where to go.
// Other fingers pass by an armed swipe without changing it.
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/transition.h"
#include "platform/value.h"

namespace vantor {

class BackSwipeLib {
 public:
  static constexpr double kArmDistance = 5;     // units right of the touch's start
  static constexpr double kBelowShare = 0.3;    // of W: where the previous view starts
  static constexpr double kEndShare = 0.4;      // of W: a release from here on ends the swipe
  static constexpr double kBounceMs = 300;
  static constexpr double kEffectShare = 0.3;   // the slides' covered view moves this far

  BackSwipeLib() = default;
  BackSwipeLib(const BackSwipeLib&) = delete;
  BackSwipeLib& operator=(const BackSwipeLib&) = delete;

  // Adds the effects and the zone; again on a new runtime, else nothing.
  void load();
  bool isLoaded() const;
  // Takes the zone and the effects away again and gives the scene manager
  // its stage back (a fresh context).
  void release();

  // The scene objects the manager names current, previous and overlay.
  platform::Scene* getCurrentScene() const;
  platform::Scene* getPreviousScene() const;
  platform::Scene* getOverlayScene() const;
  // The scene a back navigation leads to.
  void setPreviousScene(const std::string& sceneName);

  // The app's scene change (above). False for a scene that is not registered.
  bool changeScene(const std::string& name, const platform::Value& options = platform::Value::object());

  bool backSwipeActive() const { return active_; }
  // The scene manager's debug drawing of the zone (start-up leaves it off).
  void setDebugDrawing(bool on);
  platform::Rect* zone() const { return zone_.get(); }
  // The visible width the swipe measures against.
  static double visibleWidth();

 private:
  bool onIntercept(const platform::TouchEvent& t);
  bool onTouch(const platform::TouchEvent& t);
  void beginArmed(const platform::TouchEvent& t);
  void settle();  // the finger let go
  void disarm();
  void sendPhase(const char* phase);
  void setActive(bool on);
  bool ownRuntime() const;

  bool active_ = false;
  bool debugDrawing_ = false;
  platform::Handle<platform::Group> group_;
  platform::Handle<platform::Rect> zone_;
  uint64_t runtimeSerial_ = 0;

  // The drag.
  bool hasStart_ = false;
  double startX_ = 0;
  bool armed_ = false;
  bool beganPending_ = false;  // armed by a move; that move is the armed "began"
  int touchId_ = 0;
  bool hasLast_ = false;
  double lastX_ = 0;
  platform::TransitionHandle bounce_;
  // The views a swipe moved, for the one back change that follows.
  std::string swipedBelow_, swipedTop_;
};

extern BackSwipeLib& backswipelib;

}  // namespace vantor
