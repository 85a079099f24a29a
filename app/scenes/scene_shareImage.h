#pragma once
// The share overlay "scenes.scene_shareImage", modal over the table screen:
// the captured picture spins in behind a camera flash, then three icons offer
// to post it (social network, microblog, and on Android and in the simulator
// the system share). Built anew at every opening from the parameters given to
// `openShareOverlay`.
//
// Closing (the header's close button, the back key, or 1000 ms after an icon
// is released): `shareVisible` goes false and the scene below gets
// "overlayEnded"; 1000 ms after the overlay is gone the popup queue runs
// ("sceneEvent" exitScene) and the scene below offers its rematch. The
// icon's close timer and the spin's steps belong to the overlay and are
// stopped when it goes, so a player who closes it first is not closed twice.
#include <optional>
#include <string>
#include <vector>

#include "modules/Header.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/timer.h"

namespace vantor {

// What the scene under the overlay offers once it has closed (the table scene).
class PlayAgainOffer {
 public:
  virtual ~PlayAgainOffer() = default;
  virtual void showPlayAgain() = 0;
};

struct ShareImageParams {
  platform::Handle<platform::DisplayObject> shareImage;  // taken into the overlay's view
  std::optional<bool> isWinner;                          // none while the tourney is undecided
  std::vector<std::string> players;                      // the two players' names
};

// Opens the overlay with these parameters; false when it could not be shown.
bool openShareOverlay(ShareImageParams params);

// Captures `rect` as "cap.png" in the documents folder for sharing: the old
// picture goes first, so a failed save never shares a stale one; on a saved
// picture it opens the overlay with the capture, else it opens nothing and
// returns false.
bool captureAndShare(const platform::Bounds& rect, std::optional<bool> isWinner, std::vector<std::string> players);

class scene_shareImage final : public platform::Scene {
 public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // A release on an icon: "facebook", "twitter" or "android".
  void share(const std::string& type);

  bool shareVisible = false;
  ShareImageParams params;
  std::string fbText, twitterText;
  platform::Handle<platform::Rect> flash, bg;
  std::shared_ptr<Header> header;
  platform::Handle<platform::Group> shareRow;
  std::vector<platform::Handle<platform::Image>> icons;

 private:
  void stopTimers();
  std::vector<platform::TimerHandle> timers_;
  platform::TimerHandle closeTimer_;
};

}  // namespace vantor
