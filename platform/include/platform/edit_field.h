#pragma once
// The text-input control: a display object standing for one native text
// field. It draws the field's frame (and, unless native, the entered text
// while the field is not being edited), keeps the native field over itself,
// shows the keyboard when touched or put in edit mode, and slides a group
// up while the keyboard would cover the field, and back when the keyboard
// leaves the field.
#include <functional>
#include <string>

#include "platform/display.h"
#include "platform/native.h"

namespace platform {

struct EditFieldOptions {
  // The native field stays shown at all times; otherwise a drawn text stands
  // in for it while it is not being edited.
  bool native = false;
  double left = 0, top = 0, width = 0, height = 0;
  double fontSize = 0;         // 0: the control's own size
  Group* slideGroup = nullptr;  // slides up while the keyboard covers the field
  bool secure = false;
  std::string inputType = "default";  // "email" for the e-mail keyboard
  double cornerRadius = 0;            // of the frame
  Color fillColor{1, 1, 1, 1};        // inside the frame
  // Every report of the field ("began", "editing", "ended", "submitted")
  // goes to onInput; "submitted" goes to onSubmit as well.
  std::function<void(const TextInputEvent&)> onInput;
  std::function<void(const TextInputEvent&)> onSubmit;
};

class EditField : public Group {
 public:
  explicit EditField(const EditFieldOptions& options);
  ~EditField() override;

  // Gives this field the keyboard (true) or takes it away (false).
  void setEditMode(bool on);
  bool isEditing() const;
  // Moves the slide group back to where it was before the keyboard came;
  // while another field of the group has the keyboard, to where that field
  // stays visible.
  void slideBackKeyboard();
  void setText(const std::string& text);
  const std::string& text() const;
  const EditFieldOptions& options() const { return options_; }
  NativeTextField& nativeField() const { return *field_; }

  // Keeps the native field over this object (the loop calls it every frame).
  void follow();

 private:
  friend EditField* newEditField(Group* parent, const EditFieldOptions& options);
  void slideFor(const EditField* focused);
  void report(const TextInputEvent& e);
  void redraw();

  EditFieldOptions options_;
  TextFieldRef field_;
  Handle<Text> drawn_;
};

// Makes an edit field at (left, top) in parent (the stage when null).
EditField* newEditField(Group* parent, const EditFieldOptions& options);

}  // namespace platform
