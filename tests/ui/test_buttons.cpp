// The standard button: looks, sounds, reports and scene changes of a press
// and a release, the release slack, disabled buttons, toggle groups, labels
// and tags, and one screenshot of a button in its states.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/FontOffset.h"
#include "modules/MenuButtons.h"
#include "modules/css.h"
#include "platform/render.h"
#include "platform/touch.h"
#include "kit_fixture.h"
#include "support/screenshots.h"

namespace vantor::test {
namespace {

using platform::TouchPhase;
namespace touch = platform::touch;

// Each test builds a button from options(), drives it with injected touches, and compares what it
// reported in `events` with the sounds, scene changes and analytics that the base fixture
// collects.
struct ButtonTest : UiFixture {
  std::vector<std::string> events;  // "press:<id>", "release:<id>"

  // Gives a bar from x 24 to 296 and y 200 to 242, so its middle is (160, 221). Tests change
  // single fields before create(). No id is set, so the label serves as the id and a press on the
  // default button reads "press:Play".
  buttonOptions options(const std::string& label = "Play") {
    buttonOptions o;
    o.label = label;
    o.x = 24;
    o.y = 200;
    o.width = 272;
    o.height = 42;
    o.onEvent = [this](const ButtonEvent& e) {
      // Reads the id as a string. The test that gives a button the number 7 as its id therefore
      // never presses it.
      events.push_back(e.phase + ":" + e.target->props["id"].get<std::string>());
    };
    return o;
  }
  // The button's middle, where a finger presses it.
  static platform::Point middle(const MenuButton& b) { return {b.x + b.width / 2, b.y + b.height / 2}; }
  // Sends just the began phase, so the button stays held until a release follows. Tests use this
  // gap to look at the pressed state.
  static void press(const MenuButton& b) { touch::inject(TouchPhase::Began, middle(b).x, middle(b).y); }
  // Takes a point and not a button, so that a test can let go beside the bar.
  static void release(double x, double y) { touch::inject(TouchPhase::Ended, x, y); }
  static void tap(const MenuButton& b) {
    press(b);
    release(middle(b).x, middle(b).y);
  }

  // Background and label must both have changed. A button with only one of the two in its pressed
  // colour counts neither as pressed nor as normal.
  static bool looksPressed(const MenuButton& b) {
    const auto& style = css.body.button;
    return b.background()->fill.color == style.overColor && b.label()->fill.color == style.labelColorOver;
  }
  static bool looksNormal(const MenuButton& b) {
    const auto& style = css.body.button;
    return b.background()->fill.color == style.color && b.label()->fill.color == style.labelColor;
  }
};

TEST_F(ButtonTest, PressShowsThePressedLookAndAReleaseOnTheButtonReportsAndGoesToItsScene) {
  auto o = options();
  // The two alphas differ so that the checks can tell the held state (0.6) from the one after the
  // release (0.9).
  o.bgTouchAlpha = 0.6;
  o.bgAlpha = 0.9;
  o.gotoScene = "scenes.scene_shop";
  o.analyticsCategory = "Lobby";
  o.analyticsAction = "Shop button";
  o.analyticsLabel = "Tapped";
  auto b = MenuButtons.create(o);

  press(*b);
  EXPECT_TRUE(looksPressed(*b));
  EXPECT_DOUBLE_EQ(b->background()->alpha, 0.6);
  // The whole list is compared, so a sound played twice for one press would fail as well.
  EXPECT_EQ(menuSounds(), (std::vector<std::string>{"menu/buttonPress"}));
  EXPECT_EQ(events, (std::vector<std::string>{"press:Play"}));
  // The scene change has to wait for the release; a press alone must not leave the screen.
  EXPECT_TRUE(scenes.empty());

  release(middle(*b).x, middle(*b).y);
  EXPECT_TRUE(looksNormal(*b));
  EXPECT_DOUBLE_EQ(b->background()->alpha, 0.9);
  EXPECT_EQ(menuSounds(), (std::vector<std::string>{"menu/buttonPress", "menu/buttonRelease"}));
  EXPECT_EQ(events, (std::vector<std::string>{"press:Play", "release:Play"}));
  EXPECT_EQ(analyticsEvents(), (std::vector<std::string>{"Lobby/Shop button/Tapped"}));
  // An assertion that stops the test, because the next lines index scenes[0].
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].name, "scenes.scene_shop");
  EXPECT_EQ(scenes[0].options, css.sceneOptions);  // the forward options themselves
  EXPECT_FALSE(touch::focus());                    // the focus went back
}

