#pragma once
// The app's standard button: a rounded bar tinted in the button colour with
// an upper-case label centred on it, optionally a user picture at the left,
// price or note tags, and membership of a toggle group.
//
// `MenuButtons.create(options)` builds a button in a display group of its
// own, which the caller inserts into its view; the button lives as long as
// that group. A touch on it runs, in this order:
//   began   take the touch focus; when enabled: pressed look, "buttonPress",
//           onEvent {phase "press"}
//   ended   (only while holding the focus) give the focus back; a release on
//           the button's screen bounds widened by 80 above and below counts:
//           enabled: "buttonRelease" (not in a toggle group), the analytics
//           event, onEvent {phase "release"}, then the scene change;
//           disabled: the disabled-tap function. Then an enabled button out of
//           any toggle group returns to the normal look; a toggle button keeps
//           its pressed look as the group's choice.
// The handler never consumes the touch: a list under its row buttons sees it
// as well. Disabled buttons take no pressed look, play nothing, report
// nothing and change no scene.
//
// Toggle groups are kept for the whole run (name -> buttons in creation
// order); `setOver` of one member first returns every other to normal.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/value.h"

namespace vantor {

// What `onEvent` is told: phase "press" or "release", and the button's group.
struct ButtonEvent {
  std::string phase;
  platform::Group* target = nullptr;
};

// The options of a button; everything is optional. Absent values take the
// style table's (the `button` group of `body`).
struct buttonOptions {
  std::optional<std::string> label;  // "NO LABEL"
  bool disableAllCaps = false;
  platform::Value id;                // null: the label as given
  platform::Value params;            // null: a new empty record
  std::optional<double> x, y;        // body minX; body maxY less the height
  double anchorX = 0, anchorY = 0;
  std::optional<double> width, height;
  bool smaller = false;  // light face, size 25, the smaller height
  std::optional<std::string> font;
  std::optional<double> fontSize;
  std::optional<platform::Color> labelColor, bgColor, bgColorOver;
  double labelAlpha = 1, bgAlpha = 1, bgTouchAlpha = 1, alpha = 1;
  std::function<void(const ButtonEvent&)> onEvent;
  std::optional<std::string> gotoScene;
  platform::Value sceneParams;  // null: `sceneOptions` of the style table
  std::optional<std::string> toggleGroup;
  std::optional<std::string> userImage;  // a user name
  std::optional<std::string> tag;        // at the right end: a price, a note
  double tagSize = 20;                   // the tags' font size
  double tagAlpha = 1, tagYoffset = 0;
  std::optional<std::string> tag2;  // at the lower left, upper-cased
  bool disabled = false;
  std::function<void()> disabledFunction;  // none: a console line
  std::optional<std::string> analyticsCategory, analyticsAction, analyticsLabel;
  std::optional<double> analyticsValue;
};

class MenuButtonsModule;

class MenuButton : public std::enable_shared_from_this<MenuButton> {
 public:
  // The button's display group, with props `id`, `params` and `enabled`.
  // Null once the group was removed.
  platform::Group* group() const { return group_.get(); }
  double x = 0, y = 0, width = 0, height = 0;

  // Disabled: no pressed look, sounds, reports, analytics or scene change, and
  // the label at alpha 0.3. A given function becomes the one a release on the
  // disabled button calls (else the current one stays); with the icon flag
  // a premium-status icon is added at the right end.
  void disable(std::function<void()> onDisabledTap = {}, bool icon = false);
  void enable();
  bool isEnabled() const { return enabled_; }
  // The pressed look; in a toggle group the other members return to normal first.
  void setOver();
  void setDefault();
  // Upper-cased always; the label is not placed again.
  void changeLabel(const std::string& text);

  // The parts, for screens that restyle them (null once removed).
  platform::DisplayObject* background() const { return bg_.get(); }
  platform::Text* label() const { return label_.get(); }
  platform::Group* iconLayer() const { return icons_.get(); }
  const std::optional<std::string>& toggleGroup() const { return toggleGroup_; }

 private:
  friend class MenuButtonsModule;
  MenuButton() = default;
  void build(const buttonOptions& o, MenuButtonsModule& module);
  bool onTouch(platform::Event& e);
  platform::Group* makeTag(const std::string& text, platform::Color fg, platform::Color bg, double& w, double& h);
  void setEnabled(bool on);

  MenuButtonsModule* module_ = nullptr;
  platform::Handle<platform::Group> group_;
  platform::Handle<platform::DisplayObject> bg_;
  platform::Handle<platform::Text> label_;
  platform::Handle<platform::Group> icons_;
  bool enabled_ = true;
  std::optional<std::string> toggleGroup_;
  std::optional<std::string> gotoScene_;
  platform::Value sceneParams_;
  std::function<void(const ButtonEvent&)> onEvent_;
  std::function<void()> disabledFunction_;
  std::optional<std::string> analyticsCategory_, analyticsAction_, analyticsLabel_;
  std::optional<double> analyticsValue_;
  platform::Color bgColor_, bgColorOver_, labelColor_, labelColorOver_;
  double bgAlpha_ = 1, bgTouchAlpha_ = 1, labelAlpha_ = 1;
  std::string font_;
  double fontSize_ = 0, tagSize_ = 20;
};

class MenuButtonsModule {
 public:
  MenuButtonsModule();
  std::shared_ptr<MenuButton> create(const buttonOptions& options);

  // The members of a toggle group still alive, in creation order.
  std::vector<std::shared_ptr<MenuButton>> toggleMembers(const std::string& group) const;

 private:
  friend class MenuButton;
  std::map<std::string, std::vector<std::weak_ptr<MenuButton>>> toggleGroups_;
};

// In the current app context (modules/AppContext.h).
extern MenuButtonsModule& MenuButtons;

}  // namespace vantor
