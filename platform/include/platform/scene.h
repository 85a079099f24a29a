#pragma once
// Scenes: named screens built only from a registered factory. A scene's view
// is a group made for it before create runs and kept until it is destroyed.
//
// gotoScene(B) with A current runs, in this order:
//   current := B, previous := A
//   B.create (only when B has no view yet)
//   A.hide "will", B.show "will"
//   the effect moves both views (or nothing, for time 0 / no effect)
//   A.hide "did" (A's view is made invisible), B.show "did"
// A change asked for while a change is running first finishes that one at
// once (all its remaining phases run), then starts. Going to the current
// scene does nothing.
//
// Each phase also goes, right after the scene's own handler, to its
// `events` as {name, phase "will"/"did", sceneName, params}: so others can
// watch a scene without being it.
//
// Stage order: the scene views are drawn in the order sceneViews() gives,
// bottom first; a change puts the entering view on top (under the leaving
// one for an effect with inBelow), an overlay's view above all of them.
// raiseScene draws a view above the other scenes' but under the overlay.
//
// Overlays: showOverlay(C) puts C over the current scene (its parent):
// C.create (if needed), C.show "will", effect, C.show "did". A modal overlay
// swallows every touch that misses it. hideOverlay: C.hide "will", effect,
// C.hide "did", then C is destroyed. Going to another scene hides the
// overlay first, at once.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/easing.h"
#include "platform/events.h"
#include "platform/value.h"

namespace platform {

class Scene;

enum class ScenePhase { Will, Did };

struct SceneEvent {
  std::string name;        // "create", "show", "hide", "destroy"
  ScenePhase phase = ScenePhase::Did;
  Value params;            // the options' params of the change (null when none)
  Scene* parent = nullptr; // for an overlay: the scene under it
  std::string phaseName() const { return phase == ScenePhase::Will ? "will" : "did"; }
};

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void create(SceneEvent& e) {}
  virtual void show(SceneEvent& e) {}
  virtual void hide(SceneEvent& e) {}
  virtual void destroy(SceneEvent& e) {}

  const std::string& sceneName() const { return name_; }
  Group* view() const { return view_.get(); }

  // Events of the scene object: its own phases (above) and what others send
  // it ("overlayBegan", "overlayEnded", ...).
  EventDispatcher events;
  bool dispatchEvent(Value data) { return events.dispatchEvent(std::move(data)); }
  Value props = Value::object();   // fields the scene's owners attach

 private:
  friend class SceneManager;
  std::string name_;
  Handle<Group> view_;
};

// A scene built from plain functions (handy for tests and small screens).
class FunctionScene : public Scene {
 public:
  std::function<void(Scene&, SceneEvent&)> onCreate, onShow, onHide, onDestroy;
  void create(SceneEvent& e) override { if (onCreate) onCreate(*this, e); }
  void show(SceneEvent& e) override { if (onShow) onShow(*this, e); }
  void hide(SceneEvent& e) override { if (onHide) onHide(*this, e); }
  void destroy(SceneEvent& e) override { if (onDestroy) onDestroy(*this, e); }
};

// Where a view starts and ends, in content widths / heights and alpha.
struct EffectMove {
  std::optional<double> xFrom, xTo, yFrom, yTo, alphaFrom, alphaTo, scaleFrom, scaleTo;
};

struct SceneEffect {
  EffectMove sceneIn;      // the scene that appears
  EffectMove sceneOut;     // the scene that goes
  bool concurrent = true;  // both at once; else out in the first half, in in the second
  bool inBelow = false;    // the entering view is drawn under the leaving one
  Easing easing;           // linear when empty
};

struct SceneOptions {
  std::string effect;      // a name in the effects table; none = at once
  double time = 500;       // ms
  Value params;
  bool isModal = false;    // overlays only
  // For this change only: where the entering and the leaving view start
  // (x in content units) in place of the effect's start x; used only with
  // an effect that moves that view's x. The effects table stays as it is.
  std::optional<double> inXFrom, outXFrom;
};

class SceneManager {
 public:
  SceneManager();
  ~SceneManager();

  using Factory = std::function<std::unique_ptr<Scene>()>;
  void registerScene(const std::string& name, Factory factory);
  bool isRegistered(const std::string& name) const;

  // False (and nothing happens) for an unregistered name.
  bool gotoScene(const std::string& name, const SceneOptions& options = {});
  bool showOverlay(const std::string& name, const SceneOptions& options = {});
  // Hides the overlay (if any) and destroys it.
  void hideOverlay(const std::string& effect = "", double time = 0);

  Scene* current() const;
  Scene* overlay() const;
  std::string currentName() const;
  std::string previousName() const;
  // Overwrites the name remembered as previous (a back navigation's target).
  void setPreviousName(const std::string& name) { previous_ = name; }
  std::string overlayName() const;
  Scene* getScene(const std::string& name) const;  // a loaded scene or null
  bool isChanging() const;
  // The loaded scenes' views in drawing order, bottom first (the overlay's
  // last while one is shown).
  std::vector<Group*> sceneViews() const;
  // Draws a loaded scene's view above every other scene's view but under
  // the overlay and a modal overlay's blocker; false when it is not loaded.
  bool raiseScene(const std::string& name);

  // Destroys a loaded scene (not the current one): destroy, then its view goes.
  bool removeScene(const std::string& name);
  // Destroys every loaded scene but the current one.
  void removeHidden();
  // Destroys everything (end of a run).
  void purgeAll();

  // The effects table; callers may add or replace entries.
  std::map<std::string, SceneEffect>& effects() { return effects_; }

  // The group that holds every scene view (under everything else on the stage).
  Group* layer() const;

 private:
  struct Change;
  static void deliver(Scene* s, SceneEvent& e);
  Scene* load(const std::string& name, bool& created);
  void finishChange();
  void runEffect(Group* inView, Group* outView, const SceneOptions& o, uint64_t serial);
  void destroyScene(const std::string& name);
  void removeBlocker();

  std::map<std::string, Factory> factories_;
  std::map<std::string, std::unique_ptr<Scene>> loaded_;
  std::vector<std::unique_ptr<Scene>> retired_;
  bool cleanupArmed_ = false;
  std::map<std::string, SceneEffect> effects_;
  std::string current_, previous_, overlay_;
  Handle<Group> layer_;
  Handle<DisplayObject> blocker_;
  std::unique_ptr<Change> change_;
  uint64_t serial_ = 0;
};

namespace composer {
SceneManager& manager();
inline bool gotoScene(const std::string& name, const SceneOptions& o = {}) { return manager().gotoScene(name, o); }
}  // namespace composer

}  // namespace platform