TEST_F(ButtonTest, AReleaseCountsWithin80AboveAndBelowButNeverBesideTheButton) {
  struct Case {
    const char* where;
    double x, y;  // relative to the bar's top-left corner (272 x 42)
    bool counts;
  } cases[] = {
      {"70 above the top edge", 100, -70, true},
      {"90 above the top edge", 100, -90, false},
      {"75 below the bottom edge", 100, 42 + 75, true},
      {"90 below the bottom edge", 100, 42 + 90, false},
      {"on the left edge", 0, 20, true},
      {"1 beyond the left edge", -1, 20, false},
      {"1 beyond the right edge, 70 above", 273, -70, false},
  };
  auto b = MenuButtons.create(options());
  // One button serves all cases, so the logs are emptied before each press, and every release has
  // to leave the button ready for the next one, even a release that does not count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    events.clear();
    sounds.played.clear();
    press(*b);
    // With the bar at (24, 200) the first case lets go at (124, 130), 70 above the top edge and
    // within the slack. The last one lets go at (297, 130): the height would do, but x is past the
    // right edge at 296.
    release(b->x + c.x, b->y + c.y);
    // The press is reported in every case, so one entry means that the release was dropped and two
    // mean that it counted.
    EXPECT_EQ(events.size(), c.counts ? 2u : 1u);
    EXPECT_EQ(menuSounds().size(), c.counts ? 2u : 1u);
    EXPECT_TRUE(looksNormal(*b));  // inside or not
  }
}

TEST_F(ButtonTest, TheHandlerPassesTheTouchOnToWhatLiesUnderTheButton) {
  std::vector<std::string> under;
  // Made before the button and as large as the screen, so it lies under the whole bar.
  auto* backdrop = platform::display::newRect(nullptr, 0, 0, 320, 480);
  backdrop->addEventListener("touch", [&](platform::Event& e) {
    under.push_back(platform::phaseName(e.touch->phase));
    return true;
  });
  auto b = MenuButtons.create(options());
  press(*b);
  // The same began arrives at both: the backdrop logs it and the button still takes on its pressed
  // look.
  EXPECT_EQ(under, (std::vector<std::string>{"began"}));
  EXPECT_TRUE(looksPressed(*b));
}

TEST_F(ButtonTest, AMoveWithoutABeganTakesTheFocusAndTheReleaseCounts) {
  auto b = MenuButtons.create(options());
  touch::inject(TouchPhase::Began, 160, 20);  // nothing there
  // The began at y 20 was above the bar, so this move to (160, 221) is the first the button hears
  // of the touch.
  touch::inject(TouchPhase::Moved, middle(*b).x, middle(*b).y);
  EXPECT_EQ(touch::focus(), b->group());
  EXPECT_TRUE(looksPressed(*b));
  EXPECT_TRUE(events.empty());  // a move reports no press
  release(middle(*b).x, middle(*b).y);
  EXPECT_EQ(events, (std::vector<std::string>{"release:Play"}));
  EXPECT_TRUE(platform::console().capturedContains("without a began"));
}

