#pragma once
// A player's action caption beside the stack: an optional small pre-text,
// a big amount and the upper-cased action word in one row. "top" (the
// opponent's) hangs below its line, "bottom" (the player's) stands on it.
// The row slides out from behind the hider, a strip in the table's
// background colour on the far side of the line, stays 600 ms and fades
// out, unless held (the player's bet preview), which stays until `hide`.
//
// States: not built; hidden; sliding or fading in; out and waiting for its
// fade-out (`isVisible` already false, so a new caption slides in anew);
// held (`isVisible` true, no fade-out); disabled (ignores `addText`, in any
// state; `hide` still works). Animations carry the tags `id` + "Show",
// "FadeOut" and "Hiding", so captions never stop each other's.
//
// `ActionTextWriter` is the per-table view's hook for its step sequence:
// it plays the slide sound (and the knock on "Check") for its table, then
// shows the caption.
#include <memory>
#include <optional>
#include <string>

#include "modules/Sequence.h"
#include "platform/display.h"

namespace vantor {

class ActionText {
 public:
  // position: "top" or "bottom"; id: the position followed by the table number.
  ActionText(std::string position, std::string id);

  void init();
  // The point the caption grows from; set before the first caption.
  void setPosition(double atX, double atY);
  void addText(const std::string& word, const std::string& amount = "", bool hold = false,
               const std::string& preText = "");
  void hide();
  void disable() { isDisabled = true; }
  void enable() { isDisabled = false; }
  platform::Group* getGroup() const { return group.get(); }

  platform::Handle<platform::Group> group;
  std::string position, id;
  double x = 0, y = 0;
  double margin;
  double anchorX = 0, anchorY;
  bool isVisible = false;
  bool isDisabled = false;
  bool initialized = false;
  platform::Handle<platform::Group> txtGroup;
  platform::Handle<platform::Text> preText, bigText, text;
  platform::Handle<platform::Rect> hider;
  double hidePosition = 0;

 private:
  bool isTop() const { return position == "top"; }
  // Stops its slide, fade and hide, whichever runs.
  void cancelMoves();
  // Its tweens' completions hold this weakly: the caption may go first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The caption hook of one side of a table.
class ActionTextWriter : public Writable {
 public:
  ActionTextWriter(Sequence& seq, int tableNo, ActionText& txt) : seq(seq), tableNo(tableNo), txt(txt) {}
  // {text, amount}: the action word and the amount ("" or absent for none).
  void write(const platform::Value& value) override;

  Sequence& seq;
  int tableNo;
  ActionText& txt;
};

}  // namespace vantor
