// Fresh app contexts. The table engine of one context (the real store, action
// log, blinds, cipher and card library) plays a hand against a second device
// through a fake link put in place of the one interface; a second fresh
// context then holds nothing of the first, while the platform runtime stays.
#include <gtest/gtest.h>

#include "support/recording_link.h"
#include "support/temp_documents.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_fakes.h"
#include "modules/AppContext.h"
#include "platform/runtime.h"

namespace {

using namespace enginetest;

using FakeLink = vantor::testing::RecordingLink;

// A received action message stored and replayed as the link's owner does.
void receive(ActionsModule& log, Game& game, const Value& message) {
  actionRecord r = actionRecord::fromMessage(message);
  r.status = 2;
  r.isnew = 1;
  log.insertAction(true, true, std::nullopt, r);
  game.readActions(true);
  game.play();
}

TEST(AppContextTest, AHandPlaysThroughAFakeLinkAndAFreshContextKeepsNothingOfIt) {
  platform::resetRuntime();
  platform::Runtime* runtime = &platform::runtime();
  freshAppContext();
  TempDocuments docs;
  ASSERT_TRUE(docs.make("vantor-context"));
  ASSERT_TRUE(Db.init() || Db.isOpen());
  installEngineDefaults();
  _user.name = "bob";
  Time.setServerTime(1700000000);
  auto link = std::make_shared<FakeLink>();
  appContext().link = link;

  // Amy's device: its own store and log, the real cipher, keys and deals,
  // the levels and chips the prepared store gives structure 2.
  std::vector<blindLevel> levels;
  for (const auto& row : Db.getBlinds(2))
    levels.push_back({platform::getInt(row, "sb"), platform::getInt(row, "bb"),
                      static_cast<int>(platform::getInt(row, "startHand", 1))});
  ASSERT_FALSE(levels.empty());
  ScriptedDealer dealer;
  Device amy("amy", &dealer, levels, Db.getStartingChips(2).value_or(0));
  amy.real = true;

  auto made = Game::create(gameServiceDefaults(), {"amy", "bob"}, 1, 1, 2, 100, "t1");
  ASSERT_TRUE(made.game);
  std::unique_ptr<Game> bob = std::move(made.game);
  amy.game = Game::create(amy.services(), {"amy", "bob"}, 1, 1, 2, 100, "t1", made.id).game;
  ASSERT_TRUE(amy.game);
  RecordingView bobView;
  bob->readyGame(1, &bobView, false, true);
  amy.game->readyGame(1, &amy.view, false, true);
  bob->play();
  amy.game->play();

  // The link carries bob's rows to amy and amy's back, as the server would.
  size_t fromBob = 0, fromAmy = 0;
  auto relay = [&] {
    for (bool moved = true; moved;) {
      moved = false;
      runtime->advance(100);  // the action log's paced sender
      amy.pump();
      for (; fromBob < link->sent.size(); ++fromBob)
        if (platform::getString(link->sent[fromBob], "_name") == "action") {
          receive(amy.actions, *amy.game, link->sent[fromBob]);
          moved = true;
        }
      for (; fromAmy < amy.sent.size(); ++fromAmy)
        if (platform::getString(amy.sent[fromAmy].first, "_name") == "action") {
          receive(Actions, *bob, amy.sent[fromAmy].first);
          moved = true;
        }
    }
  };
  relay();
  // Bob made the table: he deals and posts the small blind, and acts first.
  ASSERT_GE(link->sent.size(), 3u);
  EXPECT_EQ(link->sent[0]["a"], "deal");
  ASSERT_TRUE(bobView.enabled[ViewButton::call]);
  const long long chips = bob->seat(1).chips + bob->seat(2).chips + bob->getPot();

  // Bob calls, amy checks: the flop comes; bob's side then folds.
  ASSERT_TRUE(bobView.press(ViewButton::call));
  relay();
  ASSERT_TRUE(amy.view.press(ViewButton::check));
  relay();
  EXPECT_EQ(bob->round, 2);
  EXPECT_EQ(amy.game->round, 2);
  RecordingView& mover = bob->usersTurn() ? bobView : amy.view;
  ASSERT_TRUE(mover.press(ViewButton::fold));
  relay();

  // Both devices agree on the hand's end, and no chip was lost.
  EXPECT_EQ(bob->actionPosition.hand, 2);
  EXPECT_EQ(amy.game->actionPosition.hand, 2);
  for (int s : {1, 2}) EXPECT_EQ(bob->seat(s).chips, amy.game->seat(s).chips) << "seat " << s;
  EXPECT_EQ(bob->seat(1).chips + bob->seat(2).chips + bob->getPot(), chips);
  EXPECT_FALSE(Db.getActions(made.id, false, std::nullopt).empty());
  const std::string gid = made.id;
  bob.reset();

  // A second fresh context: nothing of the first, the same runtime.
  freshAppContext();
  EXPECT_EQ(&platform::runtime(), runtime);
  EXPECT_EQ(dynamic_cast<FakeLink*>(appContext().link.get()), nullptr);
  EXPECT_EQ(link.use_count(), 1);
  EXPECT_FALSE(Db.isOpen());
  EXPECT_EQ(Actions.getAction(gid, 1, 1), nullptr);
  EXPECT_EQ(Actions.link, nullptr);
  // The link's neighbours are the new context's own.
  EXPECT_EQ(Com.services(), appContext().comAppServices.get());
  EXPECT_EQ(_user.name, "");
  EXPECT_FALSE(Time.currentServerTime().has_value());
  EXPECT_TRUE(_gm.games.empty());
  EXPECT_EQ(gameServiceDefaults().actions, &Actions);
  const size_t before = link->sent.size();
  runtime->advance(1000);  // no timer of the first context is left to send
  EXPECT_EQ(link->sent.size(), before);
}

}  // namespace
