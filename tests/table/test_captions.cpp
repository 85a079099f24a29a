// Action captions: sliding out from behind the hider, the one-second show
// of an action, the held bet preview, the row's layout, disabling, and the
// writers' sounds (the knock after "Check", pitched while fast-forwarding).
#include <gtest/gtest.h>

#include "config.h"
#include "modules/FontOffset.h"
#include "modules/Sequence.h"
#include "modules/css.h"
#include "modules/table/ActionText.h"
#include "table_fixture.h"

namespace vantor::tabletest {
namespace {

struct CaptionsTest : TableTest {
  // The opponent's caption under a line at 120, the player's over one at 360.
  ActionText top{"top", "top1"}, bottom{"bottom", "bottom1"};
  void SetUp() override {
    top.setPosition(135, 120);
    bottom.setPosition(135, 360);
  }
  static platform::Group& row(ActionText& c) { return *c.txtGroup.get(); }
  // Where the row rests once out: its big text's glyphs 8 from the line.
  static double restY(ActionText& c) {
    return c.y + c.margin + _f.getOffset(c.bigText->height(), 26, 0, c.anchorY);
  }
  // The row lies wholly on the hider's side of the line.
  static bool tucked(ActionText& c) {
    platform::Bounds r = row(c).contentBounds(), h = c.hider->contentBounds();
    return r.yMin >= h.yMin - 1e-6 && r.yMax <= h.yMax + 1e-6;
  }
};

TEST_F(CaptionsTest, AnActionSlidesOutStaysAndFadesWithinASecond) {
  top.addText("Call", "200");
  EXPECT_EQ(top.text->text(), "CALL");
  EXPECT_TRUE(tucked(top));
  EXPECT_DOUBLE_EQ(row(top).alpha, 0.7);
  run(200);
  EXPECT_DOUBLE_EQ(row(top).y, restY(top));
  EXPECT_GT(row(top).contentBounds().yMin, 120);
  EXPECT_FALSE(top.isVisible);  // out, but the next caption slides anew
  run(600);
  EXPECT_DOUBLE_EQ(row(top).alpha, 0.7);
  run(200);
  EXPECT_DOUBLE_EQ(row(top).alpha, 0);

  // The player's caption stands on its line, above the hider.
  bottom.addText("Bet", "50");
  EXPECT_TRUE(tucked(bottom));
  run(200);
  EXPECT_DOUBLE_EQ(row(bottom).y, restY(bottom));
  EXPECT_LT(row(bottom).contentBounds().yMax, 360);
}

TEST_F(CaptionsTest, ASecondCaptionDuringTheWaitSlidesInAnew) {
  top.addText("Bet", "100");
  run(400);
  top.addText("Raise", "300");
  EXPECT_TRUE(tucked(top));
  EXPECT_EQ(top.text->text(), "RAISE");
  EXPECT_EQ(top.bigText->text(), "300");
  run(200);
  EXPECT_DOUBLE_EQ(row(top).y, restY(top));
  // The first caption's fade-out was stopped: still shown for 600 ms more.
  run(599);
  EXPECT_DOUBLE_EQ(row(top).alpha, 0.7);
}

TEST_F(CaptionsTest, HeldPreviewStaysAndAFollowingCaptionFadesInPlace) {
  bottom.addText("Raise?", "+ 100", true, "50 CALL");
  run(3000);
  EXPECT_DOUBLE_EQ(row(bottom).alpha, 0.7);
  EXPECT_TRUE(bottom.isVisible);
  double y = row(bottom).y;
  // Held again: the texts change in place.
  bottom.addText("All in?", "1950", true);
  EXPECT_EQ(bottom.text->text(), "ALL IN?");
  EXPECT_DOUBLE_EQ(row(bottom).y, y);
  // A plain caption without a hide first: no slide, then the usual fade.
  bottom.addText("Bet", "1950");
  EXPECT_DOUBLE_EQ(row(bottom).y, y);
  run(500 + 600);
  EXPECT_DOUBLE_EQ(row(bottom).alpha, 0.7);
  run(200);
  EXPECT_DOUBLE_EQ(row(bottom).alpha, 0);
}

TEST_F(CaptionsTest, RowLaysOutPreTextAmountAndWord) {
  struct Case {
    const char *word, *amount, *pre;
  } cases[] = {{"Raise?", "+ 100", "50 CALL"}, {"Call", "20", ""}, {"Check", "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    top.addText(c.word, c.amount, true, c.pre);
    platform::Text &p = *top.preText.get(), &b = *top.bigText.get(), &t = *top.text.get();
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(b.x, *c.pre ? p.x + p.width() + 2 : 0);
    EXPECT_DOUBLE_EQ(t.x, *c.amount ? b.x + b.width() + 2 : 0);
    // The row starts at the caption's x.
    EXPECT_DOUBLE_EQ(row(top).contentBounds().xMin, 135);
  }
}

TEST_F(CaptionsTest, DisabledIgnoresCaptionsButStillHides) {
  top.hide();  // before the first caption only marks it hidden
  EXPECT_FALSE(top.initialized);
  top.addText("Call", "20", true);
  run(300);
  top.disable();
  top.addText("Fold");
  EXPECT_EQ(top.text->text(), "CALL");
  top.hide();
  run(800);
  EXPECT_TRUE(tucked(top));
  EXPECT_DOUBLE_EQ(row(top).alpha, 0);
  top.enable();
  top.addText("Fold");
  EXPECT_EQ(top.text->text(), "FOLD");
}

TEST_F(CaptionsTest, WritersSoundTheSlideAndTheKnock) {
  Sequence seq("Main game sequence");
  ActionTextWriter topWriter(seq, 1, top), bottomWriter(seq, 1, bottom);
  struct Case {
    bool fastForward;
    double topKnockAfter, bottomKnockAfter, pitch;
  } cases[] = {{false, 500, 500, 1}, {true, 0, 500, _fastForwardSoundSpeed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fastForward);
    audio.played.clear();
    seq.reset();
    if (c.fastForward) seq.fastForward();
    double t0 = now();
    topWriter.write(platform::Value{{"text", "Check"}});
    bottomWriter.write(platform::Value{{"text", "Check"}, {"amount", ""}});
    run(1000);
    ASSERT_EQ(audio.played.size(), 4u);
    int knocks = 0;
    for (const auto& p : audio.played) {
      EXPECT_DOUBLE_EQ(p.pitch, c.pitch) << p.name;
      if (p.name == "actionSlide") {
        EXPECT_DOUBLE_EQ(p.at, t0);
      }
      if (p.name == "check") ++knocks;
    }
    EXPECT_EQ(knocks, 2);
    EXPECT_DOUBLE_EQ(audio.played[2].at - t0, c.topKnockAfter);
    EXPECT_DOUBLE_EQ(audio.played[3].at - t0, c.bottomKnockAfter);
    EXPECT_EQ(top.text->text(), "CHECK");
    run(1000);
  }
  // Another table's captions stay silent; an amount may come as a number.
  ActionTextWriter other(seq, 2, top);
  audio.played.clear();
  other.write(platform::Value{{"text", "Call"}, {"amount", 40}});
  run(600);
  EXPECT_TRUE(audio.played.empty());
  EXPECT_EQ(top.bigText->text(), "40");
}

}  // namespace
}  // namespace vantor::tabletest
