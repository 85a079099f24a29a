#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/analytics.h"
#include "platform/audio.h"
#include "platform/notifications.h"
#include "platform/edit_field.h"
#include "platform/native.h"
#include "field_box.h"
#include "platform/native_view.h"
#include "platform/platform.h"
#include "platform/service_loop.h"
#include "platform/stores.h"
#include "wav_fixture.h"

using namespace platform;

namespace {


// A fresh manual-clock runtime (320 x 480 content) with the native parts drawn.
class NativeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRuntime();
    native().reset();
  }
  void TearDown() override {
    view.reset();
    native().reset();
    native().setSuspendHandler(nullptr);
    resetRuntime();
  }
  void show() { view = std::make_unique<NativeView>(); }
  Point centreOf(const char* name) {
    DisplayObject* o = display::findByName(&runtime().stage(), name);
    EXPECT_NE(o, nullptr) << name;
    if (!o) return {};
    Bounds b = o->contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  bool shows(const char* name) { return display::findByName(&runtime().stage(), name) != nullptr; }
  std::unique_ptr<NativeView> view;
};

}  // namespace

TEST_F(NativeViewTest, AlertIsAModalBoxAnsweredByItsButtons) {
  int below = 0;
  auto* under = display::newRect(nullptr, 0, 0, 320, 480);
  under->addEventListener("touch", [&](Event& e) {
    if (e.touch->phase == TouchPhase::Began) ++below;
    return true;
  });
  show();
  std::vector<int> answers;
  native().showAlert("WARNING", "No y offsets available for this device, not offsetting", {"Later", "OK"},
                     [&](int i) { answers.push_back(i); });
  ASSERT_TRUE(shows("alert"));
  const std::string dump = display::dumpTree();
  EXPECT_NE(dump.find("WARNING"), std::string::npos);
  EXPECT_NE(dump.find("OK"), std::string::npos);

  touch::tap(5, 5);  // on the dimmer, outside the box
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(answers.empty());
  Point ok = centreOf("alertButton1");
  touch::tap(ok.x, ok.y);
  EXPECT_EQ(answers, std::vector<int>{1});
  EXPECT_FALSE(shows("alert"));
  touch::tap(5, 5);
  EXPECT_EQ(below, 1);  // nothing modal left
}

TEST_F(NativeViewTest, TypingGoesIntoTheFocusedFieldAndSecureTextStaysHidden) {
  show();
  TextFieldOptions o = box(20, 40, 280, 30);
  o.secure = true;
  auto pass = native().createTextField(o);
  auto name = native().createTextField(box(20, 80, 280, 30));
  std::vector<std::string> phases;
  pass->setListener([&](const TextInputEvent& e) { phases.push_back(inputPhaseName(e.phase)); });

  EXPECT_FALSE(view->typeText("x"));  // no field has the keyboard
  touch::inject(TouchPhase::Began, 100, 55);  // on the secure field
  touch::inject(TouchPhase::Ended, 100, 55);
  EXPECT_EQ(native().keyboardFocus(), pass->id());
  EXPECT_TRUE(shows("keyboard"));
  view->typeText("pa");
  view->typeText("\xc3\xa9s");
  view->pressKey("deleteBack");  // drops "s"
  view->pressKey("deleteBack");  // drops the two-byte letter whole
  view->typeText("ss");
  EXPECT_EQ(pass->text(), "pass");
  view->pressKey("enter");
  EXPECT_EQ(phases.back(), "submitted");

  const std::string dump = display::dumpTree();
  EXPECT_EQ(dump.find("pass"), std::string::npos);
  EXPECT_NE(dump.find("\u2022\u2022\u2022\u2022"), std::string::npos);

  touch::tap(100, 95);  // the other field takes the keyboard
  EXPECT_EQ(native().keyboardFocus(), name->id());
  EXPECT_EQ(phases.back(), "ended");
  native().setKeyboardFocus(0);
  EXPECT_FALSE(shows("keyboard"));
}

