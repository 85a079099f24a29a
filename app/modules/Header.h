#pragma once
// The header of every menu-like scene: a large upper-case red title centred
// at the top, a dotted line under it, up to two small white subtitle lines,
// and a back button at the top left (or a close button at the top right).
//
// `Header::create(options)` builds it in a group of its own, which the scene
// inserts into its view, and at the same time names the scene's target for
// the hardware back key (`setAndroidBackLocation` on the current scene, so
// scenes build their header while they are being created). `maxY` is where
// the scene's body may begin.
//
// The back target: `backLocation`, else the scene that is previous when the
// header is built, else the lobby; the table screen, given or taken, becomes
// the lobby, so a new header never leads back to it. `setBackLocation` later
// moves the on-screen button only; the back key keeps the target of `create`.
//
// The back button: "click" on touch-down, "click2" on a release on it; a
// release hides the shown overlay (slide up, 300 ms) or, with none, goes to
// the back location with the back options and the back parameters. Every
// touch on the button's area is consumed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/value.h"

namespace vantor {

// Everything is optional.
struct headerOptions {
  std::optional<std::string> title;  // the app's name; shown upper-cased
  bool superSize = false;            // title size 60 instead of 40
  bool noTitle = false;              // no title, line or subtitles; maxY 60
  std::optional<std::string> subtitle1, subtitle2;  // upper-cased
  std::optional<std::string> backLocation;
  platform::Value backParams;  // null: a copy of the back scene options
  bool hideBackButton = false;  // no button, and the back key gets no target
  bool hideLine = false;
  bool closeButton = false;  // the button at the top right, with the close image
};

class Header : public std::enable_shared_from_this<Header> {
 public:
  static std::shared_ptr<Header> create(const headerOptions& options);

  // The header's group (null once removed).
  platform::Group* group() const { return group_.get(); }
  // The title text; scenes may change its text later.
  platform::Text* title() const { return title_.get(); }
  // The y under the header where the scene's body may begin.
  int maxY = 0;

  // With an allowed list that does not hold `scene`, nothing changes;
  // otherwise a given scene and given params replace the button's.
  void setBackLocation(const std::optional<std::string>& scene, const std::optional<platform::Value>& params = std::nullopt,
                       const std::optional<std::vector<std::string>>& allowed = std::nullopt);
  const std::string& backLocation() const { return backLocation_; }
  const platform::Value& backParams() const { return backParams_; }

 private:
  Header() = default;
  void build(const headerOptions& o);
  bool onBackTouch(platform::Event& e);

  platform::Handle<platform::Group> group_;
  platform::Handle<platform::Text> title_;
  std::string backLocation_;
  platform::Value backParams_;
};

}  // namespace vantor
