#pragma once
// Text placement by glyphs. A text object is as high as its face's line
// box, with blank bands above the capitals and below the baseline; layouts
// line texts up by those glyphs (the app's texts are nearly all capitals).
// `FontOffset` (the module `_f`) keeps the measured bands per device class
// and font size and places texts with them; `setPosition` is its placing
// function, used by nearly every screen.
//
// The device class is fixed when the module is made: "simulator" in the
// desktop simulator, else "ios" for a model beginning "iP" ("ios6" on
// system version 6), else "android". The app context registers the rows
// (`registerMeasuredRows`): the simulator's measured from the faces we ship,
// one row for each device class.
//
// A row is kept as the measured integer pair (band, height) and a band of a
// text of height h is floor(h * band / height): no rounded fraction.
// A size without a row takes the nearest registered one (of two equally
// near, the smaller) and keeps a copy under its own size, so `getOffset`
// then accepts it. A class without rows places at the asked y unmoved and
// warns once per run with a native alert.
//
// After `setPosition` the text's `props` hold `actualY` (the asked y: the
// glyph top for anchor 0, the baseline for 1, the glyph band's middle
// otherwise) and `actualHeight` (the glyph band's height); screens stack
// the next element on them. Place a text again after its content or size
// changes.
#include <map>
#include <string>

#include "platform/display.h"

namespace vantor {

class FontOffset {
 public:
  // Reads the device class from the system information.
  FontOffset();

  const std::string& deviceClass() const { return class_; }
  // The band sizes in pixels of a text of `height` at font size `size`.
  // False (after a native alert) for a class other than the four.
  bool addOffset(double size, const std::string& deviceClass, double height, double top, double bottom);
  // The vertical offset for a text of that height and size (the size must
  // have an entry in the current class; 0 when it has none).
  int getOffset(double height, double size, double anchorX = 0, double anchorY = 0) const;
  // Places the text and sets its `actualY` and `actualHeight`; gives the
  // vertical offset applied.
  int setPosition(platform::Text& text, double x, double y, double anchorX = 0, double anchorY = 0);

  // The rows the app installs: the simulator's measured from `face` for the
  // layout's sizes, and the device classes' own.
  void registerMeasuredRows(const std::string& face);
  // The font sizes the app lays out with, measured for the simulator.
  static const std::vector<double>& layoutSizes();

 private:
  struct Entry {
    double height = 1, top = 0, bottom = 0;  // pixels, as measured
  };
  // The size whose entry serves `size` (copied under it); false when the
  // class has no entry at all.
  bool nearestSize(double size);
  const Entry* entry(double size) const;
  static int offsetFor(const Entry& e, double h, double anchorY);

  std::string class_;
  std::map<std::string, std::map<double, Entry>> table_;
  bool warned_ = false;
};

// In the current app context (modules/AppContext.h). `_f` is the system's name.
extern FontOffset& _f;

// `setPosition` of `_f`.
int setPosition(platform::Text& text, double x, double y, double anchorX = 0, double anchorY = 0);

// Read after `setPosition`; 0 on a text that was not placed with it.
double actualY(const platform::DisplayObject& obj);
double actualHeight(const platform::DisplayObject& obj);

}  // namespace vantor