TEST_F(NativeViewTest, PartsStayAboveObjectsMadeLater) {
  show();
  native().setActivityIndicator(true);
  display::newRect(nullptr, 0, 0, 320, 480);  // a scene made after the indicator
  runtime().advance(17);
  Group& stage = runtime().stage();
  EXPECT_EQ(stage.child(stage.numChildren() - 1), view->layer());
  EXPECT_TRUE(shows("activityIndicator"));
  native().setActivityIndicator(false);
  EXPECT_FALSE(shows("activityIndicator"));
}

TEST_F(NativeViewTest, EditFieldSlidesItsGroupWhileTheKeyboardCoversIt) {
  Group* form = display::newGroup(nullptr);
  std::vector<std::string> inputs, submits;
  EditFieldOptions o;
  o.left = 20;
  o.top = 400;  // under the keyboard's top at 480 - 216 = 264
  o.width = 280;
  o.height = 30;
  o.slideGroup = form;
  o.cornerRadius = 3;
  o.onInput = [&](const TextInputEvent& e) { inputs.push_back(std::string(inputPhaseName(e.phase)) + ":" + e.text); };
  o.onSubmit = [&](const TextInputEvent& e) { submits.push_back(e.text); };
  EditField* low = newEditField(form, o);
  o.top = 50;
  o.onSubmit = nullptr;
  EditField* high = newEditField(form, o);

  // Drawn, not native: the native field shows only while editing.
  low->setText("bob");
  runtime().advance(17);
  EXPECT_FALSE(low->nativeField().isVisible());
  EXPECT_NE(display::dumpTree().find("bob"), std::string::npos);

  Bounds b = low->contentBounds();
  touch::tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  EXPECT_TRUE(low->isEditing());
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, -(400 + 30 + 8 - 264));  // bottom 8 units above the keyboard
  EXPECT_TRUE(low->nativeField().isVisible());
  EXPECT_DOUBLE_EQ(low->nativeField().options().y, 400 + form->y);  // the native field follows

  native().enterText(low->nativeField().id(), "bobby");
  native().submitField(low->nativeField().id());
  EXPECT_EQ(submits, std::vector<std::string>{"bobby"});
  EXPECT_EQ(inputs.front(), "began:bob");
  EXPECT_EQ(inputs.back(), "submitted:bobby");

  // The keyboard moves to the upper field, which needs no slide; sliding
  // back then returns the group to its place.
  high->setEditMode(true);
  low->slideBackKeyboard();
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, 0);

  // Back to the low field, then sliding back from the high one keeps the low one in view.
  low->setEditMode(true);
  high->slideBackKeyboard();
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, -174);
  low->setEditMode(false);
  low->slideBackKeyboard();
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, 0);
  EXPECT_FALSE(native().isKeyboardShown());
  // The keyboard dropped from a slid-up form: the form goes back with it.
  low->setEditMode(true);
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, -174);
  native().setKeyboardFocus(0);
  runtime().advance(300);
  EXPECT_DOUBLE_EQ(form->y, 0);

  const int id = low->nativeField().id();
  low->removeSelf();
  runtime().advance(17);
  EXPECT_EQ(native().textField(id), nullptr);  // the native field goes with its object
}

TEST_F(NativeViewTest, NativeEditFieldStaysShownAndSecureTextIsNeverDrawn) {
  EditFieldOptions o;
  o.native = true;
  o.secure = true;
  o.left = 10;
  o.top = 10;
  o.width = 200;
  o.height = 30;
  EditField* f = newEditField(nullptr, o);
  f->setText("hunter2");
  runtime().advance(17);
  EXPECT_TRUE(f->nativeField().isVisible());
  EXPECT_EQ(display::dumpTree().find("hunter2"), std::string::npos);
  EXPECT_EQ(f->text(), "hunter2");
}

