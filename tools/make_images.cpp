// Writes every image the screens load into the given resource folder, drawn
// with Cairo: the theme "default" under "img/default/" (the card and digit
// glyph sheets, the pot and stack labels, the card tile and the icons) and
// the theme-free pictures under "img/" (brushes, shades, the mascot), and
// the invitation's shared picture (a JPEG). Sizes
// are content units; each image is written at 1x and, where the display
// draws it larger than its pixels, as "@2x" and "@4x" variants drawn from the
// same shapes. Sheet frames and label heights are fixed by the widgets that
// cut and measure them, so they come from tables here, never from the art.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "modules/table/GlyphFrames.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
constexpr Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The style table's colours.
constexpr Rgb kWhite = rgb255(255, 255, 255);
constexpr Rgb kBlack = rgb255(14, 37, 45);
constexpr Rgb kMain = rgb255(0, 169, 165);
constexpr Rgb kGreenOnBlack = rgb255(122, 211, 204);
constexpr Rgb kRed = rgb255(255, 78, 23);
constexpr Rgb kYellow = rgb255(255, 248, 0);
constexpr Rgb kButton = rgb255(49, 69, 76);
constexpr Rgb kDeepTeal = rgb255(0, 123, 119);

void paint(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void circle(cairo_t* cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, rx, ry);
  circle(cr, 0, 0, 1);
  cairo_restore(cr);
}

void strokeStyle(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void polyline(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts) {
  bool first = true;
  for (auto [x, y] : pts) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
}

// A white round-capped stroke through the points: the single-line marks.
void whiteStroke(cairo_t* cr, double width, std::initializer_list<std::pair<double, double>> pts) {
  paint(cr, kWhite);
  strokeStyle(cr, width);
  polyline(cr, pts);
  cairo_stroke(cr);
}

// Later drawing clears what it covers: marks cut out of a filled shape.
void cutting(cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR); }
void covering(cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_OVER); }

// ---- lettering: the faces the game's texts use, so labels match them

enum class Face { Bold, Heavy };

// Ink of a text set with its capitals capHeight tall: the font size and
// the ink box at that size, relative to the pen on the baseline.
struct TextInk {
  double size, x, y, w, h;
};

