// The popup overlay's rules that need no screen: the word wrap with its
// emphasis marks, and which button serves the back key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenes/scene_popup.h"

namespace vantor::test {
namespace {

using Lines = std::vector<std::string>;

// Reads the character length from each lead byte, then requires that many bytes with continuation
// bytes after the lead, so a line cut inside a character fails at one side of the cut. Only this
// structure is checked, not whether the code point is a permitted one. An empty string passes.
bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // 0xC3 >> 5 is 6, so two bytes; a continuation byte such as 0xA9 matches no pattern and gives
    // 0, which rejects a string that starts mid-character.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test also keeps s[i + k] below in range when the last character is cut short.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PopupWrapTest, LinesBreakAfterTheLastBlankOfTheirWindow) {
  const std::string word40 = repeat("w", 40);
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case {
    const char* what;
    std::string text;
    // The expected lines allow two characters more than this: 31 gives a window of 33, 8 gives 10.
    int maxChars;
    Lines want;
  };
  // Marks take no room in the window. With limit 8, "the big prize goes on" is cut after the last
  // blank in its first ten characters, leaving "the big"; "prize goes" would fill the next ten
  // exactly, but the cut still falls at the blank inside them, so "prize" stands alone.
  const std::vector<Case> cases = {
      {"33 characters with blanks stay one line", "aaaa bbbb cccc dddd eeee ffff ggg", 31,
       {"aaaa bbbb cccc dddd eeee ffff ggg"}},
      {"34 are cut after the last blank of the first 33", "aaaa bbbb cccc dddd eeee ffff gggg", 31,
       {"aaaa bbbb cccc dddd eeee ffff", "gggg"}},
      {"a 40-character word splits at 33", word40, 31, {repeat("w", 33), repeat("w", 7)}},
      {"a narrower limit", "one two three four", 6, {"one two", "three", "four"}},
      {"characters, not bytes, fill the window", repeat(e, 30) + " x", 31, {repeat(e, 30) + " x"}},
      {"a long word of two-byte characters", repeat(e, 40), 31, {repeat(e, 33), repeat(e, 7)}},
      {"three-byte characters", repeat("\xE2\x82\xAC", 12), 8, {repeat("\xE2\x82\xAC", 10), repeat("\xE2\x82\xAC", 2)}},
      {"an empty text is one empty line", "", 31, {""}},
      {"blanks at a cut are trimmed", "abc   def", 3, {"abc", "def"}},
      {"a run across a break is marked on both lines", "the <em>big prize goes</em> on", 8,
       {"the <em>big</em>", "<em>prize</em>", "<em>goes</em> on"}},
      {"an unclosed run emphasises the rest of its own line only", "ab <em>cd ef gh ij", 6,
       {"ab <em>cd</em>", "ef gh ij"}},
      {"marks follow their characters past trimmed blanks", "abcdefgh    <em>xy</em>", 8,
       {"abcdefgh", "<em>xy</em>"}},
      {"a run on the blanks of a cut leaves no empty pair", "abc<em> </em>def", 2, {"abc", "def"}},
      {"an emphasised multibyte word", "<em>" + repeat(e, 5) + "</em> z", 3, {"<em>" + repeat(e, 5) + "</em>", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Lines got = wrapPopupText(c.text, c.maxChars);
    EXPECT_EQ(got, c.want);
    for (const auto& line : got) EXPECT_TRUE(validUtf8(line)) << line;
  }
}

// Where the drawn line would be too wide, the cut comes earlier: at an
// earlier blank, or inside a word too wide alone; the character limit holds.
TEST(PopupWrapTest, ALineTooWideWhenDrawnIsCutEarlier) {
  // Counts the bytes that are not continuation bytes, hence characters. The inner lambda holds n
  // by value because it outlives the call to upTo.
  auto upTo = [](std::size_t n) {  // a face whose characters are all one unit wide
    return [n](std::string_view s) {
      std::size_t chars = 0;
      for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
      return chars <= n;
    };
  };
  const std::string e = "\xC3\xA9";
  struct Case {
    const char* what;
    std::string text;
    std::size_t width;
    Lines want;
  };
  // All texts but the 34-character one fit the 33-character window, so only the width cuts them:
  // at 8, "aaa bbb" (7) fits and "aaa bbb ccc" (11) does not. The last case holds only if the
  // marks are left out of the measuring, since "<em>aaa</em>" is itself 12 characters.
  const std::vector<Case> cases = {
      {"an earlier blank", "aaa bbb ccc ddd", 8, {"aaa bbb", "ccc ddd"}},
      {"a word too wide alone", "abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"two-byte characters of a long word", e + e + e + e + e, 2, {e + e, e + e, e}},
      {"the character limit still cuts first", "aaaa bbbb cccc dddd eeee ffff gggg", 100,
       {"aaaa bbbb cccc dddd eeee ffff", "gggg"}},
      {"a run keeps its marks across the extra cut", "<em>aaa bbb</em> ccc", 5, {"<em>aaa</em>", "<em>bbb</em>", "ccc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Lines got = wrapPopupText(c.text, 31, upTo(c.width));
    EXPECT_EQ(got, c.want);
    for (const auto& line : got) EXPECT_TRUE(validUtf8(line)) << line;
  }
}

// Every cut of a long mixed text lands between characters, and the lines
// together keep every character.
TEST(PopupWrapTest, NoCutFallsInsideACharacter) {
  std::string text;
  // Cycles through three-, two- and four-byte characters, with a blank after every seventh from
  // the first: 30 characters and 5 blanks. That is 35 in all, so even limit 31 has to cut, while
  // limits 1 and 2 must also split the seven-character words.
  for (int i = 0; i < 30; ++i) text += (i % 3 == 0 ? "\xE2\x82\xAC" : i % 3 == 1 ? "\xC3\xBC" : "\xF0\x9F\x82\xA1") + std::string(i % 7 == 0 ? " " : "");
  for (int limit : {1, 2, 5, 31}) {
    SCOPED_TRACE(limit);
    std::string joined;
    for (const auto& line : wrapPopupText(text, limit)) {
      EXPECT_TRUE(validUtf8(line));
      joined += line;
    }
    // Blanks are dropped from both sides before comparing, because the wrap trims them at cuts.
    // Removing them byte by byte is sound, as no byte of a multibyte character equals a blank.
    std::string plain;
    for (char ch : text)
      if (ch != ' ') plain += ch;
    std::string joinedPlain;
    for (char ch : joined)
      if (ch != ' ') joinedPlain += ch;
    EXPECT_EQ(joinedPlain, plain);
  }
}

TEST(PopupBackButtonTest, TheLastMarkedButtonServesTheBackKey) {
  auto f = [] {};
  struct Case {
    const char* what;
    std::vector<PopupButton> buttons;
    // Index of the button that serves the back key, or -1 for none.
    int want;
  };
  // A lone button serves whether or not it has a function. Among several, a caller's mark beats a
  // button without a function on either side of it; with no mark, the first button without a
  // function is taken.
  const std::vector<Case> cases = {
      {"one button without a function", {PopupButton("OK")}, 0},
      {"one button with a function", {PopupButton("Go", f)}, 0},
      {"Exit marked, Cancel without a function", {PopupButton("Exit", f, true), PopupButton("Cancel")}, 0},
      {"Back without a function, Invite with one", {PopupButton("Back"), PopupButton("Invite", f)}, 0},
      {"Yes and No both with functions", {PopupButton("Yes", f), PopupButton("No", f)}, -1},
      {"a later caller's mark wins", {PopupButton("A"), PopupButton("B", f, true)}, 1},
      {"only the first unmarked one is taken", {PopupButton("A", f), PopupButton("B"), PopupButton("C")}, 1},
      {"no buttons", {}, -1},
  };
  // Copied per case, so c.buttons is not const and the table stays as written whatever the call
  // marks.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(markBackButtons(c.buttons), c.want);
  }
}

}  // namespace
}  // namespace vantor::test