TEST_F(NativeViewTest, LoopCarriesSuspendRequestsTimesAndStandInAnswers) {
  connectServicesToLoop();
  std::vector<std::string> events;
  addEventListener("system", [&](Event& e) { events.push_back(getString(e.data, "type")); });
  native().requestSuspend();
  EXPECT_TRUE(events.empty());  // not inside the caller's callback
  runtime().advance(17);
  EXPECT_EQ(events, std::vector<std::string>{"applicationSuspend"});

  auto store = std::make_shared<FakeStore>();
  setPlatformStore(store);
  int transactions = 0;
  store->init([&](const Value&) { ++transactions; });
  store->purchase("app.chips.1000");
  EXPECT_EQ(transactions, 0);
  runtime().advance(17);
  EXPECT_EQ(transactions, 1);
  setPlatformStore(nullptr);

  // Headless sounds and reminders run on the loop's clock.
  const auto res = std::filesystem::temp_directory_path() / ("vantor-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(res / "sounds");
  writeTestWav(res / "sounds" / "knock.wav", 200);
  const std::string oldRes = files().root(Folder::Resource);
  files().setRoot(Folder::Resource, res.string());
  SoundId knock = audio().loadSound("sounds/knock.wav");
  files().setRoot(Folder::Resource, oldRes);
  std::filesystem::remove_all(res);
  ASSERT_NE(knock, 0);
  audio().play(knock, {"poker", "check", 29, 1, 1});
  runtime().advance(199);
  EXPECT_TRUE(audio().isChannelActive(29));
  runtime().advance(2);
  EXPECT_FALSE(audio().isChannelActive(29));
  localNotifications().schedule(2, "reminder");
  EXPECT_DOUBLE_EQ(localNotifications().scheduled()[0].dueAt, unixTime() + 2);

  analytics().reset();
  audio().reset();
  localNotifications().reset();
}

// The window's keyboard: SDL text input and edit keys reach the focused field
// with the next frame's input.
TEST_F(NativeViewTest, SdlKeyboardEventsTypeIntoTheFocusedField) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  show();
  view->listenToSdlKeyboard();
  auto field = native().createTextField(box(20, 40, 280, 30));
  bool submitted = false;
  field->setListener([&](const TextInputEvent& e) { submitted = submitted || e.phase == InputPhase::Submitted; });
  auto text = [](const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    SDL_PushEvent(&e);
  };
  auto key = [](SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  };
  text("ignored");  // no field has the keyboard
  native().setKeyboardFocus(field->id());
  text("ab");
  key(SDLK_BACKSPACE);
  text("c");
  EXPECT_EQ(field->text(), "");  // not before the frame's input
  runtime().advance(17);
  EXPECT_EQ(field->text(), "ac");
  key(SDLK_RETURN);
  runtime().advance(17);
  EXPECT_TRUE(submitted);
  view.reset();  // stops listening
  text("late");
  runtime().advance(17);
  EXPECT_EQ(field->text(), "ac");
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The focused field shows its caret where the caret is, the selection
// behind the selected letters and the input method's text at the caret.
TEST_F(NativeViewTest, CaretSelectionAndCompositionAreDrawnWhereTheyAre) {
  show();
  auto f = native().createTextField(box(20, 40, 280, 30));
  native().setKeyboardFocus(f->id());
  native().insertText("WWWW");
  auto x = [](const char* name) {
    DisplayObject* o = display::findByName(&runtime().stage(), name);
    return o ? o->contentBounds().xMin : -1.0;
  };
  const double atEnd = x("textFieldCaret");
  EXPECT_GT(atEnd, 30);
  native().setCaret(2);
  const double atMiddle = x("textFieldCaret");
  EXPECT_LT(atMiddle, atEnd);
  EXPECT_GT(atMiddle, 26);
  EXPECT_FALSE(shows("textFieldSelection"));
  native().setCaret(4, true);
  ASSERT_TRUE(shows("textFieldSelection"));
  EXPECT_NEAR(x("textFieldSelection"), atMiddle, 1);
  native().setCaret(2);
  native().setComposition("WW");
  EXPECT_TRUE(shows("textFieldComposition"));
  EXPECT_NEAR(x("textFieldCaret"), atEnd, 1);  // after the two letters being composed
  native().setKeyboardFocus(0);
  EXPECT_FALSE(shows("textFieldCaret"));
}
