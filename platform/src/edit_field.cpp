#include "platform/edit_field.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/runtime.h"
#include "platform/transition.h"

namespace platform {

namespace {
constexpr double kSlideMargin = 8;
constexpr double kSlideMs = 250;
constexpr const char* kOriginKey = "editFieldSlideOriginY";

// The fields by native field id, to find the one holding the keyboard.
// Never destroyed: fields may be destroyed with the runtime at exit.
std::map<int, Handle<EditField>>& registry() {
  static auto* r = new std::map<int, Handle<EditField>>;
  return *r;
}

std::string slideTag(const Group* g) { return "editFieldSlide" + std::to_string(reinterpret_cast<std::uintptr_t>(g)); }
}  // namespace

EditField::EditField(const EditFieldOptions& options) : options_(options) {
  x = options.left;
  y = options.top;
  TextFieldOptions fo;
  fo.x = options.left;
  fo.y = options.top;
  fo.width = options.width;
  fo.height = options.height;
  fo.secure = options.secure;
  fo.inputType = options.inputType;
  fo.fontSize = options.fontSize;
  field_ = native().createTextField(fo);
}

EditField::~EditField() {
  registry().erase(field_->id());
  native().removeTextField(field_->id());
}

EditField* newEditField(Group* parent, const EditFieldOptions& options) {
  Group* into = parent ? parent : display::stage();
  auto* f = into->adopt(std::make_unique<EditField>(options));
  f->name = "editField";
  registry()[f->nativeField().id()] = Handle<EditField>(f);

  auto* frame = display::newRoundedRect(f, 0, 0, options.width, options.height, options.cornerRadius);
  frame->name = "editFieldFrame";
  frame->setFillColor(options.fillColor);
  frame->setStrokeColor(0.6f, 0.6f, 0.6f);
  frame->strokeWidth = 1;
  Handle<EditField> self(f);
  frame->addEventListener("touch", [self](Event& e) {
    if (auto* ef = self.get(); ef && e.touch && e.touch->phase == TouchPhase::Began) ef->setEditMode(true);
    return true;
  });
  const double size = options.fontSize > 0 ? options.fontSize : std::max(8.0, options.height * 0.5);
  TextOptions to;
  to.x = 6;
  to.y = std::max(0.0, (options.height - size * 1.2) / 2);
  to.fontSize = size;
  auto* drawn = display::newText(f, to);
  drawn->setFillColor(0, 0, 0);
  drawn->name = "editFieldText";
  f->drawn_ = Handle<Text>(drawn);

  f->nativeField().setListener([self](const TextInputEvent& e) {
    if (auto* ef = self.get()) ef->report(e);
  });
  // Follow the object on screen for as long as it lives.
  auto listener = std::make_shared<ListenerHandle>();
  *listener = addEventListener("enterFrame", [self, listener] {
    if (auto* ef = self.get())
      ef->follow();
    else
      removeEventListener(*listener);
  });
  f->follow();
  return f;
}

void EditField::report(const TextInputEvent& e) {
  if (e.phase == InputPhase::Began) slideFor(this);
  // The keyboard left this field: the group goes back, or to where the
  // field that took the keyboard stays in view.
  if (e.phase == InputPhase::Ended) slideBackKeyboard();
  redraw();
  // The handlers may remove this field: keep what they need first.
  auto onInput = options_.onInput;
  auto onSubmit = options_.onSubmit;
  if (onInput) onInput(e);
  if (e.phase == InputPhase::Submitted && onSubmit) onSubmit(e);
}

void EditField::setEditMode(bool on) {
  if (on)
    native().setKeyboardFocus(field_->id());
  else if (isEditing())
    native().setKeyboardFocus(0);
}

bool EditField::isEditing() const { return native().keyboardFocus() == field_->id(); }

void EditField::setText(const std::string& text) {
  field_->setText(text);
  redraw();
}

const std::string& EditField::text() const { return field_->text(); }

void EditField::redraw() {
  if (Text* t = drawn_.get()) {
    t->setText(field_->shownText());
    t->isVisible = !options_.native && !isEditing();
  }
}

void EditField::follow() {
  Point p = localToContent(0, 0);
  field_->setPosition(p.x, p.y);
  field_->setVisible(isEffectivelyVisible() && (options_.native || isEditing()));
  redraw();
}

void EditField::slideFor(const EditField* focused) {
  Group* g = options_.slideGroup;
  if (!g || g->isRemoved()) return;
  // Nothing slid: nothing to slide back (a running slide back goes on).
  if (!focused && !g->props.contains(kOriginKey)) return;
  if (!g->props.contains(kOriginKey)) g->props[kOriginKey] = g->y;
  const double origin = g->props[kOriginKey].get<double>();
  double target = origin;
  if (focused) {
    // Where the field's bottom lies with the group at its origin.
    const double bottom = focused->contentBounds().yMax - (g->y - origin);
    const double keyboardTop = runtime().metrics().contentHeight - Native::kKeyboardHeight;
    target = origin - std::max(0.0, bottom + kSlideMargin - keyboardTop);
  }
  transition::cancel(slideTag(g));
  if (target == g->y) {
    if (!focused) g->props.erase(kOriginKey);
    return;
  }
  TransitionParams tp;
  tp.y = target;
  tp.time = kSlideMs;
  tp.tag = slideTag(g);
  // The origin is kept until the group is back: a field focused on the way
  // back slides from the true origin.
  if (!focused) tp.onComplete = [](DisplayObject* o) { o->props.erase(kOriginKey); };
  transition::to(g, tp);
}

void EditField::slideBackKeyboard() {
  // A field of the same group that holds the keyboard stays in view.
  auto it = registry().find(native().keyboardFocus());
  EditField* focused = it != registry().end() ? it->second.get() : nullptr;
  if (focused && focused->options_.slideGroup == options_.slideGroup && focused != this) {
    slideFor(focused);
    return;
  }
  slideFor(nullptr);
}

}  // namespace platform
