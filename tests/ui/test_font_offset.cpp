// Text placement by glyphs: the offset rule on measured rows, the nearest
// size, the device classes, and texts that really land where they are
// placed on a headless render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/FontOffset.h"
#include "modules/css.h"
#include "platform/native.h"
#include "platform/system.h"
#include "scenes/scene_fontOffset.h"
#include "ui_fixture.h"

namespace vantor::uitest {
namespace {

using platform::Text;

// The rows measured on the system's own typeface, as the device classes
// use them.
void installMeasuredRows(FontOffset& f) {
  const double rows[][5] = {
      {17, 22, 2, 8}, {19, 24, 2, 8}, {20, 24, 0, 9}, {23, 32, 5, 10}, {24, 32, 5, 10}, {26, 36, 5, 12},
      {32, 40, 3, 14}, {33, 42, 4, 15}, {34, 42, 3, 15}, {38, 46, 2, 17}, {40, 48, 2, 18}, {50, 60, 2, 22},
      {97, 118, 6, 43}};
  for (const auto& r : rows) ASSERT_TRUE(f.addOffset(r[0], "simulator", r[1], r[2], r[3]));
  ASSERT_TRUE(f.addOffset(40, "android", 113, 21, 23));
  ASSERT_TRUE(f.addOffset(30, "ios", 62, 4, 16));
  ASSERT_TRUE(f.addOffset(32, "ios6", 80, 3, 32));
}

// A text of a given height: the line box the offsets were measured on.
Text* textOf(double size, double height) {
  platform::TextOptions o;
  o.text = "TEST";
  o.fontSize = size;
  o.height = height;
  return platform::display::newText(nullptr, o);
}

void registerScenes(const std::string& name) {
  platform::runtime().scenes().registerScene(name, [] { return std::make_unique<platform::FunctionScene>(); });
}

void setDevice(const std::string& environment, const std::string& model, const std::string& version) {
  auto& s = platform::systemInfo();
  s.environment = environment;
  s.model = model;
  s.platformVersion = version;
}

struct FontOffsetTest : UiTest {
  void TearDown() override {
    platform::systemInfo().reset();
    UiTest::TearDown();
  }
  std::vector<platform::AlertRecord> alerts() { return platform::native().pendingAlerts(); }
};

TEST_F(FontOffsetTest, DeviceClassComesFromTheSystem) {
  struct Case {
    const char *environment, *model, *version, *cls;
  } cases[] = {
      {"simulator", "iPhone", "6.1", "simulator"},
      {"device", "iPhone5,2", "7.1", "ios"},
      {"device", "iPad3,1", "6.1.3", "ios6"},
      {"device", "Nexus 5", "6.0", "android"},
      {"device", "ipod", "7.0", "android"},  // the model's case counts
  };
  for (const auto& c : cases) {
    setDevice(c.environment, c.model, c.version);
    EXPECT_EQ(FontOffset().deviceClass(), c.cls) << c.model;
  }
}

struct Placing {
  const char* cls;
  double size, height, anchorY;
  int offset;
  double glyphHeight;
};

TEST_F(FontOffsetTest, OffsetsComeFromTheMeasuredPairs) {
  const Placing cases[] = {
      {"simulator", 17, 22, 0, -2, 12},
      {"simulator", 17, 22, 1, 8, 12},
      {"simulator", 17, 22, 0.5, 3, 12},
      {"simulator", 20, 24, 0.5, 4, 15},    // (9 - 0) / 2 rounded down
      {"simulator", 40, 96, 0, -4, 56},     // a two-line text of size 40
      {"android", 24, 50, 0, -9, 31},       // 50 * 21 / 113 = 9.29; 50 * 23 / 113 = 10.18
      {"android", 17, 100, 0, -18, 62},     // 18.58: a fraction rounded to 0.19 first would give 19
      {"android", 60, 100, 1, 20, 62},
      {"ios", 20, 31, 0, -2, 21},           // 31 * 4 / 62 = 2; 31 * 16 / 62 = 8
      {"ios6", 50, 80, 1, 32, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.size) + " anchor " + std::to_string(c.anchorY));
    if (std::string(c.cls) == "simulator") setDevice("simulator", "", "");
    else setDevice("device", c.cls[0] == 'i' ? "iPhone" : "Pixel", c.cls == std::string("ios6") ? "6.1" : "8.0");
    FontOffset f;
    ASSERT_EQ(f.deviceClass(), c.cls);
    installMeasuredRows(f);
    Text* t = textOf(c.size, c.height);
    EXPECT_EQ(f.setPosition(*t, 40, 100, 0.5, c.anchorY), c.offset);
    EXPECT_EQ(t->x, 40);
    EXPECT_EQ(t->y, 100 + c.offset);
    EXPECT_EQ(t->anchorX, 0.5);
    EXPECT_EQ(t->anchorY, c.anchorY);
    EXPECT_EQ(actualY(*t), 100);
    EXPECT_EQ(actualHeight(*t), c.glyphHeight);
    EXPECT_EQ(f.getOffset(c.height, c.size, 0, c.anchorY), c.offset);
    t->removeSelf();
  }
  EXPECT_TRUE(alerts().empty());
}

TEST_F(FontOffsetTest, AnUnregisteredSizeTakesTheNearestRowAndKeepsIt) {
  FontOffset f;
  ASSERT_EQ(f.deviceClass(), "simulator");
  installMeasuredRows(f);
  EXPECT_EQ(f.getOffset(60, 60), 0);  // no entry for 60 yet
  Text* t = textOf(60, 60);
  EXPECT_EQ(f.setPosition(*t, 0, 100), -2);     // 50's row: 60 * 2 / 60
  EXPECT_EQ(f.getOffset(60, 60, 0, 1), 22);     // 60 now has that row of its own
  // 25 lies as near 24 (32: 5, 10) as 26 (36: 5, 12): the smaller one serves.
  Text* u = textOf(25, 36);
  EXPECT_EQ(f.setPosition(*u, 0, 0, 0, 1), 11);  // 26's row would give 12
  // 18 between 17 (22: 2, 8) and 19 (24: 2, 8): 17's.
  EXPECT_EQ(f.setPosition(*textOf(18, 44), 0, 0, 0, 0), -4);  // 19's would give -3
  EXPECT_EQ(f.setPosition(*textOf(200, 118), 0, 0, 0, 1), 43);  // beyond the largest: 97's
}

TEST_F(FontOffsetTest, UnknownClassesAndMissingRowsWarn) {
  FontOffset f;
  EXPECT_FALSE(f.addOffset(40, "desktop", 48, 2, 18));
  auto a = alerts();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].title, "WARNING");
  EXPECT_EQ(a[0].message, "Device not recognized when adding an offset, ignored");
  EXPECT_EQ(a[0].buttons, std::vector<std::string>{"OK"});
  platform::native().answerAlert(a[0].id, 0);

  // Nothing was stored: this class has no rows, so texts stay where asked,
  // with one warning for the run.
  for (int i = 0; i < 2; ++i) {
    Text* t = textOf(40, 48);
    EXPECT_EQ(f.setPosition(*t, 5, 100, 0, 1), 0);
    EXPECT_EQ(t->y, 100);
    EXPECT_EQ(t->anchorY, 1);
    EXPECT_EQ(actualY(*t), 100);
    EXPECT_EQ(actualHeight(*t), 48);
  }
  a = alerts();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].message, "No y offsets available for this device, not offsetting");

  // The class is lower-cased first.
  EXPECT_TRUE(f.addOffset(40, "Simulator", 48, 2, 18));
  EXPECT_EQ(f.setPosition(*textOf(40, 48), 0, 0), -2);
  EXPECT_EQ(alerts().size(), 1u);
}

