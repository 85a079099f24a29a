/*
 * Wraps popup text into lines, builds one popup from its options, and runs it from fade-in to the
 * report that it has gone. `show` takes the record from `pop` and hands it to `build`, which needs
 * the background that `create` made. A button release passes through `makeButtonFunction` to
 * `dismiss`, then by timer to `startHide`, and ends as a report to `pop`. The timers on that path
 * carry the showing's number instead of the overlay, so a late one cannot act on a later popup.
 */
#include "scenes/scene_popup.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "functions/general.h"
#include "functions/gui.h"
#include "modules/AppContext.h"
#include "modules/FontOffset.h"
#include "modules/MenuButtons.h"
#include "modules/css.h"
#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "platform/transition.h"

namespace vantor {

using platform::Color;
using platform::Group;
using platform::Text;
using platform::Value;

namespace {

// The glyph band's height of a text placed with `setPosition`.
double glyphs(const Text& t) { return actualHeight(t); }

// A heading wider than the room beside the picture is squeezed sideways to
// fit, its height kept, as button labels are.
void squeezeTo(Text& t, double room) {
  const double w = t.measuredWidth();
  if (room > 0 && w > room) t.xScale = room / w;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in "é" (C3 A9) the test is false for C3 and
// true for A9, so only the first byte starts a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// ---------------------------------------------------------------- word wrap

std::vector<std::string> wrapPopupText(std::string_view text, int maxCharsPerLine,
                                       const std::function<bool(std::string_view)>& fits) {
  const EmText em = findEm(text);
  const std::string& plain = em.text;
  std::vector<std::size_t> starts;  // byte offset of each character
  for (std::size_t i = 0; i < plain.size(); ++i)
    if (!isContinuation(static_cast<unsigned char>(plain[i]))) starts.push_back(i);
  // Empty text still yields one empty line, so callers get at least one and `starts[first]` below
  // is valid.
  if (starts.empty()) return {""};
  // A limit of 5 makes the window 7: "one two three" gives "one", "two" and "three", since the
  // last blank within "one two" lies before "two".
  const std::size_t window = static_cast<std::size_t>(std::max(1, maxCharsPerLine + 2));

  std::vector<std::string> lines;
  std::size_t first = 0;  // character index where the piece starts
  for (;;) {
    const std::size_t from = starts[first];
    const std::size_t endChar = std::min(first + window, starts.size());
    bool last = endChar == starts.size();
    std::string piece = plain.substr(from, (last ? plain.size() : starts[endChar]) - from);
    if (!last) piece = rTrimFromSpace(piece);
    std::size_t to = from + piece.size();
    // Narrower still where the drawn line would not fit: back to an earlier
    // blank, else (one long word) a character at a time, keeping one.
    while (fits && !fits(trim(std::string_view(plain).substr(from, to - from)))) {
      const std::string_view cur = std::string_view(plain).substr(from, to - from);
      const std::size_t body = cur.find_first_not_of(' ');
      const std::size_t end = cur.find_last_not_of(' ');
      if (body == std::string_view::npos) break;
      const std::size_t blank = cur.rfind(' ', end);
      // Each cut lies before the current `to`, so every pass shortens the line until it fits or a
      // break ends the loop.
      std::size_t cut;
      // The blank must lie after the first visible character, or only blanks would remain. In "aa
      // bb " that blank is at 2, so the cut is at 3 and "bb" moves to the next line.
      if (blank != std::string_view::npos && blank > body) {
        cut = from + blank + 1;
      } else {
        cut = from + end;  // the last character's last byte
        while (cut > from && isContinuation(static_cast<unsigned char>(plain[cut]))) --cut;
        // Only one visible character is left: it stays, even if too wide, so that the line is not
        // emptied.
        if (cut <= from + body) break;
      }
      to = cut;
      // Text now remains after this line, even if the window had reached the end.
      last = false;
    }
    piece = plain.substr(from, to - from);

    const std::string line = trim(piece);
    const std::size_t lead = line.empty() ? piece.size() : piece.find(line);
    // Marked stretches in the line's bytes, in order.
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    for (const auto& run : em.runs) {
      // The run's start counts from 1; its end is inclusive from 1, which equals an exclusive end
      // from 0. Start 4 and end 6 become [3, 6).
      const std::size_t a0 = static_cast<std::size_t>(run.start - 1);
      std::size_t b0;
      if (run.endOf) b0 = static_cast<std::size_t>(*run.endOf);
      else if (a0 >= from && a0 < to) b0 = to;  // unclosed: to the end of its own line
      else continue;
      // A closed run may span several lines; each line takes only its own part.
      const std::size_t a = std::max(a0, from), b = std::min(b0, to);
      if (a >= b) continue;
      // Clamped to the trimmed line, then shifted: in the piece " ab " (lead 1) a run over bytes
      // [0, 3) becomes [0, 2), so blanks at the edges stay outside the tags.
      const std::size_t la = std::clamp<std::size_t>(a - from, lead, lead + line.size()) - lead;
      const std::size_t lb = std::clamp<std::size_t>(b - from, lead, lead + line.size()) - lead;
      if (la < lb) marks.emplace_back(la, lb);
    }
    std::string out;
    std::size_t at = 0;
    // Needs the marks in ascending order without overlap, since `a - at` is unsigned.
    for (auto [a, b] : marks) {
      out += line.substr(at, a - at);
      out += "<em>" + line.substr(a, b - a) + "</em>";
      at = b;
    }
    out += line.substr(at);
    lines.push_back(std::move(out));

    if (last) break;
    while (first < starts.size() && starts[first] < to) ++first;
  }
  return lines;
}

int markBackButtons(std::vector<PopupButton>& buttons) {
  int back = -1;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    auto& b = buttons[i];
    // If, of three buttons, only the second has no function and the caller marked the third, both
    // end up marked and the result is 2. If the caller marked the first instead, `back` is already
    // 0 and the second stays unmarked.
    if (buttons.size() == 1 || (!b.func && back < 0)) b.backButton = true;
    if (b.backButton) back = static_cast<int>(i);
  }
  return back;
}

// ---------------------------------------------------------------- the overlay

scene_popup* popupOverlay() {
  if (!platform::hasRuntime()) return nullptr;
  return dynamic_cast<scene_popup*>(platform::runtime().scenes().getScene(kPopupScene));
}

void scene_popup::create(platform::SceneEvent&) {
  const auto& st = css.popup;
  // Takes every touch, also while transparent.
  auto* bg = getBackground(st.fadeColor, view());
  bg->name = "popupBackground";
  bg->isHitTestable = true;
  bg->addEventListener("touch", [](platform::Event&) { return true; });
  bg->addEventListener("tap", [](platform::Event&) { return true; });
  background_ = bg;
  view()->alpha = 0;
}

void scene_popup::show(platform::SceneEvent& e) {
  if (e.phase != platform::ScenePhase::Will) return;
  const PopupOptions* options = pop.shownOptions();
  // Without a record `showing_` stays 0, which keeps `destroy` from reporting a popup that never
  // appeared.
  if (!options) return;
  showing_ = pop.showing();
  Sound_.play("menu", "newGameSlidePitched");
  popupVisible = true;
  buttonsEnabled = true;
  // Cleared before `build`, which sets it only when there is a back button.
  backButtonFunction = nullptr;
  id = options->id;
  build(*options);
  platform::analytics().screenView(options->analyticsName);

  platform::TransitionParams in;
  in.alpha = 1;
  in.time = 150;
  platform::transition::to(view(), in);
  if (auto* panel = popup.get()) {
    platform::TransitionParams up;
    up.y = options->y.value_or(css.popup.y);
    up.time = 150;
    up.delay = 100;
    up.easing = platform::easing::outQuad;
    platform::transition::to(panel, up);
  }
}

// Lays the panel out upwards: buttons, text or contents, text area, headings, frame. Local y grows
// downwards, so what stands above the panel's bottom edge has a negative y, and each part starts
// from the top of the one below. The frame and the text area begin with height 0 and get their
// size once the contents are measured.
void scene_popup::build(const PopupOptions& options) {
  const auto& st = css.popup;
  const Color panelColor = options.color.value_or(st.color);
  const Color textColor = options.textColor.value_or(st.textColor);
  const Color textColorEm = options.textColorEm.value_or(st.textColorEm);
  const double px = st.x, textX = st.textX;

  // Only the tint goes; the background stays hit-testable and still takes the touches.
  if (options.hideBackground) background_->alpha = 0;
  for (const auto& c : options.circles) {
    auto* ring = platform::display::newEllipse(view(), c.x, c.y, 2 * std::floor(c.width / 2), c.height);
    ring->name = "circle";
    ring->anchorX = ring->anchorY = 0.5;
    ring->setFillColor(1, 1, 1, 0.3f);
    ring->strokeWidth = 4;
    ring->strokeColor = css.colors.yellow;
    ring->setStrokeImage("img/brush2.png");
    ring->props["circle"] = true;
    platform::transition::blink(ring, 2000, "circleBlink");
    circles_.push_back(ring);
  }

  // The panel, bottom-up; its local y 0 is the panel's bottom edge.
  auto* panel = platform::display::newGroup(view());
  panel->name = "popup";
  popup = panel;
  auto* arrow = platform::display::newRect(panel, px + st.width / 2, 0, 40, 36);
  arrow->name = "popupArrow";
  arrow->anchorX = arrow->anchorY = 0.5;
  arrow->rotation = 45;
  arrow->setFillColor(panelColor);
  arrow->strokeWidth = st.strokeWidth - 1;
  arrow->strokeColor = st.strokeColor;
  if (options.hideArrow) arrow->alpha = 0;
  auto* frame = platform::display::newRoundedRect(panel, px, 0, st.width, 0, 8);
  frame->name = "popupFrame";
  frame->setFillColor(panelColor);
  frame->strokeWidth = st.strokeWidth;
  frame->strokeColor = st.strokeColor;
  frame->setStrokeImage("img/brush5.png");
  auto* textArea = platform::display::newRect(panel, px + st.textBgMargin, 0, st.width - 2 * st.textBgMargin, 0);
  textArea->name = "popupTextArea";
  textArea->setFillColor(options.textBgcolor.value_or(st.textBgColor));

  // Buttons, their bottoms textBgMargin + 20 above the panel's bottom.
  std::vector<PopupButton> buttons = options.buttons;
  // Works on a copy, because the marks are written into the buttons and the options are const.
  const int back = markBackButtons(buttons);
  const double buttonBottom = -(st.textBgMargin + 20);
  const double n = static_cast<double>(buttons.size());
  // Two buttons share the width less one margin: a body of 290 and a margin of 10 give 140 each,
  // the second starting 150 further right.
  const double bw = buttons.size() > 1 ? (st.bodyWidth - st.buttonMargin) / n : st.bodyWidth;
  double buttonTop = buttonBottom;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    auto handler = makeButtonFunction(buttons[i].func);
    // The back key gets the same handler as the button, so both pass the same `buttonsEnabled`
    // check.
    if (static_cast<int>(i) == back) backButtonFunction = handler;
    buttonOptions bo;
    bo.label = buttons[i].label;
    bo.id = buttons[i].id;
    bo.smaller = true;
    bo.font = css.fontLight;
    bo.x = textX + static_cast<double>(i) * (bw + st.buttonMargin);
    bo.y = buttonBottom;
    bo.anchorY = 1;
    bo.width = bw;
    bo.onEvent = handler;
    auto button = MenuButtons.create(bo);
    button->group()->name = "popupButton";
    panel->insert(button->group());
    buttonTop = buttonBottom - button->height;
  }
  const double textBottom = std::floor(buttonTop - st.textBottomMargin);

