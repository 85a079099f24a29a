/*
 * Draws an amount as a label with digit sprites to its right, all at the smallest height, and
 * shows growth purely by scaling the group that holds them. init has to come first, because it
 * sets the maximum and the smallest height that both the digit sizes and the scale depend on. Each
 * write then lays the digits out again, hides leftover ones and, unless resizing is disabled,
 * tweens the group to the scale for the new amount.
 */
#include "modules/table/Chips.h"

#include <algorithm>
#include <cmath>

#include "modules/css.h"
#include "modules/table/TableImages.h"
#include "platform/console.h"

namespace vantor {

ChipsDisplay::WriteOptions ChipsDisplay::defaultWriteOptions() {
  WriteOptions o;
  o.tween.time = 800;
  o.tween.easing = platform::easing::outElastic;
  o.scaleTime = true;
  return o;
}

// numbersSheetInfoObj is kept by reference and must outlive this object, while the image sheet is
// shared.
ChipsDisplay::ChipsDisplay(std::string labelImgName, double labelW, double labelH, double minWidthPx,
                           double maxWidthPx, double x, double y, std::shared_ptr<platform::ImageSheet> numbersSheet,
                           const GlyphSheetInfo& numbersSheetInfoObj, double anchorX, double anchorY,
                           bool disableResizing)
    : labelImgName(std::move(labelImgName)),
      labelW(labelW),
      labelH(labelH),
      minWidthPx(minWidthPx),
      maxWidthPx(maxWidthPx),
      x(x),
      y(y),
      numbersSheet(std::move(numbersSheet)),
      numbersSheetInfoObj(numbersSheetInfoObj),
      numbersSheetInfo(numbersSheetInfoObj.getSheet()),
      anchorX(anchorX),
      anchorY(anchorY),
      disableResizing(disableResizing) {
  platform::Group* g = platform::display::newGroup(nullptr);
  g->name = "chipsGroup";
  chipsGroup = g;
}

// Keeps the ratio w0 : h0 at height h and rounds down: a 50 x 40 image at height 30 gives 37.5, so
// 37.
double ChipsDisplay::calculateWidth(double h, double w0, double h0) { return std::floor(w0 / (h0 / h)); }
double ChipsDisplay::calculateHeight(double w, double w0, double h0) { return std::floor(h0 / (w0 / w)); }

// The height at which the label and a single "0" together are minWidthPx wide. A 60 x 40 label
// with a 20 wide zero and a minimum width of 40 gives 40 / (80 / 40) = 20.
double ChipsDisplay::calcMinHeight() const {
  const platform::SheetFrame& zero = numbersSheetInfoObj.frame(numbersSheetInfoObj.getFrameIndex("0").value_or(0));
  if (zero.height != labelH)
    platform::print("WARNING!!! Label and number not same height, total width will not be correct");
  return calculateHeight(minWidthPx, labelW + zero.width, labelH);
}

double ChipsDisplay::calcMaxHeight(long long maximum) {
  // Cached by maximum, so binding tables with the same maximum measures the digits once.
  if (auto it = maxHeights.find(maximum); it != maxHeights.end()) return it->second;
  double digitsW = 0;
  for (char c : std::to_string(maximum))
    if (auto f = numbersSheetInfoObj.getFrameIndex(std::string(1, c))) digitsW += numbersSheetInfoObj.frame(*f).width;
  double h = calculateHeight(maxWidthPx, labelW + digitsW, labelH);
  maxHeights[maximum] = h;
  return h;
}

double ChipsDisplay::calcScale(long long amount) {
  // Before `init` there is no size to grow from.
  if (maxChips <= 0 || minHeightPx <= 0) return 1;
  double a = static_cast<double>(std::min(amount, maxChips));
  // Linear from the smallest height to the largest. With heights 20 and 30 and a maximum of 3000,
  // an amount of 0 gives scale 1, 1500 gives 25 / 20 = 1.25, and 3000 or more gives 1.5.
  double height = (calcMaxHeight(maxChips) - minHeightPx) * a / static_cast<double>(maxChips) + minHeightPx;
  return height / minHeightPx;
}

void ChipsDisplay::initDisplay(long long maximum, double labelWidth, double labelHeight) {
  maxChips = maximum;
  minHeightPx = calcMinHeight();
  calcMaxHeight(maxChips);
  // Removed first, so a repeated init doesn't leave two labels in the group.
  if (platform::Image* old = label.get()) old->removeSelf();
  platform::Group* g = chipsGroup.get();
  if (!g) return;
  platform::Image* l = newTableImage(g, css.image(labelImgName), labelWidth, labelHeight);
  l->name = "label";
  l->anchorX = anchorX;
  l->anchorY = anchorY;
  l->x = x;
  l->y = y;
  // Under the digits, which are made later or kept from an earlier init.
  g->insert(0, l);
  label = l;
}

void Chips::init(long long maximum) {
  // The label starts at 0 x 0 because its real size needs minHeightPx, which this call works out.
  initDisplay(maximum, 0, 0);
  if (platform::Image* l = label.get()) l->setSize(calculateWidth(minHeightPx, labelW, labelH), minHeightPx);
  // The group's anchor lies on the corner of label and digits: the pot
  // stands at (x, y) and scales about it.
  if (platform::Group* g = chipsGroup.get()) {
    g->anchorChildren = true;
    g->anchorX = anchorX;
    g->anchorY = anchorY;
    g->x = x;
    g->y = y;
  }
}

std::pair<double, double> Chips::digitSize(const platform::SheetFrame& frame) const {
  // Height is fixed to the label's, so the digits line up with it whatever the amount; only the
  // width follows the frame.
  return {calculateWidth(minHeightPx, frame.width, frame.height), minHeightPx};
}

// Fractions are rounded to the nearest whole amount. Text that doesn't parse or is out of range is
// printed and leaves the display unchanged; values of other types are ignored.
void ChipsDisplay::write(const platform::Value& value) {
  if (value.is_number()) {
    write(static_cast<long long>(std::llround(value.get<double>())));
  } else if (value.is_string()) {
    try {
      write(std::stoll(value.get<std::string>()));
    } catch (const std::exception&) {
      platform::print("Chips: not an amount: " + value.get<std::string>());
    }
  }
}

void ChipsDisplay::write(long long amount, std::optional<WriteOptions> options, bool bump) {
  using namespace platform;
  WriteOptions o = options ? *options : defaultWriteOptions();
  double target = calcScale(amount);
  Group* g = chipsGroup.get();
  if (!g) return;
  std::string text = std::to_string(amount);
  spritesUsed = std::max(spritesUsed, static_cast<int>(text.size()));

  Image* l = label.get();
  double at = l ? l->x + l->width() : x;
  double atY = l ? l->y : y;
  size_t pos = 0;
  for (char c : text) {
    auto f = numbersSheetInfoObj.getFrameIndex(std::string(1, c));
    if (!f) continue;  // a sign: no glyph for it
    if (digits.size() <= pos) digits.emplace_back();
    Sprite* d = digits[pos].get();
    // A sprite is made on first use of a position, and again if the earlier one has gone.
    if (!d && numbersSheet) {
      d = display::newSprite(g, numbersSheet, {numbersSheetInfoObj.getSequenceData()});
      d->name = "digit" + std::to_string(pos + 1);
      digits[pos] = d;
    }
    const SheetFrame& frame = numbersSheetInfoObj.frame(*f);
    auto [w, h] = digitSize(frame);
    if (d) {
      d->setFrame(*f);
      d->setSize(w, h);
      // An earlier, shorter number may have left this sprite transparent.
      d->alpha = 1;
      d->anchorX = anchorX;
      d->anchorY = anchorY;
      d->x = at;
      d->y = atY;
    }
    at += w;
    ++pos;
  }
  // Going from 1250 to 90 rewrites the first two sprites and makes the third and fourth
  // transparent.
  for (size_t i = pos; i < digits.size() && static_cast<int>(i) < spritesUsed; ++i)
    if (Sprite* d = digits[i].get()) d->alpha = 0;

  if (!disableResizing) {
    g->xScale = g->yScale = prevScale;
    g->anchorX = anchorX;
    g->anchorY = anchorY;
    TransitionParams p = o.tween;
    p.xScale = target;
    p.yScale = target;
    // With the default options a target scale of 1.25 stretches 800 ms to 1000 ms.
    if (o.scaleTime) p.time *= target;
    transition::cancel(chipTransitioning);
    chipTransitioning = transition::to(g, p);
  }
  // Two tweens queued by delay: up for 60 ms, then back for 600 ms, done after 660 ms. Their
  // handles aren't kept, so the cancel in a later write doesn't stop them.
  if (bump) {
    TransitionParams up;
    up.xScale = up.yScale = 1.005;
    up.time = 60;
    up.easing = easing::inElastic;
    transition::to(g, up);
    TransitionParams back;
    back.xScale = back.yScale = 1;
    back.delay = 60;
    back.time = 600;
    back.easing = easing::outElastic;
    transition::to(g, back);
  }
  prevScale = target;
}

// Hides through the group's alpha, which write never touches, so amounts written meanwhile stay
// unseen until enable.
void ChipsDisplay::disable() {
  if (platform::Group* g = chipsGroup.get()) g->alpha = 0;
}

void ChipsDisplay::enable() {
  if (platform::Group* g = chipsGroup.get()) g->alpha = 1;
}

}  // namespace vantor