// The app's own rows: a text placed with anchor 0 has its capitals' top at
// y, with anchor 1 its baseline at y, on the drawn screen. Every face, on
// both content areas.
TEST_F(FontOffsetTest, PlacedTextsLandOnTheirGlyphs) {
  for (auto [pw, ph] : {std::pair{320, 480}, {640, 1136}}) {
    freshScreen(pw, ph);
    const double scale = platform::runtime().metrics().scale;
    for (const std::string& face : {css.font, css.fontHeavy, css.fontLight}) {
      for (double size : {17.0, 24.0, 40.0, 97.0}) {
        SCOPED_TRACE(face + " " + std::to_string(size) + " at " + std::to_string(pw));
        Text* t = platform::display::newText(nullptr, "HEH", 20, 0, face, size);
        setPosition(*t, 20, 100);
        EXPECT_NEAR(actualHeight(*t), 0.72 * size, 0.08 * size + 1);  // about the capitals' height
        Ink k = inkRows(draw(), 0, 0, pw, ph);
        ASSERT_TRUE(k.any());
        EXPECT_NEAR(k.yMin / scale, 100, 1);
        // The glyph band ends at the baseline.
        EXPECT_NEAR((k.yMax + 1) / scale, 100 + actualHeight(*t), 1);
        setPosition(*t, 20, 300, 0, 1);
        k = inkRows(draw(), 0, 0, pw, ph);
        EXPECT_NEAR((k.yMax + 1) / scale, 300, 1);
        t->removeSelf();
      }
    }
  }
}

}  // namespace
}  // namespace vantor::uitest

