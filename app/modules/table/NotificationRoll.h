#pragma once
// A table's game texts as a short roll of lines: a new text enters on the
// top line while the older lines move down one step and grow fainter, and
// the oldest leaves the roll. One spare line beyond those asked for takes
// the next text once it has faded out, so line objects are made once.
//
// The roll has its own step sequence ("GameText sequence"): each queued
// text's 500 ms movement runs after the previous one's, at that sequence's
// speed, independent of the table's sequence. `addText` with the immediate
// flag animates at once instead (and may overlap a running movement).
// Lines are placed by their glyphs (`setPosition`): a line's `nextY` is
// where its glyph top's last movement ends, counted on from there for the
// life of the roll.
#include <optional>
#include <string>
#include <vector>

#include "modules/Sequence.h"
#include "platform/display.h"

namespace vantor {

class NotificationRoll : public Writable {
 public:
  static constexpr double kLineGap = 8;
  static constexpr int kMoveMs = 500, kHideMs = 700;

  NotificationRoll(int visibleLines, std::string fontName, double fontSize, double x, double y, double beginAlpha = 1,
                   double lastAlpha = 0.3);

  void init();
  void addText(const std::string& text, bool immediate = false);
  // The view's game-text hook: the text alone, queued.
  void write(const platform::Value& value) override;
  void clear();
  void reset();
  void hideLinesExceptFirst();
  void findReplaceInLines(const std::string& search, const std::string& replacement);
  double getfirstLineRightX() const;
  double getfirstLineBottomY() const;
  platform::Group* getGroup() const { return group.get(); }

  int lineCount;
  std::string fontName;
  double fontSize, x, y;
  Sequence seq{"GameText sequence"};
  bool initialized = false;
  platform::Handle<platform::Group> group;
  struct Line {
    platform::Handle<platform::Text> text;
    double nextY = 0;
  };
  std::vector<Line> lines;  // lines[0] is line 1
  double lineHeight = 0;
  double lastVisibleY = 0;
  int nextTextLine;         // 1-based
  double beginAlpha, lastAlpha;
  std::string lastAddedText;
  std::optional<int> firstLine;  // 1-based

 private:
  // A placed line's text y less its glyph top.
  double lineOffset_ = 0;
};

}  // namespace vantor