TEST_F(ButtonTest, ADisabledButtonShowsNothingPlaysNothingAndCallsItsDisabledTapFunction) {
  std::vector<std::string> taps;
  auto o = options();
  o.gotoScene = "scenes.scene_shop";
  o.analyticsCategory = "Lobby";
  o.disabled = true;
  // The function keeps a reference to `taps`, which therefore has to outlive the last tap on the
  // button.
  o.disabledFunction = [&] { taps.push_back("from options"); };
  auto b = MenuButtons.create(o);
  // The option alone disables the button at creation, before any call to disable(), and dims its
  // label to 0.3.
  EXPECT_FALSE(b->group()->props["enabled"].get<bool>());
  EXPECT_DOUBLE_EQ(b->label()->alpha, 0.3);

  tap(*b);
  EXPECT_EQ(taps, (std::vector<std::string>{"from options"}));

  // A new function replaces the one from the options and does not join it: the next tap adds
  // "first" and nothing else.
  b->disable([&] { taps.push_back("first"); });
  b->disable();  // without a function: the first stays in force
  tap(*b);
  EXPECT_EQ(taps, (std::vector<std::string>{"from options", "first"}));

  // A release beside the disabled button calls nothing.
  press(*b);
  // Lets go at x 19, 5 left of the bar, so the count stays at the two taps made before.
  release(b->x - 5, middle(*b).y);
  EXPECT_EQ(taps.size(), 2u);

  // These checks cover all three presses so far, although the options name a scene and an
  // analytics category.
  EXPECT_TRUE(looksNormal(*b));
  EXPECT_TRUE(menuSounds().empty());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(analyticsEvents().empty());
  EXPECT_TRUE(scenes.empty());

  b->enable();
  EXPECT_TRUE(b->group()->props["enabled"].get<bool>());
  EXPECT_DOUBLE_EQ(b->label()->alpha, 1);
  // The scene from the options is still there: disabling held it back without dropping it, so this
  // tap reports and changes the scene.
  tap(*b);
  EXPECT_EQ(events, (std::vector<std::string>{"press:Play", "release:Play"}));
  EXPECT_EQ(scenes.size(), 1u);
}

TEST_F(ButtonTest, WithoutADisabledFunctionAReleaseWritesAConsoleLine) {
  auto b = MenuButtons.create(options());
  b->disable();
  tap(*b);
  EXPECT_TRUE(platform::console().capturedContains("No disabled function"));
}

TEST_F(ButtonTest, ThePremiumIconSitsAtTheRightEndAndEachCallAddsAPair) {
  auto b = MenuButtons.create(options());
  EXPECT_FALSE(b->iconLayer()->isVisible);
  // The empty function sets no tap action; `true` asks for the premium icon.
  b->disable({}, true);
  b->disable({}, true);
  // Two calls with two objects each make four children, because the layer is not emptied in
  // between.
  ASSERT_EQ(b->iconLayer()->numChildren(), 4);
  EXPECT_TRUE(b->iconLayer()->isVisible);
  auto under = b->iconLayer()->child(0)->contentBounds(), mark = b->iconLayer()->child(1)->contentBounds();
  // For this bar the right end is floor(24 + 272 - 10) = 286 and the middle is floor(200 + 21) =
  // 221, so both 22 wide boxes span x 264 to 286.
  const double right = std::floor(b->x + b->width - 10), middleY = std::floor(b->y + b->height / 2);
  for (const auto& box : {under, mark}) {
    EXPECT_DOUBLE_EQ(box.xMax, right);
    EXPECT_DOUBLE_EQ((box.yMin + box.yMax) / 2, middleY);
    EXPECT_DOUBLE_EQ(box.width(), 22);
  }
  EXPECT_EQ(b->iconLayer()->child(0)->fill.color, css.colors.red);
  b->enable();
  EXPECT_FALSE(b->iconLayer()->isVisible);
}

