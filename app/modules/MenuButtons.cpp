/*
 * Builds the app's buttons from display objects and runs their touches. A button is a group
 * holding the bar, an optional picture, the label, optional stickers and a hidden icon group;
 * build fills the group once, and the state methods afterwards only recolour, fade or show those
 * parts. Each part is kept by a handle that is tested before use, so calls on a button whose
 * drawing is gone do nothing to it. Buttons with the same toggle group name act as a set: pressing
 * one puts the others back to their normal look.
 */
#include "modules/MenuButtons.h"

#include <cmath>
#include <utility>

#include "modules/AppContext.h"
#include "modules/FontOffset.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/touch.h"

namespace vantor {

using platform::Color;
using platform::DisplayObject;
using platform::Group;
using platform::Text;

namespace {

constexpr const char* kBackgroundImage = "img/buttonRounded.png";
constexpr const char* kPictureBrush = "img/brush2.png";
// A finger may slide up or down off the bar and still count as a release on it.
constexpr double kReleaseSlack = 80;  // above and below, not sideways
constexpr double kDisabledLabelAlpha = 0.3;
constexpr double kIconSize = 22;
constexpr int kTagTurn = 13;  // degrees either way



// An image stretched over w x h; a build without the image still shows its
// buttons, as a plain rounded bar.
DisplayObject* newBar(Group* parent, double w, double h) {
  if (auto* img = platform::display::newImageRect(parent, kBackgroundImage, w, h)) return img;
  // The corner radius is a quarter of the height, up to 6: a bar 20 high gets 5, one 40 high gets
  // 6.
  return platform::display::newRoundedRect(parent, 0, 0, w, h, std::min(6.0, h / 4));
}

}  // namespace

// ---- Building

void MenuButton::build(const buttonOptions& o, MenuButtonsModule& module) {
  module_ = &module;
  const auto& style = css.body.button;
  const std::string given = o.label.value_or("NO LABEL");
  // Only the shown text is put in capitals; `given` keeps its case and serves as the id when none
  // is set.
  const std::string shown = o.disableAllCaps ? given : platform::upperAscii(given);

  width = o.width.value_or(css.body.width);
  height = o.height.value_or(o.smaller ? style.smallerHeight : style.height);
  x = o.x.value_or(css.body.minX);
  // By default the button stands on the lower edge of the body area, which is why the height must
  // be settled first.
  y = o.y.value_or(css.body.maxY - height);
  tagSize_ = o.tagSize;
  font_ = o.font.value_or(o.smaller ? css.fontLight : css.font);
  fontSize_ = o.fontSize.value_or(o.smaller ? 25 : style.fontSize);
  labelColor_ = o.labelColor.value_or(style.labelColor);
  labelColorOver_ = style.labelColorOver;
  bgColor_ = o.bgColor.value_or(style.color);
  bgColorOver_ = o.bgColorOver.value_or(style.overColor);
  bgAlpha_ = o.bgAlpha;
  bgTouchAlpha_ = o.bgTouchAlpha;
  labelAlpha_ = o.labelAlpha;
  onEvent_ = o.onEvent;
  gotoScene_ = o.gotoScene;
  sceneParams_ = o.sceneParams.is_null() ? css.sceneOptions : o.sceneParams;
  toggleGroup_ = o.toggleGroup;
  // A default is set so that a tap on a disabled button leaves a console line instead of passing
  // unnoticed.
  disabledFunction_ = o.disabledFunction ? o.disabledFunction : [] { platform::print("No disabled function"); };
  analyticsCategory_ = o.analyticsCategory;
  analyticsAction_ = o.analyticsAction;
  analyticsLabel_ = o.analyticsLabel;
  analyticsValue_ = o.analyticsValue;

  Group* g = platform::display::newGroup(nullptr);
  g->name = "button";
  group_ = g;

  // The background's box; every part below is placed from it.
  DisplayObject* bg = newBar(g, width, height);
  bg->name = "buttonBg";
  bg->anchorX = o.anchorX;
  bg->anchorY = o.anchorY;
  bg->x = x;
  bg->y = y;
  bg->alpha = bgAlpha_;
  bg->setFillColor(bgColor_);
  bg_ = bg;
  // Turns the anchored position into the bar's upper left corner: x 160, anchor 0.5 and width 200
  // give left 60. The anchors can differ from button to button, so parts are placed from here and
  // not from x and y.
  const double left = x - o.anchorX * width, top = y - o.anchorY * height;

  if (o.userImage) {
    // Leaves 5 free above and below the picture: a bar 40 high holds one of 30.
    const double side = height - 10;
    auto* frame = platform::display::newRoundedRect(g, left + 6, top + height / 2, side, side, 2);
    frame->name = "buttonPicture";
    frame->anchorY = 0.5;
    frame->strokeWidth = 2;
    frame->strokeColor = css.colors.red;
    frame->setStrokeImage(kPictureBrush);
    appContext().userPictures->fill(*o.userImage, *frame, true, true);
  }

  auto* label = platform::display::newText(g, shown, 0, 0, font_, fontSize_);
  label->name = "buttonLabel";
  label->setFillColor(labelColor_);
  label->alpha = labelAlpha_;
  setPosition(*label, left + width / 2, top + height / 2, 0.5, 0.5);
  // A label wider than the bar is squeezed, its height kept.
  if (label->width() > width) label->xScale = width / label->width();
  label_ = label;

  // Tags: `tag` overhangs the right end, `tag2` the lower left corner.
  double tw = 0, th = 0;
  if (o.tag) {
    Group* tag = makeTag(*o.tag, css.colors.black, css.colors.yellow, tw, th);
    tag->name = "buttonTag";
    // A sticker's origin is its centre, so half its width is taken off; its right edge, before the
    // turn, ends 10 beyond the bar.
    tag->x = left + width + 10 - tw / 2;
    tag->y = top + height / 2 - 6 + o.tagYoffset + th / 2;
    tag->alpha = o.tagAlpha;
  }
  if (o.tag2) {
    Group* tag2 = makeTag(platform::upperAscii(*o.tag2), css.colors.white, css.colors.red, tw, th);
    tag2->name = "buttonTag2";
    tag2->x = left + 10 + tw / 2;
    // Before the turn, the upper edge lies 10 above the bar's lower edge, so the sticker hangs
    // over it.
    tag2->y = top + height - 10 + th / 2;
  }

  g->alpha = o.alpha;
  g->props["id"] = o.id.is_null() ? platform::Value(given) : o.id;
  g->props["params"] = o.params.is_null() ? platform::Value::object() : o.params;
  g->props["enabled"] = true;

  Group* icons = platform::display::newGroup(g);
  icons->name = "buttonIcons";
  // Stays empty and hidden until disable puts the icon in.
  icons->isVisible = false;
  icons_ = icons;

  if (toggleGroup_) {
    auto& members = module.toggleGroups_[*toggleGroup_];
    // The set holds weak pointers, so it keeps no button alive; the dead ones are cleared out
    // whenever a new member joins.
    std::erase_if(members, [](const auto& w) { return w.expired(); });
    members.push_back(weak_from_this());
  }

  // The listener shares ownership, so the button works on even if the caller drops the pointer
  // that create returned.
  g->addEventListener("touch", [self = shared_from_this()](platform::Event& e) { return self->onTouch(e); });

  // Comes last, as disable works on the label, bar and icon group made above.
  if (o.disabled) disable();
}

// A sticker: text on a rectangle 10 wider than the text and as high as the
// font size, both centred on the group's origin, so the turn is about the
// sticker's centre.
platform::Group* MenuButton::makeTag(const std::string& text, Color fg, Color bg, double& w, double& h) {
  Group* tag = platform::display::newGroup(group_.get());
  auto* t = platform::display::newText(tag, text, 0, 0, css.font, tagSize_);
  // The text must exist first, since its width sets the box; w and h go back to the caller for
  // placing the sticker and leave the turn out.
  w = t->width() + 10;
  h = tagSize_;
  auto* box = platform::display::newRect(tag, -w / 2, -h / 2, w, h);
  box->setFillColor(bg);
  // The box was added after the text and would cover it.
  box->toBack();
  t->setFillColor(fg);
  setPosition(*t, 0, 0, 0.5, 0.5);
  tag->rotation = static_cast<double>(platform::rng().range(-kTagTurn, kTagTurn));
  return tag;
}

// ---- Looks and states

void MenuButton::setEnabled(bool on) {
  enabled_ = on;
  if (auto* g = group_.get()) g->props["enabled"] = on;
}

// Without a function the one set earlier stays. The label is faded in any case; the icon is added
// only on request and while the bar still exists.
void MenuButton::disable(std::function<void()> onDisabledTap, bool icon) {
  setEnabled(false);
  if (onDisabledTap) disabledFunction_ = std::move(onDisabledTap);
  if (auto* l = label_.get()) l->alpha = kDisabledLabelAlpha;
  Group* icons = icons_.get();
  DisplayObject* bg = bg_.get();
  if (!icon || !icons || !bg) return;
  const double left = x - bg->anchorX * width, top = y - bg->anchorY * height;
  // The icon's right edge is 10 in from the bar's end. With left 60 and width 200 that is 250, and
  // the mark's centre falls at 250 - 11 = 239, the middle of its background.
  const double right = std::floor(left + width - 10), middle = std::floor(top + height / 2);
  auto* under = platform::display::newImageRect(icons, css.image("vIconBg.png"), kIconSize, kIconSize);
  if (under) {
    under->name = "premiumIconBg";
    under->setFillColor(css.colors.red);
    under->anchorX = 1;
    under->anchorY = css.body.optionsIconAnchorY;
    under->x = right;
    under->y = middle;
  }
  if (auto* mark = platform::display::newImageRect(icons, css.image("vIcon.png"), kIconSize, kIconSize)) {
    mark->name = "premiumIcon";
    mark->anchorX = 0.5;
    mark->anchorY = 0.5;
    mark->x = right - kIconSize / 2;
    mark->y = middle;
  }
  icons->isVisible = true;
}

// Undoes the looks of disable; the function for disabled taps is kept for the next time.
void MenuButton::enable() {
  setEnabled(true);
  if (auto* icons = icons_.get()) icons->isVisible = false;
  if (auto* l = label_.get()) l->alpha = labelAlpha_;
}

void MenuButton::setOver() {
  if (toggleGroup_)
    for (auto& other : module_->toggleMembers(*toggleGroup_)) other->setDefault();
  if (auto* l = label_.get()) l->setFillColor(labelColorOver_);
  if (auto* bg = bg_.get()) {
    bg->setFillColor(bgColorOver_);
    bg->alpha = bgTouchAlpha_;
  }
}

// Touches only looks: `enabled_` and the label's alpha stay, so a disabled button remains faded.
void MenuButton::setDefault() {
  if (auto* bg = bg_.get()) {
    bg->setFillColor(bgColor_);
    bg->alpha = bgAlpha_;
  }
  if (auto* l = label_.get()) l->setFillColor(labelColor_);
}

void MenuButton::changeLabel(const std::string& text) {
  // Capitals are applied here whatever disableAllCaps said at the build.
  if (auto* l = label_.get()) l->setText(platform::upperAscii(text));
}

// ---- Touches

bool MenuButton::onTouch(platform::Event& e) {
  Group* g = group_.get();
  if (!g || !e.touch) return false;
  const auto& t = *e.touch;
  switch (t.phase) {
    case platform::TouchPhase::Began:
      // A disabled button takes the focus as well; without it the release would be ignored and the
      // disabled function never run.
      platform::touch::setFocus(g, t.id);
      if (enabled_) {
        setOver();
        Sound_.play("menu", "buttonPress");
        if (onEvent_) onEvent_({"press", g});
      }
      break;
    case platform::TouchPhase::Moved:
      // A touch that slides in from elsewhere is taken over: the button gets the focus and pressed
      // look, but no press sound or "press" event.
      if (platform::touch::focus(t.id) != g) {
        platform::print("Button touch moved without a began");
        platform::touch::setFocus(g, t.id);
        if (enabled_) setOver();
      }
      break;
    case platform::TouchPhase::Ended: {
      // The end of a touch that this button does not hold is not its business.
      if (platform::touch::focus(t.id) != g) break;
      platform::touch::setFocus(nullptr, t.id);
      platform::Bounds b = g->contentBounds();
      // A bar from 100 to 140 thus accepts releases from 20 to 220, while the sides stay exact.
      b.yMin -= kReleaseSlack;
      b.yMax += kReleaseSlack;
      if (b.contains(t.x, t.y)) {
        if (enabled_) {
          // The order is sound, analytics, the button's function, then the scene change, so the
          // function runs before the scene is asked for.
          if (!toggleGroup_) Sound_.play("menu", "buttonRelease");
          if (analyticsCategory_)
            platform::analytics().event(*analyticsCategory_, analyticsAction_.value_or(""), analyticsLabel_.value_or(""),
                                        analyticsValue_);
          if (onEvent_) onEvent_({"release", g});
          if (gotoScene_) popupQueue().gotoScene(*gotoScene_, sceneParams_);
        } else if (disabledFunction_) {
          // A copy: the function may disable the button again with another.
          auto fn = disabledFunction_;
          fn();
        }
      }
      // A toggle button keeps its pressed look after the release, which marks it as the chosen one
      // of its set.
      if (!toggleGroup_ && enabled_) setDefault();
      break;
    }
    case platform::TouchPhase::Cancelled: break;
  }
  return false;
}

// ---- The module

MenuButtonsModule::MenuButtonsModule() = default;

std::shared_ptr<MenuButton> MenuButtonsModule::create(const buttonOptions& options) {
  // The shared pointer must own the button before build runs, because build calls shared_from_this
  // and weak_from_this.
  std::shared_ptr<MenuButton> b(new MenuButton());
  b->build(options, *this);
  return b;
}

// Gives a list of its own with strong pointers, so the members stay alive while the caller walks
// through them. Dead members are skipped, and an unknown name gives an empty list without creating
// the set.
std::vector<std::shared_ptr<MenuButton>> MenuButtonsModule::toggleMembers(const std::string& name) const {
  std::vector<std::shared_ptr<MenuButton>> out;
  auto it = toggleGroups_.find(name);
  if (it == toggleGroups_.end()) return out;
  for (const auto& w : it->second)
    if (auto b = w.lock()) out.push_back(std::move(b));
  return out;
}

}  // namespace vantor
