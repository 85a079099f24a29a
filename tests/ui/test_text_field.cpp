// Text fields in forms: the submit chain within a scene's form, forms of
// different scenes and of an overlay kept apart, the keyboard dropped by a
// touch outside the form (which still reaches what it touched), and what a
// field shows and keeps.
#include <filesystem>
#include <map>

#include "modules/FontOffset.h"
#include "modules/TextField.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "lists_fixture.h"
#include "support/screenshots.h"

using namespace platform;
using vantor::uitest::near;

using vantor::TextFieldRecord;
using Field = std::shared_ptr<TextFieldRecord>;
namespace fs = std::filesystem;

class TextFieldTest : public vantor::uitest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    console().reset();
    console().setCapturing(true);
  }
  void TearDown() override {
    console().reset();
    ListsTest::TearDown();
  }
  SceneManager& sm() { return rt().scenes(); }

  // A scene whose create makes fields on its view, one for each entry of
  // `ys`; the last submits to the log under the scene's short name unless
  // `lastSubmits` is false.
  void addFormScene(const std::string& name, std::vector<double> ys, bool lastSubmits = true) {
    sm().registerScene(name, [this, name, ys, lastSubmits] {
      auto s = std::make_unique<FunctionScene>();
      s->onCreate = [this, name, ys, lastSubmits](Scene& sc, SceneEvent&) {
        for (size_t i = 0; i < ys.size(); ++i) {
          vantor::TextFieldOptions o;
          o.y = ys[i];
          o.secret = i == 1;
          if (lastSubmits && i + 1 == ys.size())
            o.submit = [this, name](const Value& e) { log.push_back(name + " " + getString(e, "phase")); };
          fields[name].push_back(vantor::TextField.create(sc.view(), o));
        }
      };
      return s;
    });
  }
  int id(const Field& f) { return f->field->nativeField().id(); }
  int focus() { return native().keyboardFocus(); }
  void submit(const Field& f) { native().submitField(id(f)); }

  std::map<std::string, std::vector<Field>> fields;
  std::vector<std::string> log;
};

