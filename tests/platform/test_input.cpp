// Touch hand-off and cancel; keys while a text field has the keyboard, and
// the field's caret, selection, copy and paste.
#include <SDL.h>

#include "field_box.h"
#include "platform_fixture.h"

using namespace platform;
using Log = std::vector<std::string>;

namespace {
// A control that keeps the touch it is pressed with and logs its phases.
Rect* pressable(const char* name, double x, Log& log) {
  Rect* r = display::newRect(nullptr, x, 0, 50, 50);
  r->name = name;
  std::string n = name;
  r->addEventListener("touch", [&log, n](Event& e) {
    log.push_back(n + " " + phaseName(e.touch->phase));
    if (e.touch->phase == TouchPhase::Began) touch::setFocus(e.target, e.touch->id);
    return true;
  });
  return r;
}
}  // namespace

TEST_F(PlatformTest, TouchEventsAreTyped) {
  Rect* r = display::newRect(nullptr, 0, 0, 100, 100);
  std::vector<TouchEvent> got;
  r->addEventListener("touch", [&](Event& e) {
    got.push_back(*e.touch);
    return true;
  });
  touch::inject(TouchPhase::Began, 10, 20, 3);
  rt().advance(50);
  touch::inject(TouchPhase::Moved, 30, 25, 3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].phase, TouchPhase::Moved);
  EXPECT_EQ(got[1].x, 30);
  EXPECT_EQ(got[1].y, 25);
  EXPECT_EQ(got[1].xStart, 10);
  EXPECT_EQ(got[1].yStart, 20);
  EXPECT_EQ(got[1].id, 3);
  EXPECT_EQ(got[1].time, 50);
}

