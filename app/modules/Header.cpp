#include "modules/Header.h"

#include <algorithm>
#include <cmath>

#include "config.h"
#include "functions/gui.h"
#include "modules/FontOffset.h"
#include "modules/Popup.h"
#include "modules/Sound.h"
#include "modules/css.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace vantor {

using platform::Value;

namespace {

constexpr const char* kLobby = "scenes.scene_main";
constexpr const char* kTableScreen = "scenes.scene_gameView";
constexpr double kTitleY = 34, kLineGap = 10, kPadding = 20, kSubtitleSize = 20, kSubtitleStep = 20;
constexpr double kLineInset = 42;
constexpr int kNoTitleMaxY = 60;
constexpr double kBackAreaW = 80, kBackAreaH = 70, kBackImageY = 28, kCloseRightInset = 22;

platform::Text* placedText(platform::Group* g, const std::string& text, const std::string& font, double size,
                           platform::Color color, double y) {
  auto* t = platform::display::newText(g, platform::upperAscii(text), 0, 0, font, size);
  t->setFillColor(color);
  setPosition(*t, css.centerX, y, 0.5, 0);
  return t;
}

}  // namespace

std::shared_ptr<Header> Header::create(const headerOptions& options) {
  std::shared_ptr<Header> h(new Header());
  h->build(options);
  return h;
}

void Header::build(const headerOptions& o) {
  // The back target; the table screen is never gone back to from a header.
  std::string previous = platform::runtime().scenes().previousName();
  backLocation_ = o.backLocation.value_or(previous.empty() ? kLobby : previous);
  if (backLocation_ == kTableScreen) backLocation_ = kLobby;
  backParams_ = o.backParams.is_null() ? css.sceneOptionsBack : o.backParams;
  setAndroidBackLocation(o.hideBackButton ? BackTarget() : BackTarget(backLocation_), backParams_);

  platform::Group* g = platform::display::newGroup(nullptr);
  g->name = "header";
  group_ = g;

  auto* title = placedText(g, o.title.value_or(std::string(_appName)), css.font, o.superSize ? 60 : 40, css.colors.red,
                           kTitleY);
  title->name = "headerTitle";
  title_ = title;
  const double titleGlyphs = actualHeight(*title);
  const double lineY = actualY(*title) + titleGlyphs + kLineGap;
  platform::Group* line = nullptr;
  if (!o.hideLine) {
    line = dottedLine(lineY, kLineInset, css.W - kLineInset, g);
    line->name = "headerLine";
  }
  double bottom = lineY + kPadding;

  if (!o.noTitle) {
    // A second subtitle without a first takes the first line.
    double subY = lineY + kLineGap;
    for (const auto* text : {&o.subtitle1, &o.subtitle2}) {
      if (!*text) continue;
      auto* sub = placedText(g, **text, css.fontLight, kSubtitleSize, css.colors.white, subY);
      sub->name = text == &o.subtitle1 ? "headerSubtitle1" : "headerSubtitle2";
      bottom = actualY(*sub) + titleGlyphs / 2 + kPadding;
      subY = actualY(*sub) + kSubtitleStep;
    }
  }
  maxY = static_cast<int>(std::floor(bottom));

  if (o.noTitle) {
    title->isVisible = false;
    if (line) line->isVisible = false;
    maxY = kNoTitleMaxY;
  }

  if (o.hideBackButton) return;
  const double areaX = o.closeButton ? css.W - kBackAreaW : 0;
  auto* area = platform::display::newRect(g, areaX, 0, kBackAreaW, kBackAreaH);
  area->name = "headerBackButton";
  area->isVisible = false;
  area->isHitTestable = true;
  const auto& hs = css.header;
  const std::string& image = o.closeButton ? css.kvk.closeButton.image : hs.backButton;
  if (auto* icon = platform::display::newImageRect(g, image, hs.backButtonW, hs.backButtonH)) {
    icon->name = "headerBackImage";
    icon->alpha = hs.backButtonAlpha;
    icon->anchorX = o.closeButton ? 1 : 0;
    icon->anchorY = 0.5;
    icon->x = o.closeButton ? css.W - kCloseRightInset : css.body.minX;
    icon->y = kBackImageY;
  }
  area->addEventListener("touch", [self = shared_from_this()](platform::Event& e) { return self->onBackTouch(e); });
}

bool Header::onBackTouch(platform::Event& e) {
  if (!e.touch) return true;
  if (e.touch->phase == platform::TouchPhase::Began) {
    Sound_.play("menu", "click");
  } else if (e.touch->phase == platform::TouchPhase::Ended) {
    Sound_.play("menu", "click2");
    auto& scenes = platform::runtime().scenes();
    if (scenes.overlay()) scenes.hideOverlay("slideUp", 300);
    else popupQueue().gotoScene(backLocation_, withOwnParams(css.sceneOptionsBack, backParams_));
  }
  return true;
}

void Header::setBackLocation(const std::optional<std::string>& scene, const std::optional<Value>& params,
                             const std::optional<std::vector<std::string>>& allowed) {
  if (allowed && (!scene || std::find(allowed->begin(), allowed->end(), *scene) == allowed->end())) return;
  if (scene) backLocation_ = *scene;
  if (params) backParams_ = *params;
}

}  // namespace vantor
