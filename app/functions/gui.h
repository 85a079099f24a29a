#pragma once
// Screen utilities: the hardware back key's target on the current scene,
// the lobby's options icon, a full-screen background, a dotted rule, the
// lobby refresh that other modules call after data changes, and the answer
// to a friend search. They keep no state of their own: the back target
// lives with its scene, the rest on the objects they make and in `css`.
//
// Back targets: `setAndroidBackLocation` stores `returnTo` (a scene name, a
// function, or nothing: the back key then asks whether to leave the app)
// and `backButtonParams` on the current scene; `backLocation(scene)` reads
// them (the back key does, for the current scene). A scene destroyed and
// made again starts without a target.
//
// Popups and scene changes go through `popupQueue()`; the lobby, the
// friends list and the statistics popup are reached through `GuiServices`
// in the app context.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"
#include "platform/value.h"

namespace vantor {

// ---- The hardware back key's target
struct BackTarget {
  std::string scene;           // a scene name, or
  std::function<void()> func;  // a function to call; neither: leave the app?
  BackTarget() = default;
  BackTarget(std::string sceneName) : scene(std::move(sceneName)) {}
  BackTarget(const char* sceneName) : scene(sceneName) {}
  BackTarget(std::function<void()> fn) : func(std::move(fn)) {}
  bool isScene() const { return !scene.empty(); }
  bool isFunction() const { return scene.empty() && func != nullptr; }
};
struct BackLocation {
  BackTarget returnTo;
  platform::Value backButtonParams;  // the parameters for a scene target; null when never given
};
// Stores the target on the current scene; parameters, when given, replace
// the stored ones (else the earlier ones stay). Nothing without a scene.
void setAndroidBackLocation(BackTarget target, std::optional<platform::Value> params = std::nullopt);
// The scene's target; null when it never named one.
const BackLocation* backLocation(const platform::Scene* scene);

// The back targets of the run's scenes (one table in the app context).
class BackLocations {
 public:
  BackLocation& of(platform::Scene& scene);
  const BackLocation* find(const platform::Scene& scene) const;

 private:
  struct Kept {
    std::string sceneName;
    BackLocation location;
  };
  std::map<long long, Kept> kept_;  // by the key the scene carries
  long long next_ = 1;
};

// ---- Pieces of screens (on `parent`, the stage when null)
// The options icon in the top-right corner: a touch that ends on it goes to
// `sceneName` with a copy of `sceneOptions` whose params are `params` (one
// map made now when none are given). The group keeps the image as its child
// "optionsIcon".
platform::Group* optionIcon(const std::string& sceneName, std::optional<platform::Value> params = std::nullopt,
                            platform::Group* parent = nullptr);
// A W x H rectangle at the screen origin. The colour: [r, g, b] or
// [r, g, b, a] as fractions 0..1 (alpha 1 when missing), or one grey value.
platform::Rect* getBackground(const platform::Value& color, platform::Group* parent = nullptr);
platform::Rect* getBackground(platform::Color color, platform::Group* parent = nullptr);
// 4-unit dashes every 7 units from xFrom while below xTo (at least one; the
// last may reach 4 beyond xTo), at opacity 0.7; the group's `actualY` is y.
platform::Group* dottedLine(double y, double xFrom, double xTo, platform::Group* parent = nullptr);

// ---- The lobby refresh
// Rebuilds the lobby's tourney rows when `force` is set, or when `syncing`
// is not set and the table screen is not current; nothing before the lobby
// has loaded.
void _updateMainSceneTourneyRows(bool syncing = false, bool force = false);

// ---- The answer to a friend search ("userExists")
// Closes the wait, stops the "findFriend" stopwatch, adds a found friend at
// once and tells the outcome in a popup; the found popup's button goes on to
// the referral scene (forReferrer), the friends list (from the search by
// name) or the player's statistics.
void friendRequestResponse(const platform::Value& reply, bool forReferrer = false);

// What the screen utilities need of the screens around them.
class GuiServices {
 public:
  virtual ~GuiServices() = default;
  // Set by the lobby when it loads (its first show): rebuilds its tourney
  // rows. Unset, the lobby refresh does nothing.
  std::function<void()> renderTourneyRows;
  // Stores the friend, tells the server ("addFriend") and the friend
  // ("friendAddedYou" with a push text).
  virtual void addFriend(const std::string& name) = 0;
  // The player's statistics popup.
  virtual void showStatistics(const std::string& name) = 0;
  // The text of the current scene's name field (`userNameInput`); none
  // when the scene has none.
  virtual std::optional<std::string> nameFieldText() = 0;
};
// The app's set until the friends list and the statistics popup exist:
// each notes once on the console of a development build that it ran.
class AppGuiServices final : public GuiServices {
 public:
  void addFriend(const std::string& name) override;
  void showStatistics(const std::string& name) override;
  std::optional<std::string> nameFieldText() override;
};
GuiServices& guiServices();
// Null puts the app's set back.
void installGuiServices(std::shared_ptr<GuiServices> services);

}  // namespace vantor
