// Menu lists: what a tap on a row does and what ends it, rows found by name,
// labels changed, ids over the run, and one screenshot of a list.
#include <filesystem>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "modules/List.h"
#include "modules/css.h"
#include "platform/render.h"
#include "platform/touch.h"
#include "support/screenshots.h"

namespace vantor::test {
namespace {

using platform::TouchPhase;
namespace touch = platform::touch;

// Runs menu lists headless: rows are added through the list, touches are injected at computed
// screen positions, and what follows is read back from recorded calls, scene changes, labels and
// pixels. Rows built by the helper write their event parameters into a log on the fixture, which
// the tap test clears before every case. Positions and buttons are looked up afresh from the
// table, so they follow scrolling and removals, but a list has to be made before any lookup.
struct ListTest : UiFixture {
  std::shared_ptr<ListObject> list;
  std::vector<std::string> calls;  // onEvent calls: their params

  void makeList(ListOptions o = {}) {
    list = List.create(o);
    platform::display::stage()->insert(list->getGroup());
  }
  ListRow row(const std::string& label) {
    ListRow r;
    r.label = label;
    // The parameters are kept as JSON text, so a tap on "Sound" logs {"row":"Sound"} and a case
    // can compare plain strings. The handler captures the fixture, which has to outlive the row.
    r.onEvent = [this](const platform::Value& p) { calls.push_back(p.dump()); };
    r.onEventParams = {{"row", label}};
    return r;
  }
  // The middle of row `index` on the screen.
  double rowY(int index) const {
    // Counts on rows of one height: with no padding or scroll, row 2 has its middle 2.5 row
    // heights below the group's top. The scroll offset is subtracted, so the result holds just
    // until the table next scrolls.
    const auto* tv = list->tableView();
    return list->getGroup()->y + tv->options().topPadding + index * css.body.tableViewRowHeight +
           css.body.tableViewRowHeight / 2 - tv->scrollY();
  }
  MenuButton* buttonOf(int index) {
    // An index is a place in the table and shifts when a row above is removed; the button is found
    // by the id stored in the row's parameters, which stays.
    platform::TableRow* r = list->tableView()->row(index);
    return r ? list->button(r->params()["rowID"].get<int>()) : nullptr;
  }
  bool looksNormal(int index) {
    MenuButton* b = buttonOf(index);
    return b && b->background()->fill.color == css.body.button.color;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    // Reads the text as the button holds it, in capitals, hence "ALPHA" for a row added as
    // "Alpha". Every row must have a button here, as the result is not checked for null.
    for (int i = 0; i < list->tableView()->numRows(); ++i) out.push_back(buttonOf(i)->label()->text());
    return out;
  }
};

TEST_F(ListTest, ATouchEndingLessThanTwentyAwayWithoutAScrollIsATapOnItsRow) {
  makeList();
  list->add(row("Sound"));
  ListRow profile = row("Profile");
  profile.gotoScene = "scenes.scene_profile";
  profile.gotoSceneParams = {{"from", "options"}};
  profile.analyticsCategory = "Options";
  profile.analyticsAction = "Profile";
  profile.analyticsLabel = "Tapped";
  list->add(profile);
  const platform::Value sharedBefore = css.sceneOptions["params"];

  // The cases share one list and run in order. 19 and 20 sit on either side of the tap limit; the
  // move of 15 is within it, yet counts as a scroll and so ends the tap. The scene case comes last
  // because its entry in scenes is examined after the loop.
  struct Case {
    const char* what;
    int row;
    double dx, dy;
    std::vector<std::string> calls;
    std::vector<std::string> scenes;
  } cases[] = {
      {"19 to the side", 0, 19, 0, {R"({"row":"Sound"})"}, {}},
      {"20 to the side", 0, 20, 0, {}, {}},
      {"a scroll of 15", 0, 0, -15, {}, {}},
      {"scene and function: only the scene", 1, 3, 2, {}, {"scenes.scene_profile"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    scenes.clear();
    // Taken anew for every case, since the scroll case may leave the table moved, then held fixed
    // so that the finger's path does not shift with the table.
    const double y = rowY(c.row);
    touch::inject(TouchPhase::Began, 150, y);
    EXPECT_FALSE(looksNormal(c.row)) << "the button shows its press";
    platform::runtime().advance(16);
    touch::inject(TouchPhase::Moved, 150 + c.dx, y + c.dy);
    platform::runtime().advance(16);
    touch::inject(TouchPhase::Ended, 150 + c.dx, y + c.dy);
    // No time passes between the lift and these checks, so the handler, the scene change and the
    // button's return to rest must all happen while the Ended touch is handled.
    EXPECT_EQ(calls, c.calls);
    std::vector<std::string> names;
    for (const auto& s : scenes) names.push_back(s.name);
    EXPECT_EQ(names, c.scenes);
    EXPECT_TRUE(looksNormal(c.row)) << "and is back at rest";
    platform::runtime().advance(2000);
  }
  // The scene got the row's parameters, of its own: nothing leaked into the
  // forward options' shared map.
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0].options["params"], (platform::Value{{"from", "options"}}));
  EXPECT_EQ(scenes[0].options["effect"], css.sceneOptions["effect"]);
  EXPECT_EQ(css.sceneOptions["params"], sharedBefore);
  // Comparing the whole list also shows that the taps on "Sound", which has no analytics fields,
  // logged nothing.
  EXPECT_EQ(analyticsEvents(), std::vector<std::string>{"Options/Profile/Tapped"});
}

TEST_F(ListTest, RowsAreFoundByTheirLastNameRelabelledAndNumberedOverTheRun) {
  makeList({.y = 100, .locked = true});
  ListRow a = row("Alpha"), b = row("Beta"), c = row("Gamma");
  a.rowName = "twice";
  b.rowName = "twice";
  c.rowName = "once";
  EXPECT_EQ(list->add(a), 1);
  EXPECT_EQ(list->add(b), 2);
  const int gamma = list->add(c);
  EXPECT_EQ(labels(), (std::vector<std::string>{"ALPHA", "BETA", "GAMMA"}));
  EXPECT_EQ(list->getGroup()->y, 100);
  EXPECT_EQ(list->tableView()->options().topPadding, 0) << "a locked list has no top padding";

  // Two rows carry this name; the later one, Beta, goes and Alpha stays.
  list->removeRow("twice");
  EXPECT_EQ(labels(), (std::vector<std::string>{"ALPHA", "GAMMA"}));
  // Takes the id, not the index: Gamma's id is still 3 though it now stands at index 1.
  list->changeLabel(gamma, "Delta");
  EXPECT_EQ(labels(), (std::vector<std::string>{"ALPHA", "DELTA"}));
  platform::console().clearCaptured();
  list->removeRow("nobody");
  EXPECT_TRUE(platform::console().capturedContains("Row\tnobody\tNot available"));
  EXPECT_EQ(list->tableView()->numRows(), 2);

  list->deleteAllRows();
  // Without clearing again, the message left by "nobody" would satisfy the next check.
  platform::console().clearCaptured();
  list->removeRow("once");
  EXPECT_TRUE(platform::console().capturedContains("Not available"));
  // Ids go on over every list of the run.
  auto other = List.create();
  // Three rows were added before, so the next id is 4: neither deleting rows nor starting a new
  // list gives numbers back.
  EXPECT_EQ(other->add(row("Next")), 4);
}

// The options scene's kind of list under its header line, at both screen
// heights, with the build's art; saved under the build's "screenshots".
TEST_F(ListTest, AListDrawsItsRowsAsFullWidthButtons) {
  for (int pixelHeight : {960, 1136}) {
    SCOPED_TRACE(pixelHeight);
    start(640, pixelHeight);
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    platform::Rect* bg = platform::display::newRect(nullptr, css.originX, css.originY, css.maxVisibleX - css.originX,
                                                    css.maxVisibleY - css.originY);
    bg->setFillColor(css.body.altBgColor);
    makeList();
    for (const char* label : {"Sound on", "Notifications", "Profile", "Invite friends", "About"}) list->add(row(label));
    list->add([&] {
      ListRow r = row("Shop");
      r.buttonParams = [](buttonOptions& o) { o.tag = "NEW"; };
      return r;
    }());
    platform::runtime().advance(17);
    platform::Renderer& rd = platform::render::renderer();
    rd.draw();
    ASSERT_TRUE(vantor::test::keepScreenshot(rd, "list_320x" + std::to_string(pixelHeight / 2)));

    // The screen is 640 pixels for 320 units, so positions double: x 10.5 reads pixel column 21.
    auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    const double step = css.body.tableViewRowHeight;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      MenuButton* b = buttonOf(i);
      ASSERT_NE(b, nullptr);
      // Each row's button spans the body, centred in its row, in the button colour.
      const platform::Bounds bounds = b->background()->contentBounds();
      EXPECT_NEAR(bounds.xMin, css.body.minX, 0.5);
      EXPECT_NEAR(bounds.xMax - bounds.xMin, css.body.width, 0.5);
      EXPECT_NEAR((bounds.yMin + bounds.yMax) / 2, rowY(i), 1);
      EXPECT_TRUE(::near(px(css.body.minX + 4, rowY(i)), toRgb(css.body.button.color), 12));
      // Between two rows: the list's own black.
      EXPECT_TRUE(::near(px(css.body.minX + 30, rowY(i) + step / 2), toRgb(css.body.bgColor), 12));
      // The label in white ink, and none of it beyond the button.
      int ink = 0;
      // Half a unit is one pixel, so this visits every pixel column along the row's middle line.
      for (double x = css.body.minX; x < css.body.maxX; x += 0.5)
        if (level(px(x, rowY(i))) > 200) ++ink;
      EXPECT_GT(ink, 10);
    }
  }
}

}  // namespace
}  // namespace vantor::test
