// The game-text roll: which line takes each text, the fading steps down the
// roll, queued movements one after another at the roll's speed, and the
// rewrites of the lines; and the game-over bar's texts, colours and slide.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/FontOffset.h"
#include "modules/css.h"
#include "modules/table/GameOver.h"
#include "modules/table/NotificationRoll.h"
#include "platform/text.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

struct GameTextTest : TableTest {
  std::unique_ptr<NotificationRoll> roll;
  void SetUp() override {
    roll = std::make_unique<NotificationRoll>(3, css.fontLight, 19, css.kvk.gameText.x, css.kvk.gameText.y, 0.9, 0.2);
  }
  platform::Text& line(int i) { return *roll->lines[i - 1].text.get(); }
  std::string texts() {
    std::string s;
    for (int i = 1; i <= roll->lineCount; ++i) s += (i > 1 ? "|" : "") + line(i).text();
    return s;
  }
};

TEST_F(GameTextTest, EachTextEntersOnTopAndTheOlderOnesStepDownAndFade) {
  const double step = 0.7 / 3;
  struct Case {
    const char* text;
    const char* lines;  // line 1 .. 4
    int newest;
    double alphas[4];
  } cases[] = {
      {"BLINDS 10/20", "|||BLINDS 10/20", 4, {0.9 - step, 0.9 - step, 0.9 - step, 0.9}},
      {"YOU BET 40", "YOU BET 40|||BLINDS 10/20", 1, {0.9, 0.9 - 2 * step, 0.9 - 2 * step, 0.9 - step}},
      {"OPPONENT CALLS", "YOU BET 40|OPPONENT CALLS||BLINDS 10/20", 2, {0.9 - step, 0.9, 0, 0.9 - 2 * step}},
      {"FLOP", "YOU BET 40|OPPONENT CALLS|FLOP|BLINDS 10/20", 3, {0.9 - 2 * step, 0.9 - step, 0.9, 0}},
      // The line that has just faded out takes the next text.
      {"TURN", "YOU BET 40|OPPONENT CALLS|FLOP|TURN", 4, {0, 0.9 - 2 * step, 0.9 - step, 0.9}},
  };
  double d = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    roll->addText(c.text);
    run(500);
    if (d == 0) d = roll->lineHeight + NotificationRoll::kLineGap;
    EXPECT_EQ(texts(), c.lines);
    EXPECT_EQ(roll->firstLine, c.newest);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(line(i).alpha, c.alphas[i - 1], 1e-9) << "line " << i;
      // Steps of one line height and the gap below the game-text point.
      double rank = std::round((line(i).y - line(c.newest).y) / d);
      if (line(i).alpha > 0) {
        EXPECT_NEAR(line(i).y - line(c.newest).y, rank * d, 1e-9);
      }
    }
  }
  // The newest line's glyphs start at the game-text point.
  platform::Text probe({.text = "TURN", .font = css.fontLight, .fontSize = 19});
  vantor::setPosition(probe, roll->x, roll->y);
  EXPECT_DOUBLE_EQ(line(4).y, probe.y);
  EXPECT_GT(roll->lineHeight, 8);
}

TEST_F(GameTextTest, QueuedTextsMoveOneAfterAnotherAtTheRollsSpeed) {
  roll->addText("ONE");
  roll->addText("TWO");
  run(250);
  EXPECT_EQ(texts(), "|||ONE");
  run(250);
  EXPECT_EQ(texts(), "TWO|||ONE");
  EXPECT_DOUBLE_EQ(line(1).alpha, 0);
  run(500);
  EXPECT_DOUBLE_EQ(line(1).alpha, 0.9);
  EXPECT_FALSE(roll->seq.isRunning());

  // Fast-forwarding: a movement takes 50 ms.
  roll->seq.setSpeedModifier(0.1);
  roll->addText("THREE");
  run(49);
  EXPECT_LT(line(2).alpha, 0.9);
  run(1);
  EXPECT_DOUBLE_EQ(line(2).alpha, 0.9);

  // At once: no waiting for the queue.
  roll->seq.setSpeedModifier(1);
  roll->addText("FOUR", true);
  EXPECT_EQ(line(3).text(), "FOUR");
  run(500);
  EXPECT_DOUBLE_EQ(line(3).alpha, 0.9);

  // A reset drops what is queued.
  roll->addText("FIVE");
  roll->addText("SIX");
  roll->reset();
  run(1000);
  EXPECT_EQ(texts(), "TWO|THREE|FOUR|FIVE");
}

