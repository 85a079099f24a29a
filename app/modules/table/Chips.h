#pragma once
// An amount of chips drawn as a label image followed by digit sprites from
// the digit sheet: `Chips` is the pot, which grows with the amount (smallest
// for an empty pot, largest for all the table's chips, each change of size
// an elastic tween whose time grows with the scale); `Stacks` (Stacks.h) is
// a player's stack, of one fixed size, with a short pulse (the bump) when
// asked. Both share `ChipsDisplay`.
//
// Order of use: `new` (an empty group on the stage, for the owner to
// insert), `init` (the size rules for a maximum; makes the label, again on
// every call), then `write` as often as the amount changes. Digit sprites
// are made once per digit position and reused: a shorter number leaves the
// extra ones transparent. A write stops the previous write's scale tween and
// starts from its target scale, never from where the tween had got to; a
// bump runs beside it and always ends at scale 1.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/Sequence.h"
#include "modules/table/GlyphSheets.h"
#include "platform/display.h"
#include "platform/transition.h"

namespace vantor {

class ChipsDisplay : public Writable {
 public:
  // The tween of a write's change of scale; `scaleTime` multiplies its time
  // by the target scale.
  struct WriteOptions {
    platform::TransitionParams tween;
    bool scaleTime = false;
  };
  // Elastic out over 800 ms, time scaled: a fresh record for every write.
  static WriteOptions defaultWriteOptions();

  ChipsDisplay(std::string labelImgName, double labelW, double labelH, double minWidthPx, double maxWidthPx, double x,
               double y, std::shared_ptr<platform::ImageSheet> numbersSheet, const GlyphSheetInfo& numbersSheetInfoObj,
               double anchorX, double anchorY, bool disableResizing);
  ChipsDisplay(const ChipsDisplay&) = delete;
  ChipsDisplay& operator=(const ChipsDisplay&) = delete;

  void write(long long amount, std::optional<WriteOptions> options = std::nullopt, bool bump = false);
  // The step sequence's text change: the amount alone.
  void write(const platform::Value& value) override;

  // Size rules, each floored to whole units.
  static double calculateWidth(double h, double w0, double h0);
  static double calculateHeight(double w, double w0, double h0);
  double calcMinHeight() const;
  double calcMaxHeight(long long maximum);
  double calcScale(long long amount);

  platform::Group* getGroup() const { return chipsGroup.get(); }
  void disable();
  void enable();

  std::string labelImgName;
  double labelW, labelH, minWidthPx, maxWidthPx;
  long long maxChips = 0;
  double x, y;
  std::shared_ptr<platform::ImageSheet> numbersSheet;
  const GlyphSheetInfo& numbersSheetInfoObj;
  GlyphSheet numbersSheetInfo;
  platform::Handle<platform::Group> chipsGroup;
  std::map<long long, double> maxHeights;
  std::vector<platform::Handle<platform::Sprite>> digits;
  double prevScale = 1;
  double anchorX, anchorY;
  int spritesUsed = 0;
  bool disableResizing;
  double minHeightPx = 0;
  platform::Handle<platform::Image> label;
  platform::TransitionHandle chipTransitioning;
  // Set by the per-table view while the pot is lowered out of sight.
  bool hidden = false;

 protected:
  // The common part of `init`: the maximum, the smallest height and the
  // label, drawn labelWidth x labelHeight at (x, y).
  void initDisplay(long long maximum, double labelWidth, double labelHeight);
  // The drawn size of a digit whose frame is `frame`.
  virtual std::pair<double, double> digitSize(const platform::SheetFrame& frame) const = 0;
};

class Chips final : public ChipsDisplay {
 public:
  using ChipsDisplay::ChipsDisplay;
  // The maximum is twice a table's starting chips; called again each time a
  // table is bound to the view.
  void init(long long maximum);

 protected:
  std::pair<double, double> digitSize(const platform::SheetFrame& frame) const override;
};

}  // namespace vantor
