// The popup overlay's own behaviour: what the scene below is told, the
// caller's contents in place of the text, a transparent background that
// still takes every touch, and the highlight ellipses.
#include "modules/css.h"
#include "popup_fixture.h"

namespace vantor::test {
namespace {

using PopupOverlayTest = PopupFixture;

platform::DisplayObject* named(const std::string& name) {
  auto* overlay = popupOverlay();
  return overlay ? platform::display::findByName(overlay->view(), name) : nullptr;
}

// The scene below hears "overlayBegan" when the popup opens and
// "overlayEnded" when it starts to slide out, 150 ms after the release.
TEST_F(PopupOverlayTest, TheSceneBelowIsToldWhenThePopupComesAndGoes) {
  std::vector<std::string> heard;
  auto* below = platform::runtime().scenes().current();
  for (const char* name : {"overlayBegan", "overlayEnded"})
    below->events.addEventListener(name, [&heard](platform::Event& e) {
      heard.push_back(e.name() + " " + platform::getString(e.data, "sceneName"));
    });
  pop.show(popup("Note"));
  EXPECT_EQ(heard, (std::vector<std::string>{"overlayBegan scenes.scene_popup"}));
  advance(300);
  ASSERT_TRUE(press("OK"));
  advance(149);
  EXPECT_TRUE(popupOverlay()->popupVisible);
  EXPECT_EQ(heard.size(), 1u);
  advance(1);
  EXPECT_FALSE(pop.popupVisible && popupOverlay() && popupOverlay()->popupVisible);
  EXPECT_EQ(heard.back(), "overlayEnded scenes.scene_popup");
}

// The back key presses the back button: it runs that button's function once
// and closes the popup; a popup whose buttons all have functions has none,
// and a popup already closing takes no press.
TEST_F(PopupOverlayTest, TheBackButtonIsPressedOnceAndNeverOnAClosingPopup) {
  std::vector<std::string> ran;
  auto f = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
  struct Case {
    const char* what;
    std::vector<PopupButton> buttons;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases = {
      {"Exit marked, Cancel plain", {PopupButton("Exit", f("exit"), true), PopupButton("Cancel")}, {"exit"}},
      {"Back plain, Invite", {PopupButton("Back"), PopupButton("Invite", f("invite"))}, {}},
      {"one button with a function", {PopupButton("Go", f("go"))}, {"go"}},
  };
  const ButtonEvent release{"release", nullptr};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ran.clear();
    pop.show(popup("Choose", "", c.buttons));
    advance(300);
    auto* overlay = popupOverlay();
    ASSERT_TRUE(overlay && overlay->backButtonFunction);
    overlay->backButtonFunction(ButtonEvent{"press", nullptr});
    EXPECT_TRUE(overlay->buttonsEnabled);
    overlay->backButtonFunction(release);
    overlay->backButtonFunction(release);
    advance(100);
    overlay->backButtonFunction(release);
    EXPECT_EQ(ran, c.ran);
    advance(450);
    EXPECT_FALSE(pop.popupVisible);
  }
  SetUp();
  pop.show(popup("Sure?", "", {PopupButton("Yes", f("yes")), PopupButton("No", f("no"))}));
  advance(300);
  EXPECT_FALSE(popupOverlay()->backButtonFunction);
}

// Headings beside a picture that would run past the text margin are
// squeezed to end there; a short one keeps its width.
TEST_F(PopupOverlayTest, HeadingsBesideThePictureStayInsideThePanel) {
  for (const char* title : {"A very long heading indeed", "Hi"}) {
    SCOPED_TRACE(title);
    SetUp();
    PopupOptions p = popup(title);
    p.subTitle = "with a subtitle long enough to need it";
    p.profileImage = "amy";
    pop.show(p);
    advance(300);
    auto* pic = named("popupPicture");
    ASSERT_TRUE(pic);
    for (const char* name : {"popupTitle", "popupSubTitle"}) {
      auto* t = dynamic_cast<platform::Text*>(named(name));
      ASSERT_TRUE(t);
      EXPECT_NEAR(t->contentBounds().xMin, pic->contentBounds().xMax + 8, 0.01) << name;
      EXPECT_LE(t->contentBounds().xMax, css.popup.textX + css.popup.lineLength + 0.01) << name;
    }
    auto* heading = dynamic_cast<platform::Text*>(named("popupTitle"));
    EXPECT_EQ(heading->xScale < 1, std::string(title).size() > 2);
  }
}

// Without text, the caller's group stands on the text bottom line at the
// left text margin, and the text area reaches textTopMargin above it.
TEST_F(PopupOverlayTest, CustomContentsStandWhereTheTextWould) {
  auto* contents = platform::display::newGroup();
  platform::display::newRect(contents, 0, 0, 120, 40)->name = "mine";
  contents->isVisible = false;
  PopupOptions p = popup("Stats");
  p.text.clear();
  p.customContents = contents;
  pop.show(p);
  advance(300);
  ASSERT_FALSE(named("popupText"));
  auto* mine = named("mine");
  auto* area = named("popupTextArea");
  auto* button = named("popupButton");
  ASSERT_TRUE(mine && area && button);
  EXPECT_TRUE(mine->isEffectivelyVisible());
  const auto b = mine->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, css.popup.textX);
  EXPECT_DOUBLE_EQ(b.yMax, std::floor(button->contentBounds().yMin - css.popup.textBottomMargin));
  EXPECT_DOUBLE_EQ(area->contentBounds().yMin, b.yMin - css.popup.textTopMargin - css.popup.textBgMargin - 4);
}

// A hidden background shows the scene below untinted, yet no touch reaches it.
TEST_F(PopupOverlayTest, AHiddenBackgroundStillTakesEveryTouch) {
  int reached = 0;
  auto* below = platform::runtime().scenes().current();
  auto* target = platform::display::newRect(below->view(), 0, 0, css.W, 100);
  target->addEventListener("touch", [&](platform::Event& e) {
    if (e.touch->phase == platform::TouchPhase::Began) ++reached;
    return true;
  });
  PopupOptions p = popup("Tip");
  p.hideBackground = true;
  pop.show(p);
  advance(300);
  auto* bg = named("popupBackground");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->alpha, 0);
  platform::touch::tap(10, 10);
  EXPECT_EQ(reached, 0);
  pop.hide();
  advance(600);
  platform::touch::tap(10, 10);
  EXPECT_EQ(reached, 1);
}

// Highlight ellipses stand in screen coordinates, twice the halved width
// rounded down, and go as soon as the dismissal starts.
TEST_F(PopupOverlayTest, HighlightEllipsesGoWithTheDismissal) {
  PopupOptions p = popup("Tip");
  p.circles = {{100, 120, 61, 30}};
  pop.show(p);
  advance(300);
  auto* ring = named("circle");
  ASSERT_TRUE(ring);
  const auto b = ring->contentBounds();
  EXPECT_NEAR((b.xMin + b.xMax) / 2, 100, 0.01);
  EXPECT_NEAR((b.yMin + b.yMax) / 2, 120, 0.01);
  EXPECT_NEAR(ring->width(), 60, 0.01);
  pop.hide();
  EXPECT_FALSE(named("circle"));
}

}  // namespace
}  // namespace vantor::test
