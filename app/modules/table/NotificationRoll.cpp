/*
 * Keeps a fixed ring of text objects and reuses them for each new message, turning every added
 * text into one movement of all lines. The constructor only makes the group, and the lines appear
 * on the first `addText` or an earlier `init`. Target positions and the ring index advance at the
 * call, even when the visible movement waits in `seq`, so queued and immediate texts share one
 * bookkeeping.
 */
#include "modules/table/NotificationRoll.h"

#include "modules/FontOffset.h"
#include "modules/table/PlayerNames.h"
#include "platform/text.h"
#include "platform/transition.h"

namespace vantor {

NotificationRoll::NotificationRoll(int visibleLines, std::string font, double size, double atX, double atY,
                                   double begin, double last)
    : lineCount(visibleLines + 1),
      fontName(std::move(font)),
      fontSize(size),
      x(atX),
      y(atY),
      nextTextLine(visibleLines + 1),
      beginAlpha(begin),
      lastAlpha(last) {
  platform::Group* g = platform::display::newGroup(nullptr);
  g->name = "gameText";
  group = g;
}

void NotificationRoll::init() {
  using namespace platform;
  // Repeated calls are harmless, and a missing group leaves `initialized` false, so `addText` then
  // finds no lines and returns.
  if (initialized) return;
  Group* g = group.get();
  if (!g) return;
  initialized = true;
  for (int i = 1; i <= lineCount; ++i) {
    // Measured on a capital: an empty line has no glyph box to measure.
    Text* t = display::newText(g, "X", 0, 0, fontName, fontSize);
    t->name = "line" + std::to_string(i);
    t->setFillColor(1, 1, 1);
    vantor::setPosition(*t, x, y);
    if (i == 1) {
      lineHeight = actualHeight(*t);
      lastVisibleY = actualY(*t) + (lineCount - 1) * (lineHeight + kLineGap);
      // `setPosition` places by glyph top while a transition moves the text's own y; this
      // difference, measured once on the "X", converts between them for all lines.
      lineOffset_ = t->y - y;
    }
    t->setText("");
    lines.push_back({t, y});
  }
}

void NotificationRoll::write(const platform::Value& value) {
  addText(value.is_string() ? value.get<std::string>() : platform::scalarText(value));
}

void NotificationRoll::addText(const std::string& str, bool immediate) {
  using namespace platform;
  lastAddedText = str;
  init();
  if (lines.empty()) return;
  Text* entering = lines[nextTextLine - 1].text.get();
  if (!entering) return;
  if (immediate) {
    entering->setText(str);
    double boxH = lines[0].text ? lines[0].text->height() : lineHeight;
    vantor::setPosition(*entering, x, y - boxH);
    entering->alpha = 0;
  } else {
    // The step may run much later, so it captures copies and a handle, which is checked again
    // then. Setting the text now would change a line that earlier queued movements still use.
    Handle<Text> line = entering;
    double top = y - lineHeight;
    double atX = x;
    seq.addFunction(
        [line, str, atX, top] {
          if (Text* t = line.get()) {
            t->setText(str);
            vantor::setPosition(*t, atX, top);
            t->alpha = 0;
          }
        },
        "game text in");
  }
  firstLine = nextTextLine;

  for (int i = 1; i <= lineCount; ++i) {
    Line& l = lines[i - 1];
    if (i == nextTextLine) l.nextY = y;
    else l.nextY += lineHeight + kLineGap;
    // With y 100, a step of 20, three visible lines and alphas 1 to 0.3, `lastVisibleY` is 160:
    // tops at 100, 120 and 140 get 1, 0.77 and 0.53. From 160 on the next check forces 0, so
    // `lastAlpha` itself is only approached.
    double alpha = beginAlpha - (beginAlpha - lastAlpha) * (l.nextY - y) / (lastVisibleY - y);
    if (l.nextY >= lastVisibleY || alpha < 0) alpha = 0;
    TransitionParams p;
    p.y = l.nextY + lineOffset_;
    p.alpha = alpha;
    p.time = kMoveMs;
    p.easing = easing::outQuad;
    Text* t = l.text.get();
    if (!t) continue;
    if (immediate) transition::to(t, p);
    else seq.addTransitionTo(t, p, i == lineCount, "game text line " + std::to_string(i));
  }
  // With four lines the entering order is 4, 1, 2, 3, then 4 again.
  nextTextLine = nextTextLine == lineCount ? 1 : nextTextLine + 1;
  if (!immediate) seq.start();
}

void NotificationRoll::clear() {
  // Positions and the ring index stay, so the next text continues the rotation.
  for (Line& l : lines)
    if (auto* t = l.text.get()) t->setText("");
}

void NotificationRoll::reset() { seq.reset(); }

void NotificationRoll::hideLinesExceptFirst() {
  using namespace platform;
  for (Line& l : lines) {
    Text* t = l.text.get();
    // Lines are matched by text, so an older line with the same words also stays.
    if (!t || t->text() == lastAddedText) continue;
    TransitionParams p;
    p.alpha = 0;
    p.time = kHideMs;
    transition::to(t, p);
  }
}

void NotificationRoll::findReplaceInLines(const std::string& search, const std::string& replacement) {
  std::string from = platform::upperAscii(search), to = platform::upperAscii(replacement);
  for (Line& l : lines) {
    platform::Text* t = l.text.get();
    if (!t) continue;
    // Every line ends up in upper case, even without a match.
    t->setText(replaceEvery(platform::upperAscii(t->text()), from, to));
  }
}

double NotificationRoll::getfirstLineRightX() const {
  if (!firstLine) return 0;
  const platform::Text* t = lines[*firstLine - 1].text.get();
  return t ? t->x + t->width() : 0;
}

double NotificationRoll::getfirstLineBottomY() const {
  if (!firstLine) return 0;
  const platform::Text* t = lines[*firstLine - 1].text.get();
  return t ? t->y + t->height() : 0;
}

}  // namespace vantor
