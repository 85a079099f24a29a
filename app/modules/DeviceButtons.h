#pragma once
// The key handler `DeviceButtons`: one meaning for the hardware back key
// across the app (Escape in the simulator). load() registers its app-wide
// "key" listener for the whole run; it keeps no state of its own.
//
// onKey(key event {keyName, phase}) prints "Key pressed" with both, then on
// "back" down (in the simulator also "b" down) serves the first of these and
// consumes the key, so the platform never closes the app by itself:
//   1. a visible popup: its back button is released (none: nothing happens);
//   2. the chat overlay shown: it hides ("slideUp", 300 ms);
//   3. the image-sharing overlay shown: it hides ("slideUp", 300 ms);
//   4. the current scene's back target is a function: it is called;
//   5. it is a scene name: the change to it goes through the popup queue
//      with the back scene options, carrying the scene's back parameters
//      (none when never set; never the shared parameter map);
//   6. else the exit popup: "main_confirmExitPopup_title"/"_msg" with
//      "button_exit" (the back button: closes the popup at once and asks the
//      platform to suspend the app) and "button_cancel".
// The status overlay does not hold the back key. In the simulator "s" down
// saves the current scene's view as "<unix time>_<scene name>.png" in the
// documents folder (not consumed), and "d" down captures the screen into the
// simulator's photo library, the documents folder (consumed). Every other
// key is not consumed.
//
// What it reads of the screens comes through `BackKeySources`, held by the
// app context (`appContext().backKeySources`); a test gives a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/events.h"
#include "platform/value.h"

namespace vantor {

class BackKeySources {
 public:
  virtual ~BackKeySources() = default;
  // The popup overlay "scenes.scene_popup", when loaded: its `popupVisible`,
  // and its back button's handler, called as that button's release (none
  // when the popup has no back button).
  virtual bool popupVisible() = 0;
  virtual std::function<void()> popupBackButton() = 0;
  // `chatVisible` of "scenes.scene_chat" and `shareVisible` of
  // "scenes.scene_shareImage", when loaded.
  virtual bool chatVisible() = 0;
  virtual bool shareVisible() = 0;
  // The current scene's back target as `setAndroidBackLocation` left it
  // (`returnTo`): a function, else a scene name (empty: none, so the exit
  // popup), and its `backButtonParams` (null: never set).
  virtual std::function<void()> returnToFunction() = 0;
  virtual std::string returnToScene() = 0;
  virtual platform::Value backButtonParams() = 0;
};

// The app's sources: the current scene's back target from the screen
// utilities (`backLocation`, functions/gui.h). Until the popup overlay, the
// chat and the share overlay are joined, their flags read the loaded scenes'
// `props` ("popupVisible", "chatVisible", "shareVisible") and a popup has no
// back button.
class SceneBackKeySources : public BackKeySources {
 public:
  bool popupVisible() override;
  std::function<void()> popupBackButton() override;
  bool chatVisible() override;
  bool shareVisible() override;
  std::function<void()> returnToFunction() override;
  std::string returnToScene() override;
  platform::Value backButtonParams() override;
};

class DeviceButtonsModule {
 public:
  static constexpr const char* kPopupScene = "scenes.scene_popup";
  static constexpr const char* kChatScene = "scenes.scene_chat";
  static constexpr const char* kShareScene = "scenes.scene_shareImage";

  DeviceButtonsModule() = default;
  DeviceButtonsModule(const DeviceButtonsModule&) = delete;
  DeviceButtonsModule& operator=(const DeviceButtonsModule&) = delete;

  // Registers the key listener (again on a new runtime, else nothing).
  void load();
  // Removes it (a fresh context).
  void release();
  bool isLoaded() const;

  // True when the key was consumed.
  bool onKey(const platform::Value& event);

 private:
  void back();
  bool ownRuntime() const;

  platform::ListenerHandle listener_{};
  uint64_t runtimeSerial_ = 0;
};

extern DeviceButtonsModule& DeviceButtons;

}  // namespace vantor