TEST_F(ButtonTest, AToggleGroupShowsOneChoiceAndKeepsItAfterTheRelease) {
  std::vector<std::shared_ptr<MenuButton>> bets;
  for (int i = 0; i < 3; ++i) {
    auto o = options("Bet " + std::to_string(i + 1));
    // Tops at 100, 150 and 200 with a height of 42 leave 8 between the bars, so a tap in the
    // middle of one misses its neighbours.
    o.y = 100 + 50 * i;
    o.toggleGroup = "bet";
    bets.push_back(MenuButtons.create(o));
  }
  auto other = MenuButtons.create(options("Other"));  // in no group
  // Set to the pressed look by hand, so that a group clearing more than its own members would show
  // here.
  other->setOver();

  // Marks the first bet as chosen without a touch, which gives the tap on the second one something
  // to clear.
  bets[0]->setOver();
  tap(*bets[1]);
  EXPECT_TRUE(looksNormal(*bets[0]));
  EXPECT_TRUE(looksPressed(*bets[1]));
  EXPECT_TRUE(looksNormal(*bets[2]));
  EXPECT_TRUE(looksPressed(*other));  // another group's look is not touched
  EXPECT_EQ(menuSounds(), (std::vector<std::string>{"menu/buttonPress"}));  // no release sound
  EXPECT_EQ(events, (std::vector<std::string>{"press:Bet 2", "release:Bet 2"}));

  // This bar and `other` both lie at y 200, so the touch meets both, with `other` on top. It gets
  // through because a button passes its touch on. No event list is compared after this tap.
  tap(*bets[2]);
  EXPECT_TRUE(looksNormal(*bets[1]));
  EXPECT_TRUE(looksPressed(*bets[2]));
}

TEST_F(ButtonTest, ARemovedToggleMemberIsLeftAloneByTheOthers) {
  auto a = options("A"), c = options("C");
  a.toggleGroup = c.toggleGroup = "tables";
  c.y = 300;
  auto first = MenuButtons.create(a);
  // The view goes first, while `first` can still be used to reach it; then the last reference here
  // is dropped and the garbage collected, all before the second member is made.
  first->group()->removeSelf();
  first.reset();
  platform::runtime().collectGarbage();
  auto second = MenuButtons.create(c);
  // Choosing a member resets the others of its group, so a leftover entry for the removed button
  // would be met here.
  tap(*second);
  EXPECT_TRUE(looksPressed(*second));
  EXPECT_EQ(MenuButtons.toggleMembers("tables").size(), 1u);
}

TEST_F(ButtonTest, LabelsAreUpperCasedSqueezedAndChangedUpperCased) {
  auto o = options("Keep my Case");
  o.disableAllCaps = true;
  o.id = 7;
  o.params = {{"tid", "t1"}};
  auto b = MenuButtons.create(o);
  EXPECT_EQ(b->label()->text(), "Keep my Case");
  EXPECT_EQ(b->group()->props["id"], 7);
  EXPECT_EQ(b->group()->props["params"]["tid"], "t1");
  // The option that kept the case at creation does not apply to a later change, which is
  // upper-cased all the same.
  b->changeLabel("new tourney");
  EXPECT_EQ(b->label()->text(), "NEW TOURNEY");

  auto plain = MenuButtons.create(options("play now"));
  EXPECT_EQ(plain->label()->text(), "PLAY NOW");
  EXPECT_EQ(plain->group()->props["id"], "play now");  // the label as given
  auto label = plain->label()->contentBounds();
  EXPECT_NEAR((label.xMin + label.xMax) / 2, plain->x + plain->width / 2, 0.5);
  EXPECT_NEAR(actualY(*plain->label()), plain->y + plain->height / 2, 1e-9);

  auto o2 = options("a label far too long for any button of this size");
  // The text is wider than 120, so it is squeezed to exactly that width. Only x is scaled: the
  // letters get narrower and keep their height.
  o2.width = 120;
  auto squeezed = MenuButtons.create(o2);
  auto box = squeezed->label()->contentBounds();
  EXPECT_NEAR(box.width(), 120, 0.01);
  EXPECT_DOUBLE_EQ(squeezed->label()->yScale, 1);
}

