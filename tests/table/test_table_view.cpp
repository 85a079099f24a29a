// The per-table view bound to a real table on the manual clock: bob's table
// (he made it, deals hand 1 and acts first) drawn on the real view, amy's
// on the engine's recording fake, their moves relayed as the server does.
#include <gtest/gtest.h>

#include "game/engine_table.h"
#include "modules/Popup.h"
#include "modules/css.h"
#include "modules/table/Kvk.h"
#include "support/screenshots.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

using enginetest::Table;

// Keeps the popups asked for; a test presses their buttons.
struct PopupRecorder : PopupQueue {
  std::vector<PopupOptions> shown;
  void show(const PopupOptions& o) override { shown.push_back(o); }
  void gotoScene(const std::string&, const platform::Value&) override {}
};

struct TableView : TableTest {
  std::unique_ptr<Table> t = std::make_unique<Table>();
  std::unique_ptr<table::Kvk> view;
  std::shared_ptr<PopupRecorder> popups = std::make_shared<PopupRecorder>();
  std::vector<platform::Value> events;  // app-wide events the view dispatched
  platform::ListenerHandle listens[4];

  TableView() { build(); }
  void build() {
    view = std::make_unique<table::Kvk>(1);
    view->init(platform::display::newGroup(nullptr));
    installPopupQueue(popups);
    int i = 0;
    for (const char* name : {"replay", "event_knownCards", "event_gameOver", "tutorial"})
      listens[i++] = platform::addEventListener(name, [this](platform::Event& e) {
        events.push_back(e.data);
        return false;
      });
  }
  // A device's services with the catalogue's own texts, so the roll reads
  // as a player sees it.
  struct CatalogueFrame : enginetest::Device::Fakes {
    using Fakes::Fakes;
    std::string text(const std::string& key, const std::vector<std::string>& args) override {
      return _l.get(key, std::vector<platform::Value>(args.begin(), args.end()));
    }
  };
  static GameServices services(enginetest::Device& d) {
    auto frame = std::make_shared<CatalogueFrame>(d);
    frame->store = &d.store;
    return GameServices(&d.actions, &d.blinds, d.fakes, d.fakes, d.fakes, frame, d.fakes);
  }
  void TearDown() override {
    if (t->bob.game) t->bob.game->removeGameFromKvk();
    view.reset();
    resetPopupQueue();
    TableTest::TearDown();
  }
  // Bob's table on the real view, amy's on the fake; hand 1 is dealt.
  void start() {
    auto made = Game::create(services(t->bob), {"amy", "bob"}, 1, 1, 2, 100, "t1");
    ASSERT_TRUE(made.game);
    t->bob.game = std::move(made.game);
    t->amy.game = Game::create(services(t->amy), {"amy", "bob"}, 1, 1, 2, 100, "t1", made.id).game;
    t->amy.game->readyGame(1, &t->amy.view, false, true);
    t->bob.game->readyGame(1, view.get(), false, true);
    t->amy.game->play();
    t->bob.game->play();
    t->relay();
    settle();
  }
  // Bob calls on the view and his row reaches amy.
  void bobCalls() {
    tap(view->buttons->call.bg.get());
    t->relay();
    settle();
  }
  // Bob calls, amy checks twice: bob to act with CHECK offered.
  void toTheTurnWithCheckOffered() {
    bobCalls();
    ASSERT_TRUE(t->act("amy", "check"));
    settle();
    ASSERT_TRUE(t->act("amy", "check"));
    settle();
  }
  // Runs the loop until the view's sequence has played out and its slides
  // have ended, or a minute of loop time has passed.
  void settle(double limitMs = 60000) {
    const double end = now() + limitMs;
    while (view->isRunning() && now() < end) run(100);
    run(1200);
  }
  void tap(platform::DisplayObject* o) {
    ASSERT_NE(o, nullptr);
    auto b = o->contentBounds();
    platform::touch::tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // A touch that starts on the object and ends outside it.
  void pressAndSlideOff(platform::DisplayObject* o) {
    auto b = o->contentBounds();
    const double y = (b.yMin + b.yMax) / 2;
    platform::touch::inject(platform::TouchPhase::Began, (b.xMin + b.xMax) / 2, y);
    platform::touch::inject(platform::TouchPhase::Moved, b.xMax + 30, y);
    platform::touch::inject(platform::TouchPhase::Ended, b.xMax + 30, y);
  }
  // Bob's rows of a kind, as amy's device stored them.
  int rowsFromBob(const std::string& kind) {
    int n = 0;
    for (auto& r : t->amy.rows())
      if (r.action == kind && r.position == 2) ++n;
    return n;
  }
  bool barUp() const {
    auto* bar = view->buttons->buttons.get();
    return view->buttons->beingShown && bar->alpha == 1 && bar->y == 0;
  }
  int count(const std::string& name) const {
    int n = 0;
    for (auto& e : events) n += platform::getString(e, "name") == name;
    return n;
  }
};

TEST_F(TableView, ButtonsComeUpOnThePlayersTurnAndCallAndCheckReachTheTable) {
  start();
  // Bob posts the small blind and acts first: CALL, BET and FOLD, not CHECK.
  ASSERT_TRUE(t->bob.game->usersTurn());
  EXPECT_TRUE(barUp());
  auto& b = *view->buttons;
  EXPECT_TRUE(b.call.enabled && b.bet.enabled && b.fold.enabled);
  EXPECT_FALSE(b.check.enabled);
  EXPECT_EQ(b.call.group->alpha, 1);
  EXPECT_EQ(b.check.group->alpha, 0);
  // The hole cards are out: bob's face up, amy's face down.
  EXPECT_EQ(view->p1(0).widget->currentKey(), view->p1(0).finalKey);
  EXPECT_EQ(view->p2(0).widget->currentKey(), Cards::kFaceDown);
  ASSERT_GE(count("event_knownCards"), 1);

  // A touch that slides off CALL sends nothing and leaves the bar.
  pressAndSlideOff(b.call.bg.get());
  run(300);
  EXPECT_EQ(rowsFromBob("call"), 0);
  EXPECT_TRUE(barUp());

  tap(b.call.bg.get());
  EXPECT_FALSE(b.call.enabled);
  EXPECT_FALSE(b.beingShown);
  t->relay();
  EXPECT_EQ(rowsFromBob("call"), 1);
  settle();
  EXPECT_EQ(b.buttons->y, css.kvk.footer.height);  // slid away
  EXPECT_EQ(b.call.group->alpha, 0);

  // Amy checks; the flop comes and she acts first after it; she checks again.
  ASSERT_TRUE(t->act("amy", "check"));
  settle();
  ASSERT_TRUE(t->act("amy", "check"));
  settle();
  ASSERT_TRUE(t->bob.game->usersTurn());
  EXPECT_TRUE(barUp());
  EXPECT_TRUE(b.check.enabled);
  EXPECT_FALSE(b.call.enabled);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view->community(i).widget->currentKey(), view->community(i).finalKey) << i;
  EXPECT_NE(view->community(3).widget->currentKey(), view->community(3).finalKey);

