#include "modules/FontOffset.h"

#include <cmath>
#include <limits>

#include "platform/native.h"
#include "platform/render.h"
#include "platform/system.h"
#include "platform/text.h"

namespace vantor {

namespace {

const char* const kClasses[] = {"simulator", "ios", "ios6", "android"};

std::string classOfDevice() {
  const auto& s = platform::systemInfo();
  if (s.isSimulator()) return "simulator";
  if (s.model.rfind("iP", 0) == 0) return s.platformVersion.rfind("6", 0) == 0 ? "ios6" : "ios";
  return "android";
}

void warn(const std::string& message) { platform::native().showAlert("WARNING", message, {"OK"}); }

}  // namespace

FontOffset::FontOffset() : class_(classOfDevice()) {}

bool FontOffset::addOffset(double size, const std::string& deviceClass, double height, double top, double bottom) {
  std::string c = platform::lowerAscii(deviceClass);
  bool known = false;
  for (const char* k : kClasses) known = known || c == k;
  if (!known) {
    warn("Device not recognized when adding an offset, ignored");
    return false;
  }
  // A zero height would make every band infinite; such a row measures nothing.
  if (!(height > 0)) return false;
  table_[c][size] = Entry{height, top, bottom};
  return true;
}

int FontOffset::offsetFor(const Entry& e, double h, double anchorY) {
  double t = std::floor(h * e.top / e.height);
  double b = std::floor(h * e.bottom / e.height);
  if (anchorY == 0) return static_cast<int>(-t);
  if (anchorY == 1) return static_cast<int>(b);
  return static_cast<int>(std::floor((b - t) / 2));
}

const FontOffset::Entry* FontOffset::entry(double size) const {
  auto c = table_.find(class_);
  if (c == table_.end()) return nullptr;
  auto e = c->second.find(size);
  return e == c->second.end() ? nullptr : &e->second;
}

bool FontOffset::nearestSize(double size) {
  auto c = table_.find(class_);
  if (c == table_.end() || c->second.empty()) return false;
  auto& rows = c->second;
  if (rows.count(size)) return true;
  // Rows are in size order, so of two equally near the smaller one wins.
  const Entry* best = nullptr;
  double bestDiff = std::numeric_limits<double>::infinity();
  for (const auto& [s, e] : rows) {
    double d = std::abs(s - size);
    if (d < bestDiff) {
      bestDiff = d;
      best = &e;
    }
  }
  Entry copy = *best;
  rows[size] = copy;
  return true;
}

int FontOffset::getOffset(double height, double size, double, double anchorY) const {
  const Entry* e = entry(size);
  return e ? offsetFor(*e, height, anchorY) : 0;
}

int FontOffset::setPosition(platform::Text& text, double x, double y, double anchorX, double anchorY) {
  double h = text.height();
  int offset = 0;
  double glyphHeight = h;
  if (!nearestSize(text.fontSize())) {
    if (!warned_) {
      warned_ = true;
      warn("No y offsets available for this device, not offsetting");
    }
  } else {
    const Entry& e = *entry(text.fontSize());
    offset = offsetFor(e, h, anchorY);
    glyphHeight = h - std::floor(h * e.top / e.height) - std::floor(h * e.bottom / e.height);
  }
  text.anchorX = anchorX;
  text.anchorY = anchorY;
  text.x = x;
  text.y = y + offset;
  text.props["actualY"] = y;
  text.props["actualHeight"] = glyphHeight;
  return offset;
}

const std::vector<double>& FontOffset::layoutSizes() {
  static const std::vector<double> sizes = {17, 19, 20, 23, 24, 26, 32, 33, 34, 38, 40, 50, 97};
  return sizes;
}

void FontOffset::registerMeasuredRows(const std::string& face) {
  // Our faces measured as drawn, in whole pixels at one pixel a unit.
  for (const auto& r : platform::fonts::offsetRows(face, layoutSizes()))
    addOffset(r.size, "simulator", std::round(r.height), std::round(r.top), std::round(r.bottom));
  // The phones' rows: one for each class, serving every size there.
  addOffset(40, "android", 113, 21, 23);
  addOffset(30, "ios", 62, 4, 16);
  addOffset(32, "ios6", 80, 3, 32);
}

int setPosition(platform::Text& text, double x, double y, double anchorX, double anchorY) {
  return _f.setPosition(text, x, y, anchorX, anchorY);
}

namespace {
double numberProp(const platform::DisplayObject& obj, const char* key) {
  auto it = obj.props.find(key);
  return it != obj.props.end() && it->is_number() ? it->get<double>() : 0;
}
}  // namespace

double actualY(const platform::DisplayObject& obj) { return numberProp(obj, "actualY"); }
double actualHeight(const platform::DisplayObject& obj) { return numberProp(obj, "actualHeight"); }

}  // namespace vantor
