#include "modules/TextField.h"

#include "functions/general.h"
#include "modules/css.h"
#include "platform/debug.h"
#include "platform/native.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/system.h"

namespace vantor {

namespace {
constexpr double kCornerRadius = 3;
constexpr double kAndroidFontSize = 12;
constexpr const char* kIsForm = "isForm";

platform::SceneManager& scenes() { return platform::runtime().scenes(); }
}  // namespace

void TextFieldRecord::setText(const std::string& t) {
  text = t;
  if (auto* f = field.get()) f->setText(t);
}

TextFieldModule::~TextFieldModule() {
  // Listeners of an earlier runtime are gone with it.
  if (!platform::hasRuntime() || platform::runtime().serial() != runtime_) return;
  stopTouches();
  for (auto& [key, w] : watched_)
    if (scenes().getScene(key) == w.scene)
      for (auto& [name, h] : w.listeners) w.scene->events.removeEventListener(h);
}

std::string TextFieldModule::formKey() {
  platform::Scene* s = scenes().current();
  if (!s) return "";
  const platform::Value& overlay = s->props.contains("hasOverlay") ? s->props["hasOverlay"] : platform::Value();
  if (overlay.is_string() && !overlay.get<std::string>().empty()) return overlay.get<std::string>();
  return s->sceneName();
}

platform::Group* TextFieldModule::formGroup(const std::string& key) const {
  auto it = forms_.find(key);
  return it == forms_.end() ? nullptr : it->second.get();
}

std::shared_ptr<TextFieldRecord> TextFieldModule::create(platform::Group* group, const TextFieldOptions& o) {
  if (platform::runtime().serial() != runtime_) {
    // A new runtime (a test's): what was watched went with the old one.
    watched_.clear();
    stageTouch_ = {};
    runtime_ = platform::runtime().serial();
  }
  const std::string key = formKey();
  platform::Group* form = formGroup(key);
  if (!form) {
    if (!group) VANTOR_MISUSE("TextField.create: no group for a new form");
    form = group;
    forms_[key] = platform::Handle<platform::Group>(group);
  }

  auto record = std::make_shared<TextFieldRecord>();
  fields_.push_back({record, platform::Handle<platform::Group>(form), o.submit});
  const int position = static_cast<int>(fields_.size());
  record->position = position;
  record->label = o.label;
  record->x = o.x.value_or(css.body.minX);
  record->y = o.y;
  record->width = o.width.value_or(css.body.width);
  record->height = o.height.value_or(css.body.inputHeight);

  platform::EditFieldOptions eo;
  eo.native = o.native;
  eo.left = record->x;
  eo.top = record->y;
  eo.width = record->width;
  eo.height = record->height;
  if (platform::systemInfo().isAndroid()) eo.fontSize = kAndroidFontSize;
  eo.slideGroup = form;
  eo.secure = o.secret;
  eo.inputType = o.email ? "email" : "default";
  eo.cornerRadius = kCornerRadius;
  if (o.maskColor) eo.fillColor = *o.maskColor;
  std::weak_ptr<TextFieldRecord> weak = record;
  eo.onInput = [weak](const platform::TextInputEvent& e) {
    if (auto r = weak.lock()) r->text = e.text;
  };
  // A field may outlive this module (a fresh app context over the same stage).
  std::weak_ptr<int> life = life_;
  eo.onSubmit = [this, life, position](const platform::TextInputEvent&) {
    if (!life.expired()) submitted(position);
  };
  platform::EditField* field = form ? platform::newEditField(form, eo) : nullptr;
  if (field) {
    field->props[kIsForm] = true;
    record->field = platform::Handle<platform::EditField>(field);
  }
  record->text = "";
  watch(key);
  return record;
}

void TextFieldModule::submitted(int position) {
  const Field self = fields_[position - 1];
  platform::EditField* field = self.record->field.get();
  if (!field) return;
  // The nearest later field of the same form takes the keyboard.
  for (size_t i = position; i < fields_.size(); ++i) {
    const Field& next = fields_[i];
    platform::EditField* nextField = next.record->field.get();
    if (nextField && next.form.get() && next.form == self.form) {
      nextField->setEditMode(true);
      field->slideBackKeyboard();
      return;
    }
  }
  field->slideBackKeyboard();
  dropKeyboard();
  if (self.submit) self.submit(platform::Value{{"phase", "release"}});
}

void TextFieldModule::dropKeyboard() { platform::native().setKeyboardFocus(0); }

// A scene's events are watched once for each form key, for as long as that
// scene object lives.
void TextFieldModule::watch(const std::string& key) {
  platform::Scene* scene = scenes().getScene(key);
  if (!scene) return;
  auto it = watched_.find(key);
  if (it != watched_.end() && it->second.scene == scene) return;
  if (it != watched_.end()) unwatch(key);
  Watch& w = watched_[key];
  w.scene = scene;
  auto on = [&](const char* name, auto fn) { w.listeners.emplace_back(name, scene->events.addEventListener(name, fn)); };
  on("hide", [this](platform::Event& e) {
    if (platform::getString(e.data, "phase") != "will") return;
    stopTouches();
    dropKeyboard();
  });
  on("show", [this](platform::Event& e) {
    if (platform::getString(e.data, "phase") == "did") startTouches();
  });
  on("overlayBegan", [] { dropKeyboard(); });
  on("overlayEnded", [] { dropKeyboard(); });
  on("destroy", [this, key] { unwatch(key); });
  // Fields made on a scene already shown watch touches from now on.
  const bool shown = (scenes().current() == scene || scenes().overlay() == scene) && !scenes().isChanging();
  if (shown) startTouches();
}

void TextFieldModule::unwatch(const std::string& key) {
  auto it = watched_.find(key);
  if (it == watched_.end()) return;
  for (auto& [name, h] : it->second.listeners) it->second.scene->events.removeEventListener(h);
  watched_.erase(it);
}

void TextFieldModule::startTouches() {
  if (stageTouch_) return;
  stageTouch_ = platform::addEventListener("interceptTouch", [this](platform::Event& e) {
    if (e.touch && e.touch->phase == platform::TouchPhase::Began) onStageTouch(*e.touch);
    return false;
  });
}

void TextFieldModule::stopTouches() {
  if (!stageTouch_) return;
  platform::removeEventListener(stageTouch_);
  stageTouch_ = {};
}

// A touch on one of the current form's fields keeps the keyboard (the field
// itself takes it from there); any other drops it. Either way the touch goes
// on to what lies under it.
bool TextFieldModule::onStageTouch(const platform::TouchEvent& t) {
  if (platform::Group* form = formGroup(formKey())) {
    // The form's own coordinates: a form slid up by the keyboard is tested
    // where its fields stand now.
    const platform::Point p = form->contentToLocal(t.x, t.y);
    for (const auto& child : form->children()) {
      const auto* f = dynamic_cast<const platform::EditField*>(child.get());
      if (!f || !f->props.contains(kIsForm)) continue;
      if (_insideArea(p.x, p.y, f->x, f->y, f->options().width, f->options().height, "left", "top")) {
        trace("TextField: touch on a form field, the keyboard stays");
        return true;
      }
    }
  }
  dropKeyboard();
  return false;
}

}  // namespace vantor