  // The text block, or the caller's contents, on the text bottom line.
  double contentsHeight = 0;
  if (!options.text.empty()) {
    auto* block = platform::display::newGroup(panel);
    block->name = "popupText";
    // Our faces run wider than the character limit assumes: a line is also
    // kept within the text width as drawn.
    platform::TextOptions measure;
    // Font and size must match those in `makePopupText`, or a line that fits here could be too
    // wide when drawn.
    measure.font = css.fontLight;
    measure.fontSize = st.fontSize;
    Text probe(measure);
    const auto lines = wrapPopupText(options.text, st.maxCharsPerLine, [&](std::string_view plain) {
      probe.setText(std::string(plain));
      return probe.measuredWidth() <= st.lineLength;
    });
    // Taken from the first text that has a height. Until it is known the lines stand at y 0; they
    // are moved into place afterwards.
    double glyphHeight = 0;
    std::vector<std::vector<Text*>> drawn;
    for (const auto& line : lines) {
      const EmText em = findEm(line);
      // The line's stretches [from, to) in order, each emphasised or not.
      std::vector<std::pair<std::size_t, std::size_t>> pieces;
      std::vector<bool> emph;
      std::size_t at = 0;
      // For "Hi Bob!" with "Bob" emphasised (start 4, end 6) the pieces are [0, 3), [3, 6) and [6,
      // 7).
      for (const auto& r : em.runs) {
        const std::size_t a = static_cast<std::size_t>(r.start - 1);
        const std::size_t b = r.endOf ? static_cast<std::size_t>(*r.endOf) : em.text.size();
        if (a > at) pieces.emplace_back(at, a), emph.push_back(false);
        if (b > a) pieces.emplace_back(a, b), emph.push_back(true);
        at = std::max(at, b);
      }
      // Adds the rest after the last run, or one empty piece for an empty line, so that each row
      // holds at least one text.
      if (at < em.text.size() || pieces.empty()) pieces.emplace_back(at, em.text.size()), emph.push_back(false);
      std::vector<Text*> row;
      double x = textX;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        auto* t = makePopupText(block, em.text.substr(pieces[k].first, pieces[k].second - pieces[k].first), x, 0,
                                emph[k] ? textColorEm : textColor);
        x += t->measuredWidth();
        row.push_back(t);
        if (glyphHeight == 0) glyphHeight = glyphs(*t);
      }
      drawn.push_back(std::move(row));
    }
    // Each line's glyph bottom one glyph height and the leading below the
    // previous one's, the last on the text bottom line.
    const double step = glyphHeight + st.textLeading;
    // Three lines with a step of 20 and a text bottom of -60 land at -100, -80 and -60. `drawn`
    // has at least one row here, so `size() - 1` does not wrap.
    for (std::size_t i = 0; i < drawn.size(); ++i)
      for (auto* t : drawn[i])
        setPosition(*t, t->x, textBottom - static_cast<double>(drawn.size() - 1 - i) * step, 0, 1);
    contentsHeight += static_cast<double>(drawn.size() - 1) * step + glyphHeight;
  }
  if (auto* custom = options.customContents.get()) {
    panel->insert(custom);
    const auto b = custom->localBounds();
    // Shifted by its own bounds, so its left and bottom edges meet the text's wherever its origin
    // lies: an `xMin` of -5 puts x at `textX` + 5.
    custom->x = textX - b.xMin;
    custom->y = textBottom - b.yMax;
    custom->isVisible = true;
    contentsHeight += b.height();
  }
  const double contentsTop = textBottom - contentsHeight;