TextInk measure(cairo_t* cr, const std::string& text, Face face, double capHeight) {
  if (face == Face::Bold) cairo_select_font_face(cr, "Roboto Condensed", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  else cairo_select_font_face(cr, "Roboto Black", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 100);
  cairo_text_extents_t h;
  cairo_text_extents(cr, "H", &h);
  double size = 100 * capHeight / h.height;
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return {size, e.x_bearing, e.y_bearing, e.width, e.height};
}

// Fills a text with its baseline at baseline and its ink centred on cx (or,
// with alignRight, ending at cx); squeezed sideways to maxWidth when wider.
void letter(cairo_t* cr, const std::string& text, Face face, double capHeight, double cx, double baseline,
            double maxWidth, bool alignRight = false) {
  TextInk ink = measure(cr, text, face, capHeight);
  double sx = ink.w > maxWidth ? maxWidth / ink.w : 1;
  cairo_save(cr);
  double left = alignRight ? cx - ink.w * sx : cx - ink.w * sx / 2;
  cairo_translate(cr, left, baseline);
  cairo_scale(cr, sx, 1);
  cairo_move_to(cr, -ink.x, 0);
  cairo_text_path(cr, text.c_str());
  cairo_restore(cr);
  cairo_fill(cr);
}

// ---- suits, drawn in a w x h box at (x, y)

void heartPath(cairo_t* cr) {
  cairo_move_to(cr, 0.5, 0.97);
  cairo_curve_to(cr, 0.30, 0.80, 0.02, 0.60, 0.02, 0.33);
  cairo_curve_to(cr, 0.02, 0.14, 0.16, 0.03, 0.30, 0.03);
  cairo_curve_to(cr, 0.40, 0.03, 0.47, 0.09, 0.5, 0.18);
  cairo_curve_to(cr, 0.53, 0.09, 0.60, 0.03, 0.70, 0.03);
  cairo_curve_to(cr, 0.84, 0.03, 0.98, 0.14, 0.98, 0.33);
  cairo_curve_to(cr, 0.98, 0.60, 0.70, 0.80, 0.5, 0.97);
  cairo_close_path(cr);
}

void stemPath(cairo_t* cr) {
  cairo_move_to(cr, 0.46, 0.66);
  cairo_curve_to(cr, 0.46, 0.82, 0.40, 0.92, 0.28, 0.98);
  cairo_line_to(cr, 0.72, 0.98);
  cairo_curve_to(cr, 0.60, 0.92, 0.54, 0.82, 0.54, 0.66);
  cairo_close_path(cr);
}

void suit(cairo_t* cr, char s, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w, h);
  switch (s) {
    case 'H':
      heartPath(cr);
      break;
    case 'D':
      cairo_move_to(cr, 0.5, 0.0);
      cairo_curve_to(cr, 0.62, 0.18, 0.76, 0.34, 0.92, 0.5);
      cairo_curve_to(cr, 0.76, 0.66, 0.62, 0.82, 0.5, 1.0);
      cairo_curve_to(cr, 0.38, 0.82, 0.24, 0.66, 0.08, 0.5);
      cairo_curve_to(cr, 0.24, 0.34, 0.38, 0.18, 0.5, 0.0);
      cairo_close_path(cr);
      break;
    case 'S':
      cairo_move_to(cr, 0.5, 0.02);
      cairo_curve_to(cr, 0.68, 0.22, 0.98, 0.38, 0.98, 0.60);
      cairo_curve_to(cr, 0.98, 0.76, 0.86, 0.84, 0.73, 0.84);
      cairo_curve_to(cr, 0.62, 0.84, 0.54, 0.78, 0.5, 0.70);
      cairo_curve_to(cr, 0.46, 0.78, 0.38, 0.84, 0.27, 0.84);
      cairo_curve_to(cr, 0.14, 0.84, 0.02, 0.76, 0.02, 0.60);
      cairo_curve_to(cr, 0.02, 0.38, 0.32, 0.22, 0.5, 0.02);
      cairo_close_path(cr);
      stemPath(cr);
      break;
    case 'C':
      circle(cr, 0.5, 0.25, 0.215);
      circle(cr, 0.245, 0.585, 0.215);
      circle(cr, 0.755, 0.585, 0.215);
      circle(cr, 0.5, 0.52, 0.16);
      stemPath(cr);
      break;
  }
  cairo_restore(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

// ---- the glyph sheets (frames in sheet pixels, 1-based order as the widgets
// look them up)

using Frame = vantor::GlyphFrameRect;
using vantor::kDigitHeight;
const std::vector<Frame> kCardFrames(std::begin(vantor::kCardGlyphFrames), std::end(vantor::kCardGlyphFrames));
const std::vector<Frame> kDigitFrames(std::begin(vantor::kDigitGlyphFrames), std::end(vantor::kDigitGlyphFrames));

// Digits and the label words share one cap line and baseline, so a label
// followed by digits of the same height reads as one line.
constexpr double kDigitCap = 250;
constexpr double kDigitBaseline = (kDigitHeight + kDigitCap) / 2;
// The blank between a label's word and the first digit, in label pixels.
constexpr double kLabelGap = 64;

void cardSheet(cairo_t* cr, double, double) {
  paint(cr, kWhite);
  for (const Frame& f : kCardFrames) {
    std::string n = f.name;
    if (n == "C" || n == "D" || n == "H" || n == "S") {
      suit(cr, n[0], f.x + 5, f.y + 4, f.w - 10, f.h - 8);
    } else {
      const double cap = 70;
      letter(cr, n == "T" ? "10" : n, Face::Bold, cap, f.x + f.w / 2.0, f.y + (f.h + cap) / 2, f.w - 8);
    }
  }
}

void digitSheet(cairo_t* cr, double, double) {
  paint(cr, kBlack);
  for (const Frame& f : kDigitFrames)
    letter(cr, f.name, Face::Bold, kDigitCap, f.x + f.w / 2.0, f.y + kDigitBaseline, f.w - 14);
}

void label(cairo_t* cr, const char* word, double w) {
  paint(cr, kWhite);
  letter(cr, word, Face::Bold, kDigitCap, w - kLabelGap, kDigitBaseline, w - kLabelGap - 20, true);
}
void potLabel(cairo_t* cr, double w, double) { label(cr, "POT", w); }
void stackLabel(cairo_t* cr, double w, double) { label(cr, "STACK", w); }

// The card tile: white, tinted by the widget (base tile, suit colour, back).
void cardTile(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  roundedRect(cr, 0, 0, w, h, 14);
  cairo_fill(cr);
}

// ---- icons (white unless said; the screens give them their alphas)

void back(cairo_t* cr, double w, double h) {
  whiteStroke(cr, w * 0.12, {{w * 0.62, h * 0.2}, {w * 0.32, h * 0.5}, {w * 0.62, h * 0.8}});
}

void cross(cairo_t* cr, double w, double h, double from, double width) {
  strokeStyle(cr, w * width);
  polyline(cr, {{w * from, h * from}, {w * (1 - from), h * (1 - from)}});
  polyline(cr, {{w * (1 - from), h * from}, {w * from, h * (1 - from)}});
  cairo_stroke(cr);
}
void closeIcon(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  cross(cr, w, h, 0.24, 0.11);
}
void deleteX(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  cross(cr, w, h, 0.3, 0.12);
}

void check(cairo_t* cr, double w, double h) {
  whiteStroke(cr, w * 0.12, {{w * 0.2, h * 0.53}, {w * 0.42, h * 0.75}, {w * 0.81, h * 0.28}});
}

void gear(cairo_t* cr, double w, double h) {
  const double cx = w / 2, cy = h / 2, outer = w * 0.47, inner = w * 0.35;
  const int teeth = 8;
  const double step = 2 * kPi / teeth, half = step * 0.2;
  paint(cr, kWhite);
  for (int i = 0; i < teeth; ++i) {
    double a = i * step - kPi / 2;
    cairo_arc(cr, cx, cy, inner, a - step / 2 + half * 0.6, a - half * 1.2);
    cairo_arc(cr, cx, cy, outer, a - half, a + half);
    cairo_arc(cr, cx, cy, inner, a + half * 1.2, a + step / 2 - half * 0.6);
  }
  cairo_close_path(cr);
  circle(cr, cx, cy, w * 0.15);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void dealer(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  circle(cr, w / 2, h / 2, w * 0.48);
  cairo_fill(cr);
  paint(cr, kBlack);
  strokeStyle(cr, w * 0.035);
  circle(cr, w / 2, h / 2, w * 0.39);
  cairo_stroke(cr);
  letter(cr, "D", Face::Heavy, h * 0.4, w / 2, h * 0.7, w * 0.6);
}

void triangleDown(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  polyline(cr, {{0, 0}, {w, 0}, {w / 2, h}});
  cairo_close_path(cr);
  cairo_fill(cr);
}

void nextArrow(cairo_t* cr, double w, double h) {
  whiteStroke(cr, 2.2, {{w * 0.22, h * 0.12}, {w * 0.78, h * 0.5}, {w * 0.22, h * 0.88}});
}

void stats(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  const double bw = 4.4, gap = (w - 3 * bw) / 2;
  const double heights[] = {0.42, 0.7, 1.0};
  for (int i = 0; i < 3; ++i) {
    double bh = (h - 1) * heights[i];
    roundedRect(cr, i * (bw + gap), h - bh, bw, bh, 1.2);
  }
  cairo_fill(cr);
}

void person(cairo_t* cr, double cx, double top, double s) {
  circle(cr, cx, top + 4.6 * s, 4.6 * s);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, top + 20.5 * s, 8.8 * s, kPi, 2 * kPi);
  cairo_line_to(cr, cx + 8.8 * s, top + 21.5 * s);
  cairo_line_to(cr, cx - 8.8 * s, top + 21.5 * s);
  cairo_close_path(cr);
}
void friends(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  person(cr, w * 0.66, 1.5, 0.9);
  cairo_fill(cr);
  // A clear rim keeps the front figure apart from the one behind.
  cutting(cr);
  strokeStyle(cr, 2.4);
  person(cr, w * 0.36, 0.5, 1.0);
  cairo_stroke_preserve(cr);
  covering(cr);
  paint(cr, kWhite);
  cairo_fill(cr);
}

void cashier(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  circle(cr, w / 2, h / 2, w * 0.48);
  cairo_fill(cr);
  cutting(cr);
  letter(cr, "$", Face::Heavy, h * 0.52, w / 2, h * 0.76, w);
  covering(cr);
}

void profile(cairo_t* cr, double w, double h) {
  paint(cr, kButton);
  cairo_paint(cr);
  paint(cr, rgb255(93, 120, 128));
  circle(cr, w / 2, h * 0.39, w * 0.17);
  ellipse(cr, w / 2, h * 1.0, w * 0.36, h * 0.33);
  cairo_fill(cr);
}

// A white rounded square with a mark cut out of it, as the share icons are.
template <class Mark>
void tile(cairo_t* cr, double w, double h, Mark mark) {
  paint(cr, kWhite);
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, w * 0.22);
  cairo_fill(cr);
  cutting(cr);
  mark();
  covering(cr);
}

void bird(cairo_t* cr, double w, double h) {
  cairo_save(cr);
  cairo_translate(cr, w * 0.5, h * 0.54);
  cairo_scale(cr, w / 26, h / 26);
  ellipse(cr, -0.5, 1.0, 6.5, 4.6);  // body
  circle(cr, 4.6, -2.6, 3.2);        // head
  cairo_fill(cr);
  polyline(cr, {{7.2, -3.6}, {10.2, -3.0}, {7.4, -1.4}});  // beak
  cairo_fill(cr);
  polyline(cr, {{-2.6, -1.6}, {-8.4, -6.8}, {-6.2, 0.2}});  // wing
  cairo_fill(cr);
  polyline(cr, {{-6.0, 1.6}, {-10.0, 3.4}, {-4.6, 4.4}});  // tail
  cairo_fill(cr);
  cairo_restore(cr);
}
void twitterIcon(cairo_t* cr, double w, double h) { tile(cr, w, h, [&] { bird(cr, w, h); }); }
void facebookIcon(cairo_t* cr, double w, double h) {
  tile(cr, w, h, [&] { letter(cr, "f", Face::Heavy, h * 0.62, w * 0.56, h * 0.86, w); });
}
void shareMark(cairo_t* cr, double w, double h) {
  const double r = w * 0.095;
  strokeStyle(cr, w * 0.07);
  polyline(cr, {{w * 0.68, h * 0.3}, {w * 0.32, h * 0.5}, {w * 0.68, h * 0.7}});
  cairo_stroke(cr);
  circle(cr, w * 0.68, h * 0.3, r);
  circle(cr, w * 0.32, h * 0.5, r);
  circle(cr, w * 0.68, h * 0.7, r);
  cairo_fill(cr);
}
void androidShareIcon(cairo_t* cr, double w, double h) { tile(cr, w, h, [&] { shareMark(cr, w, h); }); }
void rateHeartIcon(cairo_t* cr, double w, double h) {
  tile(cr, w, h, [&] { suit(cr, 'H', w * 0.22, h * 0.25, w * 0.56, h * 0.52); });
}
void envelope(cairo_t* cr, double w, double h) {
  roundedRect(cr, w * 0.2, h * 0.3, w * 0.6, h * 0.42, w * 0.04);
  cairo_fill(cr);
  covering(cr);
  paint(cr, kWhite);
  strokeStyle(cr, w * 0.05);
  polyline(cr, {{w * 0.24, h * 0.35}, {w * 0.5, h * 0.55}, {w * 0.76, h * 0.35}});
  cairo_stroke(cr);
}
void emailIcon(cairo_t* cr, double w, double h) { tile(cr, w, h, [&] { envelope(cr, w, h); }); }
void thumb(cairo_t* cr, double w, double h) {
  cairo_save(cr);
  cairo_scale(cr, w / 26, h / 26);
  roundedRect(cr, 5.2, 11.6, 3.4, 8.6, 0.8);                 // cuff
  roundedRect(cr, 9.6, 10.6, 11.0, 9.6, 2.2);                // fist
  polyline(cr, {{9.6, 12.6}, {12.4, 5.2}, {14.8, 5.6}, {14.4, 11.6}});  // thumb
  cairo_close_path(cr);
  cairo_restore(cr);
  cairo_fill(cr);
}
void fbLikeIcon(cairo_t* cr, double w, double h) { tile(cr, w, h, [&] { thumb(cr, w, h); }); }

void rosette(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  const int bumps = 12;
  const double cx = w / 2, cy = h / 2;
  for (int i = 0; i < bumps; ++i) {
    double a = 2 * kPi * i / bumps;
    circle(cr, cx + std::cos(a) * w * 0.37, cy + std::sin(a) * h * 0.37, w * 0.11);
  }
  circle(cr, cx, cy, w * 0.4);
  cairo_fill(cr);
}

void vMark(cairo_t* cr, double w, double h) {
  whiteStroke(cr, w * 0.11, {{w * 0.33, h * 0.34}, {w * 0.5, h * 0.68}, {w * 0.67, h * 0.34}});
}

void chatBubble(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  roundedRect(cr, w * 0.04, h * 0.04, w * 0.92, h * 0.68, w * 0.22);
  polyline(cr, {{w * 0.2, h * 0.6}, {w * 0.46, h * 0.68}, {w * 0.16, h * 0.96}});
  cairo_close_path(cr);
  cairo_fill(cr);
  cutting(cr);
  for (int i = 0; i < 3; ++i) circle(cr, w * (0.3 + 0.2 * i), h * 0.38, w * 0.065);
  cairo_fill(cr);
  covering(cr);
}

void replay(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  const double cx = w / 2, cy = h * 0.53, r = w * 0.33;
  strokeStyle(cr, w * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_arc(cr, cx, cy, r, -kPi * 0.62, kPi * 1.2);
  cairo_stroke(cr);
  // Arrow head at the open end, pointing along the turn.
  double a = -kPi * 0.62, ex = cx + std::cos(a) * r, ey = cy + std::sin(a) * r;
  polyline(cr, {{ex - w * 0.02, ey - h * 0.22}, {ex + w * 0.24, ey + h * 0.02}, {ex - w * 0.06, ey + h * 0.2}});
  cairo_close_path(cr);
  cairo_fill(cr);
}

void fastForward(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  strokeStyle(cr, 1.2);
  for (double x0 : {w * 0.06, w * 0.5}) {
    polyline(cr, {{x0, h * 0.17}, {x0 + w * 0.44, h * 0.5}, {x0, h * 0.83}});
    cairo_close_path(cr);
  }
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

void nudge(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, h / 2);
  cairo_fill(cr);
  cutting(cr);
  const double cx = w / 2;
  cairo_move_to(cr, cx - 4.6, 12.6);
  cairo_curve_to(cr, cx - 3.6, 11.6, cx - 3.6, 10, cx - 3.6, 8);
  cairo_curve_to(cr, cx - 3.6, 5.4, cx - 2, 3.8, cx, 3.8);
  cairo_curve_to(cr, cx + 2, 3.8, cx + 3.6, 5.4, cx + 3.6, 8);
  cairo_curve_to(cr, cx + 3.6, 10, cx + 3.6, 11.6, cx + 4.6, 12.6);
  cairo_close_path(cr);
  circle(cr, cx, 13.9, 1.3);
  cairo_fill(cr);
  strokeStyle(cr, 1.1);
  for (int side : {-1, 1}) {
    polyline(cr, {{cx + side * 6.6, 5.4}, {cx + side * 7.6, 8.6}});
    polyline(cr, {{cx + side * 9.0, 4.4}, {cx + side * 10.4, 9.6}});
  }
  cairo_stroke(cr);
  covering(cr);
}

void labelClose(cairo_t* cr, double w, double h) {
  paint(cr, kBlack);
  circle(cr, w / 2, h / 2, w * 0.47);
  cairo_fill(cr);
  paint(cr, kWhite);
  cross(cr, w, h, 0.33, 0.1);
}

void newWindow(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  strokeStyle(cr, 1.2);
  polyline(cr, {{6.0, 2.6}, {2.0, 2.6}, {2.0, 10.0}, {9.4, 10.0}, {9.4, 6.0}});
  cairo_stroke(cr);
  polyline(cr, {{5.4, 6.6}, {10.2, 1.8}});
  polyline(cr, {{7.0, 1.8}, {10.2, 1.8}, {10.2, 5.0}});
  cairo_stroke(cr);
}

void chip(cairo_t* cr, double cx, double cy, double rx, double ry, double thick) {
  // Side, then top face with the edge marks.
  paint(cr, rgb255(210, 222, 224));
  cairo_rectangle(cr, cx - rx, cy, 2 * rx, thick);
  ellipse(cr, cx, cy + thick, rx, ry);
  cairo_fill(cr);
  paint(cr, kMain);
  for (double f : {-0.72, -0.18, 0.36}) cairo_rectangle(cr, cx + f * rx, cy + ry * 0.2, rx * 0.3, thick + ry * 0.55);
  cairo_fill(cr);
  paint(cr, kWhite);
  ellipse(cr, cx, cy, rx, ry);
  cairo_fill(cr);
  paint(cr, kMain);
  strokeStyle(cr, ry * 0.35);
  ellipse(cr, cx, cy, rx * 0.66, ry * 0.62);
  cairo_stroke(cr);
}
void chipStack(cairo_t* cr, double w, double h) {
  const double rx = w * 0.4, ry = h * 0.15, thick = h * 0.14;
  for (int i = 0; i < 4; ++i) chip(cr, w / 2, h - ry - thick - 1 - i * (thick + 1), rx, ry, thick);
}

void buttonShape(cairo_t* cr, double w, double h) {
  paint(cr, kWhite);
  roundedRect(cr, 0, 0, w, h, 6);
  cairo_fill(cr);
}

// ---- pictures outside the theme

// Periodic value noise in 0..1 over a tile of the given cells, smooth.
struct TileNoise {
  int cells;
  std::vector<double> v;
  TileNoise(int cells, uint32_t seed) : cells(cells), v(cells * cells) {
    for (double& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = ((seed >> 8) & 0xffff) / 65535.0;
    }
  }
  double at(double u, double t) const {  // u, t in tile units 0..1
    double x = u * cells, y = t * cells;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto g = [&](int i, int j) { return v[((j % cells + cells) % cells) * cells + ((i % cells + cells) % cells)]; };
    double a = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * fx;
    double b = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }
};

// Per-pixel pictures: fn(u, v) gives colour and alpha at a point of the
// unit square; the image's own pixel grid is walked, so every variant
// samples the same picture.
struct Rgba {
  double r, g, b, a;
};
template <class Fn>
void perPixel(cairo_t* cr, Fn fn) {
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_surface_flush(s);
  int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      Rgba c = fn((x + 0.5) / pw, (y + 0.5) / ph);
      double a = std::clamp(c.a, 0.0, 1.0);
      auto q = [&](double ch) { return static_cast<uint32_t>(std::lround(std::clamp(ch, 0.0, 1.0) * a * 255)); };
      uint32_t px = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = px;
    }
  cairo_surface_mark_dirty(s);
}

// A brush: white, its opacity mottled like a painted stroke; the tile
// repeats seamlessly along a shape's edge.
void brush(cairo_t* cr, int cells, uint32_t seed, double floor) {
  TileNoise coarse(cells, seed), fine(cells * 2, seed * 7 + 3);
  perPixel(cr, [&](double u, double v) {
    double n = 0.65 * coarse.at(u, v) + 0.35 * fine.at(u, v);
    return Rgba{1, 1, 1, floor + (1 - floor) * n};
  });
}
// Kept faint: the look is flat, the grain only softens long edges.
void brush2(cairo_t* cr, double, double) { brush(cr, 8, 21, 0.86); }
void brush4(cairo_t* cr, double, double) { brush(cr, 6, 43, 0.84); }
void brush5(cairo_t* cr, double, double) { brush(cr, 5, 87, 0.88); }

double smoothstep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Dark towards the edges, clear in the middle.
void vignette(cairo_t* cr, double, double) {
  perPixel(cr, [](double u, double v) {
    double dx = (u - 0.5) * 2, dy = (v - 0.5) * 2;
    double d = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
    return Rgba{0, 0, 0, 0.9 * smoothstep(0.35, 1.0, d)};
  });
}

// A shade that deepens downwards into the list background.
void gradient(cairo_t* cr, double, double) {
  perPixel(cr, [](double, double v) { return Rgba{kBlack.r, kBlack.g, kBlack.b, 0.92 * smoothstep(0.3, 1.0, v)}; });
}

// The tourney summary's swinging band: a sunburst with rings in the
// theme's colours.
void sunburst(cairo_t* cr, double w, double h) {
  const double cx = w / 2, cy = h / 2, R = std::hypot(w, h);
  paint(cr, kMain);
  cairo_paint(cr);
  paint(cr, kGreenOnBlack);
  const int rays = 28;
  for (int i = 0; i < rays; i += 2) {
    double a0 = 2 * kPi * i / rays, a1 = 2 * kPi * (i + 1) / rays;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, R, a0, a1);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
  const Rgb rings[] = {kYellow, kRed, kDeepTeal, kWhite};
  double r = w * 0.3;
  for (Rgb c : rings) {
    paint(cr, c);
    circle(cr, cx, cy, r);
    cairo_fill(cr);
    r -= w * 0.06;
  }
}

// The mascot: a card with a dealer's visor, waving, a chip in the other hand.
void mascot(cairo_t* cr, double w, double h) {
  paint(cr, kBlack, 0.25);
  ellipse(cr, 150, 424, 96, 11);
  cairo_fill(cr);
  // Legs and feet.
  paint(cr, kBlack);
  strokeStyle(cr, 17);
  polyline(cr, {{122, 320}, {114, 398}});
  polyline(cr, {{178, 320}, {188, 398}});
  cairo_stroke(cr);
  ellipse(cr, 104, 408, 22, 11);
  ellipse(cr, 198, 408, 22, 11);
  cairo_fill(cr);
  // Arms: the left one waves, the right one holds a chip.
  strokeStyle(cr, 14);
  cairo_move_to(cr, 66, 214);
  cairo_curve_to(cr, 40, 204, 28, 180, 30, 150);
  cairo_move_to(cr, 234, 226);
  cairo_curve_to(cr, 258, 236, 266, 254, 262, 276);
  cairo_stroke(cr);
  paint(cr, kWhite);
  circle(cr, 30, 140, 14);
  cairo_fill(cr);
  paint(cr, kBlack);
  strokeStyle(cr, 4);
  circle(cr, 30, 140, 14);
  cairo_stroke(cr);
  // The chip.
  paint(cr, kRed);
  circle(cr, 262, 290, 28);
  cairo_fill(cr);
  paint(cr, kWhite);
  for (int i = 0; i < 6; ++i) {
    double a = kPi * i / 3;
    cairo_save(cr);
    cairo_translate(cr, 262, 290);
    cairo_rotate(cr, a);
    cairo_rectangle(cr, 20, -4.5, 8, 9);
    cairo_restore(cr);
  }
  cairo_fill(cr);
  strokeStyle(cr, 3);
  circle(cr, 262, 290, 17);
  cairo_stroke(cr);
  // Body: the card, slightly turned.
  cairo_save(cr);
  cairo_translate(cr, 150, 200);
  cairo_rotate(cr, -0.05);
  cairo_translate(cr, -150, -200);
  paint(cr, kBlack);
  roundedRect(cr, 56, 66, 188, 262, 24);
  cairo_fill(cr);
  paint(cr, kWhite);
  roundedRect(cr, 62, 72, 176, 250, 19);
  cairo_fill(cr);
  paint(cr, kMain);
  strokeStyle(cr, 4);
  roundedRect(cr, 74, 84, 152, 226, 12);
  cairo_stroke(cr);
  // Corner marks.
  paint(cr, kRed);
  letter(cr, "V", Face::Heavy, 24, 92, 118, 30);
  suit(cr, 'H', 82, 124, 20, 18);
  // Belly spade.
  paint(cr, kMain);
  suit(cr, 'S', 112, 228, 76, 74);
  // Face.
  paint(cr, kBlack);
  ellipse(cr, 124, 160, 12, 16);
  ellipse(cr, 176, 160, 12, 16);
  cairo_fill(cr);
  paint(cr, kWhite);
  circle(cr, 128, 154, 4.5);
  circle(cr, 180, 154, 4.5);
  cairo_fill(cr);
  paint(cr, kRed, 0.35);
  ellipse(cr, 102, 190, 12, 7);
  ellipse(cr, 198, 190, 12, 7);
  cairo_fill(cr);
  paint(cr, kBlack);
  strokeStyle(cr, 6);
  cairo_move_to(cr, 128, 194);
  cairo_curve_to(cr, 138, 210, 162, 210, 172, 194);
  cairo_stroke(cr);
  strokeStyle(cr, 5);
  polyline(cr, {{110, 134}, {132, 130}});
  polyline(cr, {{168, 130}, {190, 134}});
  cairo_stroke(cr);
  cairo_restore(cr);
  // The visor over the card's top.
  paint(cr, kDeepTeal);
  cairo_move_to(cr, 74, 84);
  cairo_curve_to(cr, 90, 40, 210, 40, 226, 84);
  cairo_close_path(cr);
  cairo_fill(cr);
  paint(cr, kGreenOnBlack);
  ellipse(cr, 150, 86, 104, 16);
  cairo_fill(cr);
  paint(cr, kBlack);
  strokeStyle(cr, 4);
  ellipse(cr, 150, 86, 104, 16);
  cairo_stroke(cr);
  (void)w;
  (void)h;
}

// The summary slide's mascot: the same figure, smaller, standing at the
// right of its picture from the upper third down, so that beside it the
// slide's texts stay readable; the rest of the picture is clear.
void slideMascot(cairo_t* cr, double w, double h) {
  const double k = 0.7;
  cairo_save(cr);
  cairo_translate(cr, w - 300 * k, h * 0.2);
  cairo_scale(cr, k, k);
  mascot(cr, 300, 440);
  cairo_restore(cr);
}

// The invitation's shared picture: the mascot on the sunburst over the
// game's name.
void invitation(cairo_t* cr, double w, double h) {
  sunburst(cr, w, h);
  cairo_save(cr);
  cairo_translate(cr, w / 2 - 150 * 1.05, 18);
  cairo_scale(cr, 1.05, 1.05);
  mascot(cr, 300, 440);
  cairo_restore(cr);
  paint(cr, kBlack);
  cairo_rectangle(cr, 0, h - 118, w, 118);
  cairo_fill(cr);
  paint(cr, kWhite);
  letter(cr, "VANTOR", Face::Heavy, 58, w / 2, h - 40, w - 40);
  paint(cr, kRed);
  cairo_rectangle(cr, 0, h - 122, w, 6);
  cairo_fill(cr);
}

// ---- the table of images

using Draw = void (*)(cairo_t*, double, double);

struct Art {
  const char* path;  // under the resource folder
  int w, h;          // content units: the size the screens draw it at
  bool variants;     // "@2x" and "@4x" too
  Draw draw;
};

// The glyph sheets and the labels are drawn far above the size they are
// shown at (a 356 high digit becomes 34 to 72 units), so they need no
// variants; the card sheet's glyphs reach their pixel size on the players'
// cards at "@2x", so it has them.
const std::vector<Art> kImages = {
    // The table screen.
    {"img/default/cards/cardSprites.png", 512, 512, true, cardSheet},
    {"img/default/numbersSprite.png", 860, 718, false, digitSheet},
    {"img/default/pot.png", 726, 356, false, potLabel},
    {"img/default/stack.png", 1070, 356, false, stackLabel},
    {"img/default/cardBG.png", 180, 96, true, cardTile},
    {"img/default/dealerButton.png", 26, 26, true, dealer},
    {"img/default/triangle.png", 8, 6, true, triangleDown},
    {"img/default/replay.png", 20, 20, true, replay},
    {"img/default/fastForward.png", 22, 18, true, fastForward},
    {"img/default/chatPointed.png", 24, 26, true, chatBubble},
    // Headers, controls and the lobby.
    {"img/default/back.png", 26, 26, true, back},
    {"img/default/close.png", 26, 26, true, closeIcon},
    {"img/default/check.png", 26, 26, true, check},
    {"img/default/options.png", 30, 30, true, gear},
    {"img/default/nextArrow.png", 12, 56, true, nextArrow},
    {"img/default/statsIcon.png", 18, 20, true, stats},
    {"img/default/friends.png", 31, 22, true, friends},
    {"img/default/cashierIcon.png", 22, 22, true, cashier},
    {"img/default/default_profile_image.png", 80, 80, true, profile},
    {"img/default/vIconBg.png", 30, 30, true, rosette},
    {"img/default/vIcon.png", 30, 30, true, vMark},
    {"img/default/nudge.png", 36, 18, true, nudge},
    {"img/default/deleteX.png", 26, 26, true, deleteX},
    {"img/default/labelCloseButton.png", 16, 16, true, labelClose},
    {"img/default/new_window.png", 12, 12, true, newWindow},
    {"img/default/chipStack.png", 36, 30, true, chipStack},
    // Sharing.
    {"img/default/twitter.png", 26, 26, true, twitterIcon},
    {"img/default/facebook.png", 26, 26, true, facebookIcon},
    {"img/default/androidShare.png", 26, 26, true, androidShareIcon},
    {"img/default/twitter_l.png", 32, 32, true, twitterIcon},
    {"img/default/facebook_l.png", 32, 32, true, facebookIcon},
    {"img/default/androidShare_l.png", 32, 32, true, androidShareIcon},
    {"img/default/twitterFront.png", 26, 26, true, twitterIcon},
    {"img/default/fbLike.png", 26, 26, true, fbLikeIcon},
    {"img/default/emailFront.png", 26, 26, true, emailIcon},
    {"img/default/rateHeart.png", 26, 26, true, rateHeartIcon},
    // Outside the theme: brushes for strokes, shades, pictures.
    {"img/brush2.png", 32, 32, true, brush2},
    {"img/brush4.png", 32, 32, true, brush4},
    {"img/brush5.png", 32, 32, true, brush5},
    {"img/buttonRounded.png", 200, 42, true, buttonShape},
    {"img/vignette.png", 320, 480, false, vignette},
    {"img/gradient.png", 320, 400, false, gradient},
    {"img/tourneyInfo70s.png", 420, 420, true, sunburst},
    {"img/vantor.png", 300, 440, true, slideMascot},
    // A JPEG kept under this name among the resources; the invitation copies
    // it out as "shareImage.jpg".
    {"shareImage.jpg.txt", 600, 600, false, invitation},
};

std::string variantPath(const std::string& path, int scale) {
  if (scale == 1) return path;
  auto dot = path.rfind('.');
  return path.substr(0, dot) + "@" + std::to_string(scale) + "x" + path.substr(dot);
}

bool writeJpeg(cairo_surface_t* s, const std::filesystem::path& file) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = cairo_image_surface_get_width(s);
  c.image_height = cairo_image_surface_get_height(s);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<unsigned char> row(c.image_width * 3);
  while (c.next_scanline < c.image_height) {
    // The picture is opaque, so its premultiplied pixels are its colours.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(data + c.next_scanline * stride);
    for (unsigned x = 0; x < c.image_width; ++x) {
      row[x * 3] = (px[x] >> 16) & 0xff;
      row[x * 3 + 1] = (px[x] >> 8) & 0xff;
      row[x * 3 + 2] = px[x] & 0xff;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool writeImage(const std::filesystem::path& file, const Art& art, int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, art.w * scale, art.h * scale);
  cairo_t* cr = cairo_create(s);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
  cairo_scale(cr, scale, scale);
  art.draw(cr, art.w, art.h);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  std::filesystem::create_directories(file.parent_path());
  // Written beside and moved in, so a reader never sees half a file.
  std::filesystem::path tmp = file;
  tmp += ".part";
  if (endsWith(art.path, ".jpg.txt")) ok = ok && writeJpeg(s, tmp);
  else ok = ok && cairo_surface_write_to_png(s, tmp.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, file, ec);
  return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const Art& art : kImages) {
    for (int scale : {1, 2, 4}) {
      if (scale > 1 && !art.variants) continue;
      std::string rel = variantPath(art.path, scale);
      if (!writeImage(root / rel, art, scale)) {
        std::fprintf(stderr, "cannot write %s\n", (root / rel).c_str());
        return 1;
      }
    }
  }
  return 0;
}