  // A double tap on the table, away from the stack, pot and BET, checks.
  const double x = css.W - 20, y = css.kvk.minY + 60;
  platform::touch::tap(x, y);
  run(100);
  platform::touch::tap(x, y);
  t->relay();
  EXPECT_EQ(rowsFromBob("check"), 1);
  settle();
  EXPECT_NE(view->community(3).widget->currentKey(), std::nullopt);  // the turn is dealt
}

TEST_F(TableView, FoldWhileCheckIsOfferedAsksFirstAndCancelLeavesTheTurn) {
  start();
  ASSERT_NO_FATAL_FAILURE(toTheTurnWithCheckOffered());
  auto& b = *view->buttons;
  ASSERT_TRUE(b.check.enabled);

  // A quick second tap on FOLD is no double tap on the table: no check.
  tap(b.fold.bg.get());
  run(100);
  tap(b.fold.bg.get());
  t->relay();
  EXPECT_EQ(rowsFromBob("check"), 0);
  ASSERT_GE(popups->shown.size(), 1u);
  const PopupOptions& ask = popups->shown[0];
  EXPECT_EQ(ask.title, _l.get("game_fold_confirm_popup_title"));
  ASSERT_EQ(ask.buttons.size(), 2u);
  EXPECT_EQ(ask.buttons[1].label, _l.get("button_cancel"));
  t->relay();
  EXPECT_EQ(rowsFromBob("fold"), 0);
  EXPECT_TRUE(barUp());
  EXPECT_TRUE(b.fold.enabled);

  ask.buttons[0].func();  // "Fold"
  t->relay();
  EXPECT_EQ(rowsFromBob("fold"), 1);
  EXPECT_FALSE(b.beingShown);
}