  // The text area from textBgMargin + 4 above the bottom to textTopMargin
  // above the contents; the headings stand on its top.
  const double areaBottom = -(st.textBgMargin + 4);
  const double areaTop = contentsTop - st.textTopMargin - st.textBgMargin - 4;
  textArea->y = areaTop;
  textArea->setHeight(areaBottom - areaTop);
  const double heading = areaTop;
  double headX = textX;
  if (options.profileImage) {
    const double side = options.subTitle ? 50 : 34;
    auto* pic = platform::display::newRoundedRect(panel, textX, heading - side, side, side, 2);
    pic->name = "popupPicture";
    pic->strokeWidth = 2;
    pic->strokeColor = css.colors.red;
    pic->setStrokeImage("img/brush2.png");
    // The player's own picture file when there is one, else the theme's.
    const std::string own = *options.profileImage + ".jpg";
    // The theme's picture serves both when the file is missing and when it exists but cannot be
    // loaded.
    if (!(platform::files().exists(own, platform::Folder::Documents) &&
          pic->setFillImage(own, platform::Folder::Documents)))
      pic->setFillImage(css.defaultProfileImage);
    headX += side + 8;
  }
  dottedLine(heading + 6, textX, textX + st.lineLength, panel)->name = "popupLine";
  double titleBottom = heading - 8;
  if (options.subTitle) {
    auto* sub = platform::display::newText(panel, platform::upperAscii(*options.subTitle), 0, 0, css.font, 20);
    sub->name = "popupSubTitle";
    sub->setFillColor(css.colors.white);
    setPosition(*sub, headX, heading, 0, 1);
    squeezeTo(*sub, textX + st.lineLength - headX);
    const double h = glyphs(*sub);
    subTitle = sub;
    titleBottom = heading - h - 8;
  }
  auto* title = platform::display::newText(panel, platform::upperAscii(options.title), 0, 0, css.font, st.titleFontSize);
  title->name = "popupTitle";
  title->setFillColor(st.titleColor);
  setPosition(*title, headX, titleBottom, 0, 1);
  squeezeTo(*title, textX + st.lineLength - headX);
  const double titleTop = titleBottom - glyphs(*title);
  frame->y = titleTop - st.titleTopMargin;
  // The panel ends at y 0, so the height is the frame's top negated: a top of -300 gives 300. With
  // a `maxVisibleY` of 480 the panel is then placed at 780, which puts the frame's top exactly at
  // 480.
  frame->setHeight(-frame->y);