TEST_F(GameTextTest, RewritesKeepOrReplaceLines) {
  EXPECT_EQ(roll->getfirstLineRightX(), 0);
  EXPECT_EQ(roll->getfirstLineBottomY(), 0);
  roll->findReplaceInLines("Random opponent", "bob");  // before the lines exist: nothing
  roll->addText("RANDOM OPPONENT CALLS", true);
  roll->addText("YOU WIN", true);
  roll->addText("Random opponent bets", true);
  roll->addText("YOU WIN", true);
  run(500);
  roll->findReplaceInLines("Random opponent", "bob");
  EXPECT_EQ(texts(), "YOU WIN|BOB BETS|YOU WIN|BOB CALLS");
  EXPECT_NEAR(roll->getfirstLineRightX(), line(3).x + line(3).width(), 1e-9);
  EXPECT_GT(roll->getfirstLineBottomY(), roll->y);
  roll->hideLinesExceptFirst();
  run(700);
  EXPECT_DOUBLE_EQ(line(1).alpha, 0.9 - 2 * 0.7 / 3);  // the older "YOU WIN" stays
  EXPECT_DOUBLE_EQ(line(2).alpha, 0);
  EXPECT_DOUBLE_EQ(line(3).alpha, 0.9);
  EXPECT_DOUBLE_EQ(line(4).alpha, 0);
  roll->clear();
  EXPECT_EQ(texts(), "|||");
}

using GameOverTest = TableTest;

TEST_F(GameOverTest, SaysWonOrLostAndHowMuchOnItsColour) {
  struct Case {
    bool won;
    long long bet;
    bool timedOut;
    const char* text;
    platform::Color color;
  } cases[] = {
      {true, 100, false, "YOU WON $200 ON THIS TABLE", css.colors.blue},
      {false, 100, true, "YOU LOST $200 ON THIS TABLE. THE TABLE TIMED OUT", {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GameOver bar(3);
    int hidden = 0;
    bar.hideTable = [&](int) { ++hidden; };
    EXPECT_FALSE(bar.group->isVisible);
    EXPECT_EQ(bar.txt->text(), "GAME OVER");
    bar.show(c.won, c.bet, c.timedOut);
    EXPECT_EQ(bar.txt->text(), c.text);
    EXPECT_EQ(bar.bg->fill.color, c.color);
    // It rises from just below the screen to the footer's place.
    EXPECT_DOUBLE_EQ(bar.group->y, css.H);
    run(250);
    EXPECT_LT(bar.group->y, css.H);
    run(250);
    EXPECT_DOUBLE_EQ(bar.group->y, css.H - 52);
    // The text alone, centred; where the button would be, a tap does nothing.
    EXPECT_DOUBLE_EQ(bar.txt->x, std::floor((css.W - bar.txt->width()) / 2));
    EXPECT_GE(bar.txt->x, css.kvk.horizontalMargin);  // set smaller rather than cut
    EXPECT_LE(bar.txt->x + bar.txt->width(), css.W - css.kvk.horizontalMargin);
    platform::touch::tap(bar.hideButton->contentBounds().xMin + 14, css.H - 27);
    EXPECT_EQ(hidden, 0);
    // A second show while up changes nothing.
    bar.show(!c.won, 5, !c.timedOut);
    EXPECT_EQ(bar.txt->text(), c.text);
    EXPECT_EQ(bar.bg->fill.color, c.color);
    bar.hide();
    EXPECT_FALSE(bar.group->isVisible);
  }
}

}  // namespace
}  // namespace vantor::tabletest
