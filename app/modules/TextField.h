#pragma once
// Text fields on the platform's edit field, gathered into forms.
//
// The fields of one scene form one form; while an overlay is open over the
// current scene (its `hasOverlay` prop names it), fields made then form the
// overlay's own. A form's fields share one group, the first field's, which
// slides up while the keyboard covers the focused field. A scene whose view
// was built again starts a new form.
//
// The keyboard's submit key on a field moves the keyboard to the form's
// next field (in the order they were made); on the last one it drops the
// keyboard and calls that field's `submit` with {phase "release"}, as a
// button's release would. The keyboard also drops on a touch outside the
// current form's fields (the touch still reaches what lies under it), when
// the form's scene starts to hide, and on "overlayBegan" / "overlayEnded"
// sent to it.
//
// No console line ever holds a field's text; a secret field shows bullets.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/edit_field.h"
#include "platform/events.h"
#include "platform/value.h"

namespace platform {
class Scene;
}

namespace vantor {

// `textFieldOptions`; the position is in the form group's coordinates.
struct TextFieldOptions {
  std::optional<double> x;  // left edge; none: `minX` of the body
  double y = 0;             // top edge
  std::optional<double> width;   // none: `width` of the body
  std::optional<double> height;  // none: `inputHeight` of the body
  platform::Handle<platform::DisplayObject> label;  // the caller's label, kept with the field
  bool secret = false;  // passwords: bullets, never the text
  bool email = false;   // the e-mail keyboard
  // The platform's field stays shown at all times (the chat line); else a
  // drawn text stands in for it while it is not being edited.
  bool native = false;
  // Inside the field's frame; none: white.
  std::optional<platform::Color> maskColor;
  // Called with {phase "release"} when this field is the form's last and is submitted.
  std::function<void(const platform::Value&)> submit;
};

// The field record that `create` gives.
struct TextFieldRecord {
  int position = 0;  // among all fields of the run, from 1
  platform::Handle<platform::EditField> field;
  std::string text;  // the text last reported by the field
  platform::Handle<platform::DisplayObject> label;
  double x = 0, y = 0, width = 0, height = 0;

  // Shows a text in the field and keeps it as `text`.
  void setText(const std::string& text);
};

class TextFieldModule {
 public:
  TextFieldModule() = default;
  ~TextFieldModule();
  TextFieldModule(const TextFieldModule&) = delete;
  TextFieldModule& operator=(const TextFieldModule&) = delete;

  // Makes a field in the current form; `group` becomes the form's group when
  // the form has none alive yet (else the field joins the form's group).
  std::shared_ptr<TextFieldRecord> create(platform::Group* group, const TextFieldOptions& options);

  // The current scene's name, or the name of the overlay it says is open.
  static std::string formKey();
  // The live group of a form, else null.
  platform::Group* formGroup(const std::string& key) const;
  // Whether touches are being watched (a scene with fields is shown).
  bool isWatchingTouches() const { return static_cast<bool>(stageTouch_); }

 private:
  struct Field {
    std::shared_ptr<TextFieldRecord> record;
    platform::Handle<platform::Group> form;
    std::function<void(const platform::Value&)> submit;
  };
  struct Watch {
    platform::Scene* scene = nullptr;
    std::vector<std::pair<std::string, platform::ListenerHandle>> listeners;
  };
  void submitted(int position);
  void watch(const std::string& key);
  void unwatch(const std::string& key);
  void startTouches();
  void stopTouches();
  bool onStageTouch(const platform::TouchEvent& t);
  static void dropKeyboard();

  std::map<std::string, platform::Handle<platform::Group>> forms_;
  std::map<std::string, Watch> watched_;
  std::vector<Field> fields_;
  platform::ListenerHandle stageTouch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  uint64_t runtime_ = 0;  // the runtime the listeners belong to
};

// In the current app context (modules/AppContext.h).
extern TextFieldModule& TextField;

}  // namespace vantor