  // Just below the visible bottom of the screen; the showing moves it up.
  panel->y = css.maxVisibleY - frame->y;
}

platform::Text* scene_popup::makePopupText(Group* parent, const std::string& text, double x, double y, Color color) {
  auto* t = platform::display::newText(parent, text, 0, 0, css.fontLight, css.popup.fontSize);
  t->setFillColor(color);
  setPosition(*t, x, y, 0, 1);
  return t;
}

std::function<void(const ButtonEvent&)> scene_popup::makeButtonFunction(std::function<void()> fn) {
  // The overlay outlives none of its buttons, so the handler may hold it.
  return [this, fn = std::move(fn)](const ButtonEvent& event) {
    // The first release clears `buttonsEnabled`, so a second one, on another button or from the
    // back key, does nothing while the popup closes.
    if (event.phase != "release" || !buttonsEnabled) return;
    buttonsEnabled = false;
    dismiss();
    // The function may be empty; such a button just closes the popup.
    if (fn) fn();
  };
}

void scene_popup::dismiss() {
  if (dismissing_) return;
  dismissing_ = true;
  id.clear();
  buttonsEnabled = false;
  Sound_.play("menu", "newGameSlide");
  platform::transition::cancel("circleBlink");
  // An ellipse may be gone already, hence the check on each handle.
  for (auto& c : circles_)
    if (auto* o = c.get()) o->removeSelf();
  circles_.clear();
  if (auto* bg = background_.get()) {
    platform::TransitionParams out;
    out.alpha = 0;
    out.time = 150;
    platform::transition::to(bg, out);
  }
  // The timer gets the number and not `this`, since the overlay may be gone when it fires.
  const uint64_t s = showing_;
  fadeTimer_ = platform::timer::performWithDelay(150, [s] { startHide(s); });
}

