// Debug switch table, the live rule, the console rule and switch-dependent values.
#include <gtest/gtest.h>

#include "config.h"
#include "platform/console.h"

using namespace vantor;

namespace {

// The tests change the global configuration values and the shared console, so both are reset after
// each one. No test may rely on what another has applied.
class ConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    resetConfiguration();
    platform::console().reset();
  }
};

TEST_F(ConfigTest, LiveTableHoldsNothingWhateverIsAsked) {
  DebugSwitches live(/*live=*/true);
  // A live table drops a direct set as well as the presets and overrides that buildDebugSwitches
  // would add below.
  live.set("customDeal", platform::Value::array({1}));
  buildDebugSwitches(live, {{"enableDebugMenu", true}, {"showPrintStatements", true},
                            {"forceHidePrintStatements", false}});
  EXPECT_TRUE(live.setNames().empty());
  for (const char* name : {"enabled", "hideDebugNotification", "enableDebugMenu", "allowTouchThroughPopup",
                           "iapUseDemoProducts", "debugSkipStore", "showPrintStatements", "customDeal"}) {
    EXPECT_FALSE(live.isSet(name)) << name;
    EXPECT_TRUE(live.get(name).is_null()) << name;
  }
  // These overrides would let a debug table print, so the silence here comes from the table being
  // live.
  EXPECT_FALSE(consolePrintingAllowed(live));
  applyConsoleRule(live);
  EXPECT_TRUE(platform::console().isSilenced());
}

TEST_F(ConfigTest, DebugTableStartsWithPresetsAndASilentConsole) {
  // The presets are empty exactly when the build itself is live. That is separate from the live
  // argument, which marks a single table.
  EXPECT_EQ(debugPresets().empty(), _isLive);
  if (_isLive) GTEST_SKIP() << "the presets are compiled out of a live build";
  struct Case {
    const char* what;
    platform::Value overrides;
    std::vector<std::string> expectSet, expectUnset;
    bool console;
  } cases[] = {
      {"presets only", platform::Value::object(),
       {"enabled", "hideDebugNotification", "iapUseDemoProducts", "debugSkipStore", "showPrintStatements",
        "forceHidePrintStatements"},
       {"enableDebugMenu", "allowTouchThroughPopup", "customDeal"},
       false},
      {"debug menu lets touches through", {{"enableDebugMenu", true}},
       {"enableDebugMenu", "allowTouchThroughPopup", "enabled"}, {},
       false},
      {"console cleared to speak", {{"forceHidePrintStatements", false}},
       {"showPrintStatements", "enabled"}, {"forceHidePrintStatements"},
       true},
      {"a preset cleared stays cleared", {{"debugSkipStore", false}, {"customBlinds", {10, 20}}},
       {"customBlinds", "iapUseDemoProducts"}, {"debugSkipStore"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebugSwitches table(/*live=*/false);
    // Overrides win over presets, and some switches follow others: enableDebugMenu also sets
    // allowTouchThroughPopup. The console speaks only once forceHidePrintStatements is cleared,
    // because the presets set it alongside showPrintStatements.
    buildDebugSwitches(table, c.overrides);
    for (const auto& name : c.expectSet) EXPECT_TRUE(table.isSet(name)) << name;
    for (const auto& name : c.expectUnset) EXPECT_FALSE(table.isSet(name)) << name;
    // A live build never prints, whatever a table says.
    const bool speaks = c.console && !_isLive;
    EXPECT_EQ(consolePrintingAllowed(table), speaks);
    // The rule has to work in both directions: the third case lets the console speak, and the
    // fourth must silence it again.
    applyConsoleRule(table);
    EXPECT_EQ(platform::console().isSilenced(), !speaks);
  }
}

TEST_F(ConfigTest, SwitchesWithValuesCountAsSetUnlessFalseOrNull) {
  DebugSwitches table(/*live=*/false);
  // Zero and the empty text count as set; only false and null do not. That is why setNames below
  // lists a, b and e but leaves out c and d.
  table.set("a", 0);
  table.set("b", "");
  table.set("c", false);
  table.set("d", nullptr);
  table.set("e", {{"credits", 5}});
  EXPECT_TRUE(table.isSet("a"));
  EXPECT_TRUE(table.isSet("b"));
  EXPECT_FALSE(table.isSet("c"));
  EXPECT_FALSE(table.isSet("d"));
  EXPECT_EQ(table.get("e")["credits"], 5);
  EXPECT_EQ(table.setNames(), (std::vector<std::string>{"a", "b", "e"}));
  table.remove("e");
  EXPECT_FALSE(table.isSet("e"));
}

TEST_F(ConfigTest, SpeedsAndTurnLimitFollowTheirSwitches) {
  DebugSwitches table(/*live=*/false);
  // Copies the outcome of the switches into the global values and builds both image addresses from
  // the host name.
  applyConfiguration(table, "game.example");
  EXPECT_EQ(_playbackSpeed, 1);
  EXPECT_EQ(_replayPlaybackSpeed, 0.6);
  EXPECT_EQ(_turnTimeLimit, 259200);
  EXPECT_EQ(_imageUploadURL, "https://game.example/upload");
  EXPECT_EQ(_imageDownloadURL, "https://game.example/images/");

  table.set("highSpeed");
  table.set("turnLimit", 30);
  // The globals keep the values of the last call, so changed switches take effect only when the
  // configuration is applied again.
  applyConfiguration(table, "game.example");
  EXPECT_EQ(_playbackSpeed, 0.2);
  EXPECT_EQ(_replayPlaybackSpeed, 0.2);
  EXPECT_EQ(_turnTimeLimit, 30);

  DebugSwitches live(/*live=*/true);
  live.set("highSpeed");
  // The live table ignored highSpeed, so the speed must go from the 0.2 left by the previous call
  // back to 1.
  applyConfiguration(live, "game.example");
  EXPECT_EQ(_playbackSpeed, 1);
}

}  // namespace