namespace vantor::uitest {
namespace {

TEST_F(FontOffsetTest, TheMeasuringPageShowsEachSizeOnItsBand) {
  for (auto [pw, ph] : {std::pair{320, 480}, {640, 1136}}) {
    freshScreen(pw, ph);
    auto& scenes = platform::runtime().scenes();
    scene_fontOffset::registerWith(scenes);
    ASSERT_TRUE(scenes.gotoScene(scene_fontOffset::kName));
    platform::Group* view = scenes.current()->view();
    platform::Renderer& rd = draw();
    keepScreenshot(rd, "fontOffset_" + std::to_string(pw) + "x" + std::to_string(ph));
    const double scale = platform::runtime().metrics().scale;
    double y = 10;
    for (double size : {17.0, 19.0, 20.0, 23.0, 24.0, 26.0, 32.0, 33.0, 34.0}) {  // the rows on screen
      SCOPED_TRACE(size);
      std::string n = platform::numberText(size);
      auto* plain = static_cast<Text*>(platform::display::findByName(view, "test" + n));
      auto* placed = static_cast<Text*>(platform::display::findByName(view, "placed" + n));
      ASSERT_TRUE(plain && placed);
      EXPECT_EQ(plain->y, y);
      EXPECT_EQ(actualY(*placed), y);
      EXPECT_EQ(placed->x, 20 + plain->width());
      // The placed capitals fill their band.
      platform::Bounds pb = placed->contentBounds();
      Ink k = inkRows(rd, static_cast<int>(pb.xMin * scale), static_cast<int>((y - 6) * scale),
                      static_cast<int>(pb.xMax * scale), static_cast<int>((y + plain->height() + 4) * scale));
      EXPECT_NEAR(k.yMin / scale, y, 1);
      EXPECT_NEAR((k.yMax + 1) / scale, y + actualHeight(*placed), 1);
      y = plain->y + plain->height() + 10;
    }
    // Hidden, the sheet goes; shown again, it is back.
    registerScenes("scenes.scene_debugView");
    scenes.gotoScene("scenes.scene_debugView");
    EXPECT_EQ(platform::display::findByName(view, "fontOffsetSheet"), nullptr);
    scenes.gotoScene(scene_fontOffset::kName);
    EXPECT_NE(platform::display::findByName(view, "fontOffsetSheet"), nullptr);
  }
}

}  // namespace
}  // namespace vantor::uitest