TEST_F(PlatformTest, TakingTheFocusOfALiveTouchCancelsItForTheFormerOwner) {
  Log log;
  Rect* a = pressable("a", 0, log);
  Rect* b = pressable("b", 100, log);
  touch::inject(TouchPhase::Began, 10, 10);
  touch::setFocus(b, 0);
  touch::inject(TouchPhase::Moved, 20, 10);
  touch::inject(TouchPhase::Ended, 20, 10);
  EXPECT_EQ(log, (Log{"a began", "a cancelled", "b moved", "b ended"}));
  // Handing the focus to the owner itself, or releasing it, cancels nothing.
  log.clear();
  touch::inject(TouchPhase::Began, 10, 10);
  touch::setFocus(a, 0);
  touch::setFocus(nullptr, 0);
  touch::inject(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(log, (Log{"a began", "a ended"}));
}

TEST_F(PlatformTest, AWatcherTakesATouchFromTheControlBelowIt) {
  Log log;
  Group* list = display::newGroup(nullptr);
  Rect* button = pressable("button", 0, log);
  list->insert(button);
  list->addEventListener("interceptTouch", [&](Event& e) {
    log.push_back(std::string("watch ") + phaseName(e.touch->phase));
    return e.touch->phase == TouchPhase::Moved && std::abs(e.touch->y - e.touch->yStart) > 5;
  });
  list->addEventListener("touch", [&](Event& e) {
    log.push_back(std::string("list ") + phaseName(e.touch->phase));
    return true;
  });
  touch::inject(TouchPhase::Began, 10, 10);
  touch::inject(TouchPhase::Moved, 10, 13);
  touch::inject(TouchPhase::Moved, 10, 20);
  touch::inject(TouchPhase::Moved, 10, 30);
  touch::inject(TouchPhase::Ended, 10, 30);
  EXPECT_EQ(log, (Log{"watch began", "button began", "watch moved", "button moved", "watch moved", "button cancelled",
                      "list moved", "list moved", "list ended"}));
  EXPECT_EQ(touch::focus(0), nullptr);
}

TEST_F(PlatformTest, AppWideWatchersSeeEveryPhaseFirstAndTheTouchGoesOn) {
  Log log;
  pressable("a", 0, log);
  addEventListener("interceptTouch", [&](Event& e) {
    log.push_back(std::string("app watch ") + phaseName(e.touch->phase));
    return false;
  });
  addEventListener("touch", [&](Event& e) { log.push_back(std::string("app ") + phaseName(e.touch->phase)); });
  touch::inject(TouchPhase::Began, 10, 10);
  touch::inject(TouchPhase::Moved, 12, 10);
  touch::inject(TouchPhase::Ended, 12, 10);
  // Beside the control: nothing takes it, the app-wide touch listener gets it last.
  touch::tap(200, 200);
  touch::inject(TouchPhase::Began, 10, 10);
  touch::cancel(0);
  EXPECT_EQ(log, (Log{"app watch began", "a began", "app watch moved", "a moved", "app watch ended", "a ended",
                      "app watch began", "app began", "app watch ended", "app ended", "app watch began", "a began",
                      "app watch cancelled", "a cancelled"}));
}

// The window losing the mouse (or a test) ends a touch early.
TEST_F(PlatformTest, ACancelledTouchEndsForItsOwnerAndDropsItsRest) {
  Log log;
  pressable("a", 0, log);
  addEventListener("touch", [&](Event& e) { log.push_back(std::string("app ") + phaseName(e.touch->phase)); });
  EXPECT_FALSE(touch::cancel(0));  // nothing live
  touch::inject(TouchPhase::Began, 10, 10);
  touch::inject(TouchPhase::Moved, 12, 10);
  EXPECT_TRUE(touch::cancel(0));
  EXPECT_FALSE(touch::isActive(0));
  touch::inject(TouchPhase::Moved, 14, 10);
  touch::inject(TouchPhase::Ended, 14, 10);
  EXPECT_EQ(log, (Log{"a began", "a moved", "a cancelled"}));
  // The next touch is a fresh one.
  log.clear();
  touch::tap(10, 10);
  EXPECT_EQ(log, (Log{"a began", "a ended"}));
}

class FieldKeysTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    native().reset();
    field = native().createTextField(box(0, 0, 200, 30));
    field->setListener([this](const TextInputEvent& e) {
      if (e.phase == InputPhase::Submitted) ++submits;
    });
    backKeys = 0;
    addEventListener("key", [this](Event&) {
      ++backKeys;
      return true;
    });
  }
  void TearDown() override {
    keys::setModifiers({});
    native().reset();
    PlatformTest::TearDown();
  }
  void press(const std::string& key, bool shift = false, bool ctrl = false) {
    keys::setModifiers({shift, ctrl});
    keys::inject(key, "down");
    keys::inject(key, "up");
    keys::setModifiers({});
  }
  TextFieldRef field;
  int submits = 0, backKeys = 0;
};

TEST_F(FieldKeysTest, KeysGoToTheFocusedFieldAloneAndTheBackKeyDropsTheKeyboard) {
  press("back");
  EXPECT_EQ(backKeys, 2);  // down and up reach the app while no field has the keyboard
  native().setKeyboardFocus(field->id());
  native().insertText("hello");
  press("a");
  press("return");
  EXPECT_EQ(backKeys, 2);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(field->text(), "hello");
  press("back");
  EXPECT_EQ(backKeys, 2);
  EXPECT_FALSE(native().isKeyboardShown());  // the back key closed the keyboard
  press("back");
  EXPECT_EQ(backKeys, 4);
}