TEST_F(ButtonTest, DefaultsComeFromTheStyleTable) {
  // Left untouched, unlike options(), which would set a label and a frame and so hide the
  // defaults.
  buttonOptions o;
  auto b = MenuButtons.create(o);
  const auto& style = css.body.button;
  EXPECT_EQ(b->label()->text(), "NO LABEL");
  EXPECT_DOUBLE_EQ(b->x, css.body.minX);
  EXPECT_DOUBLE_EQ(b->width, css.body.width);
  EXPECT_DOUBLE_EQ(b->height, style.height);
  // By default the bar's lower edge rests on the bottom of the body area.
  EXPECT_DOUBLE_EQ(b->y, css.body.maxY - style.height);
  EXPECT_EQ(b->label()->font(), css.font);
  EXPECT_DOUBLE_EQ(b->label()->fontSize(), style.fontSize);

  // The height is still unset here, so the smaller style can supply it.
  o.smaller = true;
  auto small = MenuButtons.create(o);
  EXPECT_DOUBLE_EQ(small->height, style.smallerHeight);
  EXPECT_EQ(small->label()->font(), css.fontLight);
  EXPECT_DOUBLE_EQ(small->label()->fontSize(), 25);
}

TEST_F(ButtonTest, TagsAndThePictureSitAtTheirEndsOfTheBar) {
  auto o = options("Chips");
  o.tag = "$0.99";
  o.tag2 = "best value";
  o.tagSize = 24;
  o.tagAlpha = 0.8;
  o.userImage = "alice";
  o.anchorY = 0.5;  // as list rows make them
  auto b = MenuButtons.create(o);
  // With an anchor of 0.5, y is the bar's middle and not its top: 200 - 21 = 179, so the bar
  // covers 179 to 221.
  const double top = b->y - b->height / 2;
  auto* tag = dynamic_cast<platform::Group*>(platform::display::findByName(b->group(), "buttonTag"));
  auto* tag2 = dynamic_cast<platform::Group*>(platform::display::findByName(b->group(), "buttonTag2"));
  auto* picture = platform::display::findByName(b->group(), "buttonPicture");
  // A missing object and one of the wrong type both come out as null, and this stops the test
  // before either is used.
  ASSERT_TRUE(tag && tag2 && picture);
  EXPECT_DOUBLE_EQ(tag->alpha, 0.8);
  // No fixed angle is expected, just a whole number of degrees from -13 to 13.
  EXPECT_LE(std::fabs(tag->rotation), 13);
  EXPECT_EQ(tag->rotation, std::round(tag->rotation));
  // In each sticker child 0 is the box and child 1 the text on it.
  auto* tagText = dynamic_cast<platform::Text*>(tag->child(1));
  ASSERT_TRUE(tagText);
  EXPECT_EQ(tagText->text(), "$0.99");
  EXPECT_DOUBLE_EQ(tagText->fontSize(), 24);
  auto* tag2Text = dynamic_cast<platform::Text*>(tag2->child(1));
  ASSERT_TRUE(tag2Text);
  EXPECT_EQ(tag2Text->text(), "BEST VALUE");
  // Unturned, each sticker's box: `tag` from 10 beyond the right end, `tag2`
  // 10 in from the left end and 10 above the bottom edge.
  for (auto* g : {tag, tag2}) g->rotation = 0;
  auto tb = tag->child(0)->contentBounds(), t2 = tag2->child(0)->contentBounds();
  EXPECT_DOUBLE_EQ(tb.xMax, b->x + b->width + 10);
  // In numbers, `tag` ends at x 306 and covers y 194 to 218, while `tag2` starts at (34, 211).
  EXPECT_DOUBLE_EQ(tb.yMin, top + b->height / 2 - 6);
  EXPECT_DOUBLE_EQ(tb.height(), 24);
  EXPECT_NEAR(tb.width(), tagText->width() + 10, 1e-9);
  EXPECT_DOUBLE_EQ(t2.xMin, b->x + 10);
  EXPECT_DOUBLE_EQ(t2.yMin, top + b->height - 10);
  auto pb = picture->contentBounds();
  EXPECT_DOUBLE_EQ(pb.xMin, b->x + 6);
  EXPECT_DOUBLE_EQ(pb.width(), b->height - 10);
  EXPECT_DOUBLE_EQ((pb.yMin + pb.yMax) / 2, b->y);
  // Nobody's picture is stored: the default picture, untinted.
  EXPECT_NE(picture->fill.imagePath.find("default_profile_image"), std::string::npos);
  EXPECT_EQ(picture->fill.color, (platform::Color{1, 1, 1, 1}));
}

