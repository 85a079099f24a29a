// Transcoding, the bounce and the choice of promotional label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "config.h"
#include "modules/Bouncer.h"
#include "modules/Encoding.h"
#include "modules/Db.h"
#include "modules/LabelShowing.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"

using namespace vantor;

namespace {

// Covers three kinds of behaviour: Latin-1 text compared with its UTF-8 form, scale transitions
// captured through a callback or watched on a simulated clock, and label choices checked together
// with the settings they change. Most label cases run on a fresh LabelFixture, whose in-memory
// table and scripted device take the place of the database and the random draw. The last case uses
// the real Db in a temporary folder, so it redirects the process-wide file roots first and puts
// them back at the end.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  // The cast keeps the bit pattern, so 233 becomes the single byte 0xE9 whether char is signed or
  // not.
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// A byte from 128 up becomes two: 233 gives 192 + (233 >> 6) = 195, then 128 + (233 & 63) = 169.
// ASCII passes through unchanged.
TEST(Transcoding, EncodeAndDecode) {
  struct Case {
    const char* what;
    std::string in;
    std::string encoded;
  } cases[] = {
      {"ascii", "Hello, 123!", "Hello, 123!"},
      {"e acute", bytes({233}), bytes({195, 169})},
      {"edges of the high half", bytes({128, 255}), bytes({194, 128, 195, 191})},
      {"mixed", "a" + bytes({252}) + "b", "a" + bytes({195, 188}) + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Encoding::utf8_encode(c.in), c.encoded);
    // The decoder drops code point 255, so a row holding that byte cannot make the round trip and
    // is checked for encoding only.
    if (c.in.find(static_cast<char>(255)) == std::string::npos) {
      EXPECT_EQ(Encoding::utf8_decode(c.encoded), c.in);
    }
  }
}

// Only code points up to 254 come out of the decoder, one byte each. Continuation bytes give their
// low six bits: 0xC3 0x29 yields 3 * 64 + 41 = 233, which is 0xE9. A sequence cut off by the end
// of the text yields nothing, while the text before it is kept.
TEST(Transcoding, DecodeDropsWideCodePointsAndSurvivesCutSequences) {
  struct Case {
    const char* what;
    std::string in;
    std::string decoded;
  } cases[] = {
      {"euro sign (3 bytes) is dropped", "x" + bytes({0xE2, 0x82, 0xAC}) + "y", "xy"},
      {"code point 255 is dropped too", bytes({195, 191}), ""},
      {"code point 254 is kept", bytes({195, 190}), bytes({254})},
      {"a stray continuation byte stays", bytes({0x9F}) + "a", bytes({0x9F}) + "a"},
      {"lead bytes 254 and 255 stand alone", bytes({254, 255}), bytes({254})},
      {"four-byte emoji is dropped", bytes({0xF0, 0x9F, 0x98, 0x80}) + "!", "!"},
      {"text ends inside a sequence", "ok" + bytes({0xE2, 0x82}), "ok"},
      {"continuation high bits are not checked", bytes({0xC3, 0x29}), bytes({0xE9})},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoding::utf8_decode(c.in), c.decoded) << c.what;
}

TEST(BouncerTest, TwoTransitionsFromDelaySizeAndExtra) {
  std::vector<ScaleTransition> started;
  // With delay 100, size 1.2 and extra 900, the first step lasts 60 * 1.2 = 72 ms and peaks at
  // 1.05 * 1.2 = 1.26. The second starts at 100 + 72 = 172 and lasts 600 + 900 = 1500 ms.
  Bouncer::bounce([&](const ScaleTransition& t) { started.push_back(t); }, 100, 1.2, 900);
  // Fatal on a wrong count, because the lines below index both elements.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_DOUBLE_EQ(started[0].delayMs, 100);
  EXPECT_DOUBLE_EQ(started[0].timeMs, 72);
  EXPECT_DOUBLE_EQ(started[0].scale, 1.26);
  EXPECT_EQ(started[0].easing, "outQuad");
  EXPECT_DOUBLE_EQ(started[1].delayMs, 172);
  EXPECT_DOUBLE_EQ(started[1].timeMs, 1500);
  EXPECT_DOUBLE_EQ(started[1].scale, 1);
  EXPECT_EQ(started[1].easing, "outElastic");

  // The defaults give the same result as delay 0, size 1 and extra 0.
  const auto defaults = Bouncer::steps();
  EXPECT_DOUBLE_EQ(defaults[0].delayMs, 0);
  EXPECT_DOUBLE_EQ(defaults[0].timeMs, 60);
  EXPECT_DOUBLE_EQ(defaults[0].scale, 1.05);
  EXPECT_DOUBLE_EQ(defaults[1].delayMs, 60);
  EXPECT_DOUBLE_EQ(defaults[1].timeMs, 600);
}

TEST(BouncerTest, ScalesADisplayObjectUpAndBack) {
  platform::resetRuntime();
  platform::Rect* r = platform::display::newRect(nullptr, 0, 0, 10, 10);
  Bouncer::bounce(r, 100, 2, 0);  // up to 2.1 over 120 ms, back over 600 ms
  platform::runtime().advance(50);
  EXPECT_DOUBLE_EQ(r->xScale, 1) << "still in its delay";
  platform::runtime().advance(170);  // 220: the first step has ended
  // The way back starts at this same 220 ms, so the peak is checked with a tolerance instead of
  // exactly.
  EXPECT_NEAR(r->xScale, 2.1, 0.2);
  EXPECT_DOUBLE_EQ(r->xScale, r->yScale);
  // The clock now stands at 920 ms, past the end of the second step at 100 + 120 + 600 = 820, so
  // the scale must be exactly 1.
  platform::runtime().advance(700);
  EXPECT_DOUBLE_EQ(r->xScale, 1);
  EXPECT_DOUBLE_EQ(r->yScale, 1);
  platform::resetRuntime();
}

// An in-memory settings table standing in for the store.
struct FakeSettings {
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  std::optional<std::string> get(std::string_view n) const {
    auto it = values.find(n);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool set(std::string_view n, const platform::Value& v) {
    // Values are kept as text, as get returns them; a string is stored bare and anything else
    // through scalarText.
    values[std::string(n)] = v.is_string() ? v.get<std::string>() : platform::scalarText(v);
    return true;
  }
};

// LabelShowing shares ownership of the store and device, and the reference members alias fields
// inside them, so a test can change settings, platform or draw after construction. Members
// initialise in declaration order: store and device must stay above the references and labels.
struct LabelFixture {
  struct Settings : LabelSettings {
    FakeSettings table;
    std::optional<std::string> getSetting(std::string_view n) override { return table.get(n); }
    bool setSetting(std::string_view n, const platform::Value& v) override { return table.set(n, v); }
  };
  struct Device : LabelDevice {
    bool android = false;
    long long pick = 1;
    std::vector<std::string> consoleLines;
    DebugSwitches debug{/*live=*/false};
    bool isAndroid() override { return android; }
    // Ignores the upper limit and returns the scripted number: 1 draws "twitter", 2 draws
    // "fbLike".
    long long pickUpTo(long long) override { return pick; }
    void console(const std::string& l) override { consoleLines.push_back(l); }
    bool alwaysShowRateDialog() override { return debug.isSet("alwaysShowRateDialog"); }
  };
  std::shared_ptr<Settings> store = std::make_shared<Settings>();
  std::shared_ptr<Device> device = std::make_shared<Device>();
  FakeSettings& settings = store->table;
  bool& android = device->android;
  long long& pick = device->pick;
  std::vector<std::string>& consoleLines = device->consoleLines;
  DebugSwitches& debug = device->debug;
  LabelShowing labels{store, device};
};

// The same key names the setting that records a granted rate credit, as the Table rows show.
TEST(LabelChoiceTest, RateKeyFollowsTheVersion) { EXPECT_EQ(LabelShowing::rateLabelKey(), "rate_109"); }

// Handing out the label clears its flag, so the second call finds nothing due.
TEST(LabelChoiceTest, RateLabelOnceThenNothing) {
  LabelFixture f;
  f.settings.values = {{"showRateLabel", "1"}};
  const LabelChoice first = f.labels.showLabel();
  EXPECT_EQ(first.key, "rate_109");
  EXPECT_EQ(first.text, "LOVE IT? PLEASE RATE!");
  ASSERT_TRUE(first.colors);
  // The extra parentheses stop the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(*first.colors, (LabelColors{"white", "white", "red", "yellow", "black"}));
  EXPECT_EQ(f.settings.values["showRateLabel"], "0");
  const LabelChoice second = f.labels.showLabel();
  EXPECT_FALSE(second.key);
  EXPECT_EQ(second.text, "");
  EXPECT_FALSE(second.colors);
}

// The rate label is considered before the random one. Its flag stays "1" when the label is
// withheld, whereas the random flag is cleared by the draw itself, even if the drawn label is
// already done.
TEST(LabelChoiceTest, Table) {
  struct Case {
    const char* what;
    std::map<std::string, std::string, std::less<>> settings;
    bool android;
    long long pick;
    bool always;
    std::optional<std::string> key;
    std::map<std::string, std::string> after;  // settings expected afterwards
  } cases[] = {
      {"rate credit already granted: no rate label", {{"showRateLabel", "1"}, {"rate_109", "1"}}, false, 1, false,
       std::nullopt, {{"showRateLabel", "1"}}},
      {"debug switch shows it anyway", {{"rate_109", "1"}}, false, 1, true, "rate_109", {{"showRateLabel", "0"}}},
      {"android after a rating prompt falls through to a random label",
       {{"showRateLabel", "1"}, {"lastrateday", "20260101"}, {"showRandomLabel", "1"}}, true, 2, false, "fbLike",
       {{"showRateLabel", "1"}, {"showRandomLabel", "0"}}},
      {"apple ignores the rating prompt date", {{"showRateLabel", "1"}, {"lastrateday", "20260101"}}, false, 1,
       false, "rate_109", {{"showRateLabel", "0"}}},
      {"random label drawn", {{"showRandomLabel", "1"}}, false, 1, false, "twitter", {{"showRandomLabel", "0"}}},
      {"drawn label already done: none, no second draw",
       {{"showRandomLabel", "1"}, {"twitter", "1"}}, false, 1, false, std::nullopt, {{"showRandomLabel", "0"}}},
      {"both done", {{"showRandomLabel", "1"}, {"twitter", "1"}, {"fbLike", "1"}}, false, 2, false, std::nullopt,
       {{"showRandomLabel", "0"}}},
      {"nothing due", {}, false, 1, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelFixture f;
    f.settings.values = c.settings;
    f.android = c.android;
    f.pick = c.pick;
    if (c.always) f.debug.set("alwaysShowRateDialog");
    const LabelChoice choice = f.labels.showLabel();
    EXPECT_EQ(choice.key, c.key);
    EXPECT_EQ(choice.colors.has_value(), c.key.has_value());
    // Only the names listed in after are checked; a missing setting reads as an empty string here
    // and fails the comparison.
    for (const auto& [name, value] : c.after) EXPECT_EQ(f.settings.values[name], value) << name;
  }
}

TEST(LabelChoiceTest, FollowLabelsTextsAndColours) {
  LabelFixture f;
  f.settings.values = {{"showRandomLabel", "1"}};
  const LabelChoice t = f.labels.showLabel();
  EXPECT_EQ(t.text, "FOLLOW ME? I FOLLOW YOU!");
  EXPECT_EQ(*t.colors, (LabelColors{"black", "red", "yellow", "red", "white"}));
  // The first call cleared the flag, so it has to be set again before another draw.
  f.settings.values = {{"showRandomLabel", "1"}};
  f.pick = 2;
  EXPECT_EQ(f.labels.showLabel().text, "LIKE THIS? LIKE ON FB!");
}

}  // namespace

namespace {

// The app's own settings on the real store: the flag it hands out is cleared in
// the settings table.
TEST(LabelChoiceTest, AppSettingsReadAndWriteTheStore) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/vantor-labels-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string oldDocs = platform::files().root(platform::Folder::Documents);
  const std::string oldRes = platform::files().root(platform::Folder::Resource);
  platform::files().setRoot(platform::Folder::Documents, tmpl);
  platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  // Opened only after both roots are redirected, so that the test works on the temporary folder.
  Db.init();
  ASSERT_TRUE(Db.isOpen());
  platform::systemInfo().reset();
  ASSERT_TRUE(Db.setSetting("showRateLabel", 1));

  LabelShowing labels = LabelShowing::app();
  EXPECT_EQ(labels.showLabel().key, LabelShowing::rateLabelKey());
  EXPECT_EQ(Db.getSetting("showRateLabel"), "0");
  // No label comes back, since the first call wrote "0" to the store.
  EXPECT_FALSE(labels.showLabel().key);

  // The database is closed before its folder is deleted.
  Db.closeDb();
  platform::files().setRoot(platform::Folder::Documents, oldDocs);
  platform::files().setRoot(platform::Folder::Resource, oldRes);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
