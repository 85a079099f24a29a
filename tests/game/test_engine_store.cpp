// The engine on the real store: blinds and levels from the prepared database,
// a table's rows written by one engine and replayed by another from the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine_fakes.h"
#include "support/recording_link.h"
#include "modules/AppContext.h"
#include "modules/Db.h"
#include "modules/game/Levels.h"
#include "platform/files.h"
#include "platform/runtime.h"

using namespace enginetest;

namespace {

class EngineOnTheStore : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::resetRuntime();
    char tmpl[] = "/tmp/vantor-engine-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    platform::files().setRoot(platform::Folder::Documents, dir.string());
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    fresh();
  }
  void TearDown() override {
    freshAppContext();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A new run of the app: a fresh context, the engine bound to the store.
  void fresh() {
    freshAppContext();
    Db.live = false;
    Db.init();
    ASSERT_TRUE(Db.isOpen());
    installEngineDefaults();
    Actions.link = link;
    Blinds.init();
  }
  // The app's frame with this device's user and table id.
  struct Frame : AppTableFrame {
    std::string user;
    explicit Frame(std::string u) : user(std::move(u)) {}
    std::string userName() override { return user; }
    std::string uniqueId() override { return "gstore"; }
  };
  GameServices servicesFor(const std::string& user) {
    GameServices s = gameServiceDefaults();
    s.frame = std::make_shared<Frame>(user);
    s.link = link;
    return s;
  }
  std::filesystem::path dir;
  std::shared_ptr<vantor::testing::RecordingLink> link = std::make_shared<vantor::testing::RecordingLink>();
  std::vector<Value>& sent = link->sent;
  std::vector<std::string>& gameRows = link->gameRows;
};

TEST_F(EngineOnTheStore, BlindsAndLevelsFromThePreparedDatabase) {
  struct C {
    int structure, hand;
    long long sb, bb;
  };
  for (C c : {C{2, 1, 10, 20}, C{2, 10, 10, 20}, C{2, 11, 15, 30}, C{2, 500, 500, 1000}, C{1, 6, 20, 40},
              C{4, 220, 750, 1500}, C{4, 221, 1000, 2000}}) {
    auto b = Blinds.getBlinds(c.structure, c.hand);
    ASSERT_TRUE(b) << c.structure << " " << c.hand;
    EXPECT_EQ(*b, std::make_pair(c.sb, c.bb)) << c.structure << " " << c.hand;
  }
  EXPECT_EQ(Blinds.structures->at(2).startingchips, 1500);
  EXPECT_EQ(Blinds.structures->at(4).available, 0);
  EXPECT_EQ(Levels.getCurrentLevel(0), 0);
  EXPECT_EQ(Levels.getCurrentLevel(1), 1);
  EXPECT_EQ(Levels.getCurrentLevel(2499), 2);
  EXPECT_EQ(Levels.getCurrentLevel(2500), 3);
  EXPECT_EQ(Levels.getCurrentLevel(1e9), 5);
  EXPECT_EQ(Levels.getBuyinLevel(50), 1);
  EXPECT_EQ(Levels.getBuyinName(500), "Shark");
  EXPECT_EQ(Levels.getLevelName(5), "Legend");
}

TEST_F(EngineOnTheStore, RowsWrittenByOneEngineReplayOnAnotherFromTheFile) {
  RecordingView bobView;
  auto made = Game::create(servicesFor("bob"), {"amy", "bob"}, 1, 1, 2, 100, "tstore");
  ASSERT_TRUE(made.game);
  ASSERT_EQ(gameRows.size(), 1u);
  ASSERT_TRUE(Db.getGameRow(made.id).has_value());
  Game& bob = *made.game;
  bob.readyGame(1, &bobView, false, true);
  bob.play();
  EXPECT_EQ(bob.startingChips, 1500);
  ASSERT_TRUE(bobView.press(ViewButton::call));
  EXPECT_FALSE(bobView.press(ViewButton::bet));  // amy's turn now
  auto stored = Db.getActions(made.id);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(platform::getString(stored[2], "pot"), "[[20,10],[0,0],[0,0],[0,0]]");
  EXPECT_TRUE(stored[0]["amount"].is_null());
  EXPECT_EQ(platform::getInt(stored[3], "amount"), 10);
  EXPECT_EQ(platform::getInt(Db.getGameRow(made.id).value(), "hand"), 1);
  platform::runtime().advance(100);  // the paced sender runs on the platform's timers
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3]["a"], "call");
  EXPECT_TRUE(sent[3]["pot"].is_array());
  sent.clear();

  // Amy's device: a new run that knows only the file.
  fresh();
  RecordingView amyView;
  auto amy = Game::create(servicesFor("amy"), {"amy", "bob"}, 1, 1, 2, 100, "tstore", made.id).game;
  amy->readyGame(1, &amyView, false, true);
  amy->play();
  EXPECT_FALSE(amy->replayStopped());
  for (auto& m : sent) EXPECT_NE(platform::getString(m, "_name"), "logError") << m.dump();
  EXPECT_EQ(amy->seat(1).chips, bob.seat(1).chips);
  EXPECT_EQ(amy->seat(2).chips, bob.seat(2).chips);
  EXPECT_EQ(amy->getPot(), 40);
  EXPECT_TRUE(amyView.enabled[ViewButton::check]);
  // The deal came through the cipher whole.
  ASSERT_TRUE(amy->cards && bob.cards);
  EXPECT_EQ(amy->cards->hole, bob.cards->hole);
  EXPECT_EQ(amy->cards->board, bob.cards->board);
  EXPECT_EQ(amy->cards->winner, bob.cards->winner);
  // Seen marks reach the file.
  for (auto& row : Db.getActions(made.id)) EXPECT_EQ(platform::getInt(row, "isnew"), 0);
}

}  // namespace