// Counted from `dismiss`, the slide begins at 150 ms, ends at 350 and `pop` gets the report at
// 550. The overlay is looked up anew, and nothing happens if it is gone, belongs to another
// showing or has its report scheduled.
void scene_popup::startHide(uint64_t showing) {
  auto* overlay = popupOverlay();
  if (!overlay || overlay->showing_ != showing || overlay->reportDue_) return;
  // Set before `hideOverlay`, because `destroy` reads it and would otherwise report the same
  // showing a second time.
  overlay->reportDue_ = true;
  // This timer is kept in no member, so the overlay's removal does not stop the report.
  platform::timer::performWithDelay(400, [showing] { pop.dismissed(showing); });
  platform::runtime().scenes().hideOverlay("slideDown", 200);
}

void scene_popup::hide(platform::SceneEvent& e) {
  if (e.phase != platform::ScenePhase::Will) return;
  // Cleared before the event goes out, so a listener already finds the popup closed.
  popupVisible = false;
  if (e.parent) e.parent->dispatchEvent({{"name", "overlayEnded"}, {"sceneName", kPopupScene}});
}

void scene_popup::destroy(platform::SceneEvent&) {
  platform::timer::cancel(fadeTimer_);
  platform::transition::cancel("circleBlink");
  // Closed before its report was due (at once, or by anyone): report now,
  // right after the scene manager has finished with this overlay.
  if (!reportDue_ && showing_) {
    const uint64_t s = showing_;
    platform::timer::performWithDelay(0, [s] { pop.dismissed(s); });
  }
}

}  // namespace vantor