TEST_F(TableView, BetOpensTheChipRowAndThePotOrConfirmPlacesIt) {
  struct Case {
    const char* name;
    bool viaStack;    // raise by tapping the stack instead of a chip
    bool confirmPot;  // place it by tapping the pot, else the confirm cell
  };
  for (const Case& c : {Case{"chip, confirm cell", false, false}, Case{"stack, pot", true, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    screen(320, 480);
    t = std::make_unique<Table>();
    build();
    start();
    auto& b = *view->buttons;
    ASSERT_TRUE(b.bet.enabled);
    tap(b.bet.bg.get());
    run(300);
    ASSERT_TRUE(view->chipButtons->enabled);
    EXPECT_TRUE(view->bottom.txt->isVisible);  // the held preview
    if (c.viaStack) {
      tap(view->p1Stack->getGroup());
    } else {
      tap(view->chipButtons->noms[1].bg.get());  // 50
    }
    run(300);
    EXPECT_EQ(rowsFromBob("raise") + rowsFromBob("bet"), 0);
    tap(c.confirmPot ? static_cast<platform::DisplayObject*>(view->pot->getGroup())
                     : view->chipButtons->confirm.bg.get());
    t->relay();
    auto rows = t->amy.rows();
    ASSERT_FALSE(rows.empty());
    const auto& last = rows.back().position == 2 ? rows.back() : rows[rows.size() - 2];
    EXPECT_TRUE(last.action == "raise" || last.action == "bet") << last.action;
    // Minimum raise and call (20 + 10) plus one chip of 50, or plus one big blind from the stack.
    EXPECT_EQ(last.amount.value_or(0), c.viaStack ? 50 : 80);
  }
}

TEST_F(TableView, AMoveIsSeenOnlyOnceItHasPlayedOnTheView) {
  start();
  bobCalls();
  // Amy's check arrives while the table is shown; the view is reset
  // before it has played (the player left), so it stays new.
  t->press("amy", "check");
  t->deliverOne(t->amy);
  auto isNew = [&](const std::string& kind) {
    for (auto& r : t->bob.rows())
      if (r.action == kind && r.position == 1) return r.isnew;
    return -1;
  };
  ASSERT_TRUE(view->isRunning());
  EXPECT_EQ(isNew("check"), 1);
  view->resetTable();
  EXPECT_EQ(isNew("check"), 1);

  // Shown again, it plays and becomes seen.
  t->bob.game->readyGame(1, view.get(), false, true);
  t->bob.game->play();
  run(200);
  EXPECT_EQ(isNew("check"), 1);
  settle();
  EXPECT_EQ(isNew("check"), 0);
}

TEST_F(TableView, FastForwardCutsASeenHandShortAndReplayFlashesAndAsks) {
  start();
  bobCalls();
  ASSERT_TRUE(t->act("amy", "check"));
  settle();
  // Shown again from the start of the hand, every row already seen: it
  // plays at the replay speed with the fast-forward button up.
  auto replayTime = [&](bool fastForward) {
    view->resetTable();
    t->bob.game->readyGame(1, view.get(), true, false);
    view->setSpeedModifier(_replayPlaybackSpeed);
    t->bob.game->play();
    run(700);
    EXPECT_EQ(view->fastForwardButton->alpha, 1);
    if (fastForward) tap(view->fastForwardButton.get());
    const double start = now();
    const double end = now() + 60000;
    while (view->isRunning() && now() < end) run(10);
    return now() - start;
  };
  const double slow = replayTime(false), fast = replayTime(true);
  EXPECT_GT(slow, 2000);
  EXPECT_LT(fast, slow / 4);
  EXPECT_DOUBLE_EQ(view->speedModifier(), _fastForwardSpeed);  // kept until set again
  EXPECT_FALSE(view->fastForwarding());
  run(400);
  EXPECT_EQ(view->fastForwardButton->alpha, 0);  // hidden when the run is out

  // Replay: the button is back; a tap darkens, flashes and asks for a replay.
  ASSERT_EQ(view->replayButton->alpha, 1);
  const int asked = count("replay");
  tap(view->replayTouch.get());
  EXPECT_EQ(count("replay"), asked + 1);
  EXPECT_DOUBLE_EQ(view->vignetteAlpha(), 0.3);
  EXPECT_NE(platform::display::findByName(platform::display::stage(), "replayFlash"), nullptr);
  run(400);
  EXPECT_EQ(platform::display::findByName(platform::display::stage(), "replayFlash"), nullptr);
  // Hidden, it takes no taps.
  view->startSequence({});
  run(400);
  tap(view->replayTouch.get());
  EXPECT_EQ(count("replay"), asked + 1);
}

TEST_F(TableView, BannersFollowTheTurnAndNameTheOpponent) {
  auto& b = *view->buttons;
  view->setP2Name("_random");
  const std::string shown = platform::upperAscii("Waiting for " + _l.get("random_substitute_name"));
  EXPECT_EQ(b.waitingText->text(), shown);
  view->setMyTurn(false, "g1");
  EXPECT_EQ(b.bannerInFront, "waiting");
  view->setMyTurn(true, "g1");
  EXPECT_EQ(b.bannerInFront, "next");
  EXPECT_EQ(b.getGroup()->child(b.getGroup()->numChildren() - 1), b.next.get());
  // The bar over the banner; hiding it drops the next banner too.
  view->enable(ViewButton::check);
  run(300);
  EXPECT_TRUE(barUp());
  view->disableAll();
  run(300);
  EXPECT_EQ(b.bannerInFront, "waiting");
  EXPECT_EQ(b.next->alpha, 0);
  EXPECT_EQ(b.waiting->alpha, 1);
  // A seen line naming the random opponent gets the real name.
  view->broadcast("_random checks", false, true);
  run(600);
  view->setP2Name("carla");
  EXPECT_EQ(b.waitingText->text(), "WAITING FOR CARLA");
  auto& line = view->gameText->lines[*view->gameText->firstLine - 1];
  EXPECT_EQ(line.text->text(), "CARLA CHECKS");
}

TEST_F(TableView, WriteHooksFollowTheSpeedAndTheDealerButtonShrinksOnlyWhenShown) {
  // A card slides in for the deal speed times the modifier in force when written.
  struct Case {
    double speed;
    double doneBy;  // ms
  };
  for (const Case& c : {Case{1, 500}, Case{0.6, 300}, Case{0, 0}}) {
    SCOPED_TRACE(c.speed);
    view->setSpeedModifier(c.speed);
    auto& card = view->p1(0);
    card.write(5);
    auto* face = card.widget->cardFace.get();
    if (c.doneBy > 0) {
      run(c.doneBy - 50);
      EXPECT_NE(face->y, 0);
    }
    run(60);
    EXPECT_EQ(face->y, 0);
    EXPECT_EQ(card.widget->currentKey(), 5);
  }

  // The dealer button: grows at once the first time; then shrinks, jumps and grows.
  auto* d = view->dealerButton.image.get();
  view->dealerButton.write(platform::Value("bottom"));
  run(1000);
  EXPECT_DOUBLE_EQ(d->xScale, 1);
  const double bottomY = d->y;
  EXPECT_LT(bottomY, css.kvk.maxY - view->playerCardH);
  view->dealerButton.write(platform::Value("top"));
  run(500);
  EXPECT_DOUBLE_EQ(d->y, bottomY);  // still shrinking where it was
  run(1500);
  EXPECT_DOUBLE_EQ(d->xScale, 1);
  EXPECT_DOUBLE_EQ(d->y - d->height() / 2, css.kvk.minY + view->playerCardH + 8);

  // A reset in the middle of a run stops it and keeps both speeds.
  view->setSpeedModifier(0.6);
  view->pause(5000, false, "long");
  view->broadcast("a line", true, false);
  view->startSequence({});
  ASSERT_TRUE(view->isRunning());
  view->resetTable();
  EXPECT_FALSE(view->isRunning());
  EXPECT_DOUBLE_EQ(view->speedModifier(), 0.6);
  EXPECT_DOUBLE_EQ(view->gameText->seq.speedModifier(), 0.6);
  EXPECT_DOUBLE_EQ(d->xScale, 0);
}

// A hand in progress as a player sees it, on both phone heights.
struct TableViewScreen : TableView, ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TableViewScreen, AHandMidwayReadsAsAPlayerSeesIt) {
  const auto [h, scale] = GetParam();
  TearDown();
  screen(320 * scale, h * scale);
  t = std::make_unique<Table>();
  build();
  start();
  ASSERT_NO_FATAL_FAILURE(toTheTurnWithCheckOffered());
  tap(view->buttons->bet.bg.get());
  run(400);
  tap(view->chipButtons->noms[0].bg.get());
  run(1500);

  ASSERT_TRUE(platform::render::screenshot(vantor::test::screenshotPath("table-view-320x" + std::to_string(h))));
  platform::Renderer& rd = platform::render::renderer();
  auto px = [&](double x, double y) { return rd.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)); };
  const auto& k = css.kvk;
  // The chip row over the footer: black cells, the bar and banners under it.
  EXPECT_TRUE(view->chipButtons->enabled);
  EXPECT_LT(px(css.W / 6 * 1.5, css.H - 3).g, 0.2);
  // The board's three flop cards face up (red or black faces), the turn's place empty.
  for (int i = 0; i < 3; ++i) {
    auto b = view->community(i).group()->contentBounds();
    platform::Color face = px(b.xMin + 2, b.yMax - 2);
    EXPECT_LT(face.g, 0.1) << i;
  }
  // The pot raised into view above the board.
  EXPECT_LT(view->potGroup->contentBounds().yMax, k.cardCommunityY + 1);
  EXPECT_DOUBLE_EQ(view->potGroup->y, k.potY);
  // The player's cards face up, the opponent's face down and teal.
  auto back = view->p2(0).group()->contentBounds();
  EXPECT_NEAR(px(back.xMin + 20, back.yMin + 15).g, 123 / 255.0, 0.05);
  // Nothing of the view outside the screen.
  for (platform::DisplayObject* o :
       {static_cast<platform::DisplayObject*>(view->gameText->getGroup()),
        static_cast<platform::DisplayObject*>(view->p1Stack->getGroup()),
        static_cast<platform::DisplayObject*>(view->p2Stack->getGroup()), static_cast<platform::DisplayObject*>(view->cards.get())}) {
    auto b = o->contentBounds();
    EXPECT_GE(b.yMin, 0);
    EXPECT_LE(b.yMax, css.H);
  }
}

INSTANTIATE_TEST_SUITE_P(PhoneHeights, TableViewScreen, ::testing::Values(std::pair{480, 1}, std::pair{568, 2}));

}  // namespace
}  // namespace vantor::tabletest