TEST_F(FieldKeysTest, CaretSelectionCopyAndPaste) {
  native().setKeyboardFocus(field->id());
  native().insertText("h\xc3\xa9llo");  // a two-byte letter
  EXPECT_EQ(field->caret(), 6u);
  press("left");
  press("left");
  press("left");
  press("left");
  EXPECT_EQ(field->caret(), 1u);  // over the two-byte letter whole
  press("right", true);
  EXPECT_EQ(field->selectionStart(), 1u);
  EXPECT_EQ(field->selectionEnd(), 3u);
  press("c", false, true);
  EXPECT_EQ(native().clipboardText(), "\xc3\xa9");
  native().insertText("a");  // replaces the selection
  EXPECT_EQ(field->text(), "hallo");
  press("home");
  press("v", false, true);
  EXPECT_EQ(field->text(), "\xc3\xa9hallo");
  press("end", true);
  press("x", false, true);
  EXPECT_EQ(field->text(), "\xc3\xa9");
  EXPECT_EQ(native().clipboardText(), "hallo");
  press("backspace");
  EXPECT_EQ(field->text(), "");
  // Pasted line breaks become spaces: a field is one line.
  native().setClipboardText("two\nlines");
  press("v", false, true);
  EXPECT_EQ(field->text(), "two lines");
  press("a", false, true);
  press("delete");
  EXPECT_EQ(field->text(), "");
  // A secure field's text never reaches the clipboard.
  auto secret = native().createTextField([] {
    TextFieldOptions o = box(0, 40, 200, 30);
    o.secure = true;
    return o;
  }());
  native().setKeyboardFocus(secret->id());
  native().insertText("pw");
  press("a", false, true);
  press("c", false, true);
  EXPECT_EQ(native().clipboardText(), "two\nlines");
}

TEST_F(FieldKeysTest, TheInputMethodsCompositionShowsUntilItIsEntered) {
  native().setKeyboardFocus(field->id());
  native().insertText("ab");
  press("left");
  native().setComposition("\xe3\x81\x8b");
  EXPECT_EQ(field->composition(), "\xe3\x81\x8b");
  EXPECT_EQ(field->text(), "ab");
  native().insertText("\xe6\xbc\xa2");
  EXPECT_EQ(field->composition(), "");
  EXPECT_EQ(field->text(), "a\xe6\xbc\xa2" "b");
}

// The simulator's window losing the mouse ends the touch in progress.
TEST_F(PlatformTest, TheWindowLosingTheMouseCancelsTheLiveTouch) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  touch::followWindow(true);
  Log log;
  pressable("a", 0, log);
  touch::inject(TouchPhase::Began, 10, 10);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  SDL_PushEvent(&e);
  EXPECT_EQ(log, (Log{"a began"}));  // with the next frame's input
  rt().advanceFrames(1);
  EXPECT_EQ(log, (Log{"a began", "a cancelled"}));
  touch::inject(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(log.size(), 2u);
  touch::followWindow(false);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A touch that begins again under the id of one that never ended ends that one first.
TEST_F(PlatformTest, ANewBeganUnderALiveIdCancelsTheOldTouch) {
  Log log;
  pressable("a", 0, log);
  pressable("b", 100, log);
  touch::inject(TouchPhase::Began, 10, 10);
  touch::inject(TouchPhase::Began, 110, 10);
  touch::inject(TouchPhase::Ended, 110, 10);
  EXPECT_EQ(log, (Log{"a began", "a cancelled", "b began", "b ended"}));
}

// A drag a list took over is no tap, even when it ends where it began.
TEST_F(PlatformTest, ATouchTakenOverIsNoTap) {
  Log log;
  Group* list = display::newGroup(nullptr);
  Rect* button = pressable("button", 0, log);
  list->insert(button);
  int taps = 0;
  button->addEventListener("tap", [&] {
    ++taps;
    return true;
  });
  list->addEventListener("interceptTouch", [](Event& e) {
    return e.touch->phase == TouchPhase::Moved && std::abs(e.touch->y - e.touch->yStart) > 5;
  });
  list->addEventListener("touch", [] { return true; });
  touch::inject(TouchPhase::Began, 10, 10);
  touch::inject(TouchPhase::Moved, 10, 30);
  touch::inject(TouchPhase::Moved, 10, 12);
  touch::inject(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(taps, 0);
  touch::tap(10, 10);
  EXPECT_EQ(taps, 1);
}