// One picture of the states, drawn headless on both screen heights.
TEST_F(ButtonTest, ScreenshotOfTheStates) {
  for (int height : {480, 568}) {
    SCOPED_TRACE(height);
    // Comes before anything is made, because the backdrop and the buttons take their measures from
    // this screen.
    start(320, height);
    auto* bgRect = platform::display::newRect(nullptr, 0, 0, css.W, css.H);
    bgRect->setFillColor(css.colors.black);
    auto at = [&](double y, const std::string& label) {
      auto o = options(label);
      o.y = y;
      return o;
    };
    auto normal = MenuButtons.create(at(40, "Normal"));
    auto pressed = MenuButtons.create(at(100, "Pressed"));
    pressed->setOver();
    auto o = at(160, "Premium only");
    auto disabled = MenuButtons.create(o);
    disabled->disable({}, true);
    o = at(220, "1000 chips");
    o.tag = "$0.99";
    o.tag2 = "best value";
    auto tagged = MenuButtons.create(o);
    o = at(290, "Smaller");
    o.smaller = true;
    // options() has set a height of 42; clearing it lets `smaller` decide the height.
    o.height.reset();
    auto smaller = MenuButtons.create(o);

    auto& r = platform::render::renderer();
    // Has to run before the screenshot and the probes, which read the drawn pixels.
    r.draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(r, "buttons_320x" + std::to_string(height)));

    const auto& m = r.metrics();
    // Turns content coordinates into a pixel with the renderer's scale and offset, so the same
    // probe points serve both screen heights.
    auto probe = [&](double x, double y) {
      return r.pixelAt(static_cast<int>(x * m.scale + m.offsetX), static_cast<int>(y * m.scale + m.offsetY));
    };
    // The bars in their tints, away from the label.
    EXPECT_TRUE(near(probe(normal->x + 8, normal->y + 21), toRgb(css.body.button.color)));
    EXPECT_TRUE(near(probe(pressed->x + 8, pressed->y + 21), toRgb(css.body.button.overColor)));
    // The sticker's yellow in its right margin, beyond the bar's end.
    auto* tag = dynamic_cast<platform::Group*>(platform::display::findByName(tagged->group(), "buttonTag"));
    ASSERT_TRUE(tag);
    // The box is 10 wider than its text, 5 on each side, so 2.5 in from the right edge is the
    // middle of the margin. localToContent() carries the point through the sticker's turn,
    // whatever the angle.
    auto margin = tag->localToContent(tag->child(0)->width() / 2 - 2.5, 0);
    EXPECT_GT(margin.x, tagged->x + tagged->width);
    EXPECT_TRUE(near(probe(margin.x, margin.y), toRgb(css.colors.yellow), 24));
    // Outside the rounded corner the backdrop shows.
    EXPECT_TRUE(near(probe(normal->x + 0.5, normal->y + 0.5), toRgb(css.colors.black), 40));
    // Label pixels: the brightest pixel of the normal label is white.
    auto lb = normal->label()->contentBounds();
    int brightest = 0;
    // Scans the label's middle line in half-unit steps and keeps the maximum, since a single point
    // could fall between two letters.
    for (double x = lb.xMin; x < lb.xMax; x += 0.5)
      brightest = std::max(brightest, toRgb(probe(x, normal->y + 21)).r);
    EXPECT_GT(brightest, 230);
  }
}

}  // namespace
}  // namespace vantor::test