TEST_F(TextFieldTest, SubmittingWalksTheFormInOrderAndTheLastFieldSubmitsItsOwnSceneOnly) {
  addFormScene("scenes.scene_signUp", {100, 170, 240});
  addFormScene("scenes.scene_logIn", {100, 170});
  sm().gotoScene("scenes.scene_signUp");
  auto& up = fields["scenes.scene_signUp"];
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[2]->position, 3);
  // The body's defaults.
  EXPECT_EQ(up[0]->x, vantor::css.body.minX);
  EXPECT_EQ(up[0]->width, vantor::css.body.width);
  EXPECT_EQ(up[0]->height, vantor::css.body.inputHeight);

  up[0]->field->setEditMode(true);
  submit(up[0]);
  EXPECT_EQ(focus(), id(up[1]));
  submit(up[1]);
  EXPECT_EQ(focus(), id(up[2]));
  EXPECT_TRUE(log.empty());
  submit(up[2]);
  EXPECT_EQ(focus(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"scenes.scene_signUp release"});

  // A second scene's form made later; back on the first, its last field
  // still submits the first scene and the keyboard never goes across.
  sm().gotoScene("scenes.scene_logIn");
  sm().gotoScene("scenes.scene_signUp");
  log.clear();
  up[1]->field->setEditMode(true);
  submit(up[1]);
  EXPECT_EQ(focus(), id(up[2]));
  submit(up[2]);
  EXPECT_EQ(focus(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"scenes.scene_signUp release"});
  EXPECT_EQ(fields["scenes.scene_logIn"][0]->position, 4);

  // A last field without a submit only drops the keyboard.
  addFormScene("scenes.scene_search", {100}, false);
  sm().gotoScene("scenes.scene_search");
  log.clear();
  auto& search = fields["scenes.scene_search"];
  search[0]->field->setEditMode(true);
  submit(search[0]);
  EXPECT_EQ(focus(), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(TextFieldTest, ATouchOutsideTheFormsFieldsDropsTheKeyboardAndStillReachesWhatItTouched) {
  // The second field's bottom (356) lies 100 - 8 below the keyboard's top
  // (480 - 216): the keyboard slides the form up by 100. A button below.
  addFormScene("scenes.scene_logIn", {150, 320});
  sm().gotoScene("scenes.scene_logIn");
  auto& f = fields["scenes.scene_logIn"];
  Group* form = sm().current()->view();
  int buttonTouches = 0;
  Rect* button = display::newRect(nullptr, 24, 420, 272, 42);
  button->addEventListener("touch", [&](Event& e) {
    if (e.touch->phase == TouchPhase::Began) ++buttonTouches;
    return true;
  });
  struct Case {
    const char* what;
    double y;
    bool keeps;
  } cases[] = {
      {"at 50, tested as 150: the first field's top edge", 50, true},
      {"at 220, tested as 320: the second field where it stands now", 220, true},
      {"at 40, tested as 140: above the first field", 40, false},
      {"at 330: where the second field stood before the slide", 330, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f[1]->field->setEditMode(true);
    rt().advance(300);
    ASSERT_EQ(form->y, -100);
    touch::tap(150, c.y);
    EXPECT_EQ(focus() != 0, c.keeps);
  }
  // The button below: keyboard dropped, and the button got the touch.
  f[1]->field->setEditMode(true);
  rt().advance(300);
  touch::tap(150, 440);
  EXPECT_EQ(focus(), 0);
  EXPECT_EQ(buttonTouches, 1);
  rt().advance(300);
  EXPECT_EQ(form->y, 0) << "the form is back in place";

  // Hidden: the keyboard drops and touches are no longer watched.
  f[0]->field->setEditMode(true);
  addFormScene("scenes.scene_other", {});
  sm().gotoScene("scenes.scene_other");
  EXPECT_EQ(focus(), 0);
  EXPECT_FALSE(vantor::TextField.isWatchingTouches());
}

TEST_F(TextFieldTest, AnOverlaysFieldsFormTheirOwnFormAndOverlayChangesDropTheKeyboard) {
  addFormScene("scenes.scene_main", {100});
  addFormScene("scenes.scene_chat", {60});
  sm().gotoScene("scenes.scene_main");
  Scene* lobby = sm().current();
  // The lobby notes the overlay, as it does on "overlayBegan".
  lobby->events.addEventListener("overlayBegan", [lobby](Event& e) { lobby->props["hasOverlay"] = e.data["sceneName"]; });
  lobby->events.addEventListener("overlayEnded", [lobby] { lobby->props["hasOverlay"] = false; });
  auto& main = fields["scenes.scene_main"];
  main[0]->field->setEditMode(true);
  lobby->dispatchEvent({{"name", "overlayBegan"}, {"sceneName", "scenes.scene_chat"}});
  EXPECT_EQ(focus(), 0) << "an overlay opening drops the keyboard";
  EXPECT_EQ(vantor::TextField.formKey(), "scenes.scene_chat");
  sm().showOverlay("scenes.scene_chat");
  auto& chat = fields["scenes.scene_chat"];
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(vantor::TextField.formGroup("scenes.scene_chat"), sm().overlay()->view());
  EXPECT_EQ(vantor::TextField.formGroup("scenes.scene_main"), lobby->view());
  // The chat line is its form's last field: it submits the chat, never the lobby's.
  chat[0]->field->setEditMode(true);
  submit(chat[0]);
  EXPECT_EQ(log, std::vector<std::string>{"scenes.scene_chat release"});
  // A touch on the lobby's field now lies outside the current form.
  chat[0]->field->setEditMode(true);
  touch::tap(150, 110);
  EXPECT_NE(focus(), id(chat[0]));
  // Closing: the keyboard drops again.
  chat[0]->field->setEditMode(true);
  lobby->dispatchEvent({{"name", "overlayEnded"}, {"sceneName", "scenes.scene_chat"}});
  EXPECT_EQ(focus(), 0);
  EXPECT_EQ(vantor::TextField.formKey(), "scenes.scene_main");
}

TEST_F(TextFieldTest, AFieldKeepsWhatIsTypedShowsBulletsWhenSecretAndNeverPrintsIt) {
  addFormScene("scenes.scene_logIn", {100, 170});
  sm().gotoScene("scenes.scene_logIn");
  auto& f = fields["scenes.scene_logIn"];
  native().enterText(id(f[0]), "bob");
  native().enterText(id(f[1]), "hunter2");
  EXPECT_EQ(f[0]->text, "bob");
  EXPECT_EQ(f[1]->text, "hunter2");
  native().setKeyboardFocus(0);
  const std::string tree = display::dumpTree();
  EXPECT_NE(tree.find("bob"), std::string::npos);
  EXPECT_EQ(tree.find("hunter2"), std::string::npos);
  EXPECT_NE(tree.find("\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), std::string::npos) << "one bullet a letter";
  // Touches on the fields and the submit leave no trace of the texts.
  touch::tap(150, 110);
  submit(f[0]);
  submit(f[1]);
  for (const auto& line : console().captured()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(line.find("bob"), std::string::npos) << line;
  }
  // setText with nothing empties both the field and the record.
  f[0]->setText("");
  EXPECT_EQ(f[0]->text, "");
  EXPECT_EQ(f[0]->field->text(), "");
  f[1]->setText("x");
  EXPECT_EQ(f[1]->field->text(), "x");
}

// A log-in form as a screen shows it, at both screen heights: labels over
// white fields, the typed name, the password as bullets, the second field
// tinted by its mask colour. Saved for a look under the build's "screenshots".
TEST_F(TextFieldTest, AFormDrawsItsFieldsUnderTheirLabels) {
  const platform::Color mint = vantor::rgb255(214, 240, 237);
  for (int pixelHeight : {960, 1136}) {
    SCOPED_TRACE(pixelHeight);
    screen(640, pixelHeight);
    console().setCapturing(true);
    sm().registerScene("scenes.scene_logIn", [] { return std::make_unique<FunctionScene>(); });
    sm().gotoScene("scenes.scene_logIn");
    Group* view = sm().current()->view();
    using vantor::css;
    Rect* bg = display::newRect(view, css.originX, css.originY, css.maxVisibleX - css.originX,
                                css.maxVisibleY - css.originY);
    bg->setFillColor(css.body.altBgColor);
    double y = css.body.minY;
    std::vector<Field> made;
    for (const char* label : {"USER NAME", "PASSWORD"}) {
      Text* t = display::newText(view, label, 0, 0, css.body.labelFont, css.body.labelFontSize);
      t->setFillColor(css.body.labelFontColor);
      vantor::setPosition(*t, css.body.minX, y);
      vantor::TextFieldOptions o;
      o.y = vantor::actualY(*t) + vantor::actualHeight(*t) + css.body.labelBottomMargin;
      o.secret = made.size() == 1;
      if (o.secret) o.maskColor = mint;
      made.push_back(vantor::TextField.create(view, o));
      y = o.y + css.body.inputHeight + css.body.inputBottomMargin;
    }
    made[0]->setText("bob");
    made[1]->setText("hunter2");
    rt().advance(17);
    Renderer& rd = draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(rd, "form_320x" + std::to_string(pixelHeight / 2)));

    auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    const Field& name = made[0];
    const Field& pass = made[1];
    // Field insides: white, and the mask colour; right of the text, clear.
    EXPECT_TRUE(near(px(name->x + name->width - 10, name->y + name->height / 2), {255, 255, 255}));
    EXPECT_TRUE(near(px(pass->x + pass->width - 10, pass->y + pass->height / 2), {214, 240, 237}));
    // The texts: dark ink in the field's left part, on one band across it.
    auto inkIn = [&](const Field& f) {
      int dark = 0;
      for (double x = f->x + 4; x < f->x + 80; x += 0.5)
        for (double yy = f->y + 4; yy < f->y + f->height - 4; yy += 0.5)
          if (vantor::uitest::level(px(x, yy)) < 100) ++dark;
      return dark;
    };
    EXPECT_GT(inkIn(name), 20);
    EXPECT_GT(inkIn(pass), 20) << "bullets";
    // Labels above their fields in the label colour, not overlapping them.
    Text* passLabel = dynamic_cast<Text*>(view->child(3));
    ASSERT_NE(passLabel, nullptr);
    EXPECT_LT(vantor::actualY(*passLabel) + vantor::actualHeight(*passLabel), pass->y);
    EXPECT_GT(vantor::actualY(*passLabel), name->y + name->height);
    bool labelInk = false;
    for (double x = css.body.minX; x < css.body.minX + 60 && !labelInk; x += 0.5)
      labelInk = near(px(x, vantor::actualY(*passLabel) + vantor::actualHeight(*passLabel) / 2), {122, 211, 204}, 30);
    EXPECT_TRUE(labelInk);
    EXPECT_EQ(display::dumpTree().find("hunter2"), std::string::npos);
  }
}
