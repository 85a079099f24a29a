#include "modules/css.h"

#include <algorithm>
#include <cmath>

#include "config.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace vantor {

using platform::Value;

platform::Color rgb255(int r, int g, int b, double alpha) {
  return platform::Color{static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0),
                         static_cast<float>(alpha)};
}

namespace {

Value optionsRecord(const char* effect, int time) {
  return Value{{"effect", effect}, {"time", time}, {"params", Value::object()}};
}

platform::ScreenMetrics currentMetrics() {
  if (platform::hasRuntime()) return platform::runtime().metrics();
  const auto& d = platform::systemInfo().display();
  return platform::computeScreenMetrics(d.pixelWidth, d.pixelHeight);
}

}  // namespace

Css::Css()
    : sceneOptions(optionsRecord("iosSlideLeft", 220)),
      sceneOptionsBack(optionsRecord("iosSlideRight", 220)),
      sceneOptionsShowChat(optionsRecord("fromTop", 200)) {
  colors.main = rgb255(0, 169, 165);
  colors.greenOnBlack = rgb255(122, 211, 204);
  colors.red = rgb255(255, 78, 23);
  colors.yellow = rgb255(255, 248, 0);
  colors.black = rgb255(14, 37, 45);
  colors.white = rgb255(255, 255, 255);
  colors.blue = rgb255(46, 199, 255);
  mainBgColor = colors.main;
  mainTextColor = colors.black;
  mainTextColorTouch = colors.red;
  mainTextColor2 = colors.white;
  altTextColor = colors.white;

  theme = std::string(_theme);
  defaultProfileImage = image("default_profile_image.png");

  header.color = colors.black;
  header.backButton = image("back.png");

  body.bgColor = colors.black;
  body.altBgColor = colors.black;
  body.labelFont = fontLight;
  body.labelFontColor = colors.greenOnBlack;
  body.optionsIcon = image("options.png");
  body.button.color = rgb255(49, 69, 76);
  body.button.overColor = rgb255(213, 213, 213);
  body.button.labelColor = rgb255(255, 255, 255);
  body.button.labelColorOver = rgb255(55, 54, 54);
  body.tourneyList.lineColor = colors.white;
  body.tourneyList.myTurnColor = colors.red;
  body.public_.nextArrow = image("nextArrow.png");

  footer.statsIcon = image("statsIcon.png");
  footer.friendsIcon = image("friends.png");
  footer.cashierIcon = image("cashierIcon.png");

  popup.color = colors.black;
  popup.strokeColor = rgb255(214, 214, 214);
  popup.fadeColor = rgb255(127, 24, 0, 0.7);
  popup.textBgColor = colors.black;
  popup.textMargin = popup.textBgMargin + 18;
  popup.bodyWidth = popup.width - 2 * popup.textBgMargin - 36;
  popup.lineLength = popup.width - 2 * popup.textMargin;
  popup.textColor = mainTextColor2;
  popup.textColorEm = rgb255(32, 183, 172);
  popup.titleColor = colors.red;

  kvk.header.selector = image("triangle.png");
  kvk.footer.color = colors.black;
  kvk.minY = kvk.header.height + 12;
  kvk.actionText.color = colors.black;
  kvk.backButton.image = image("back.png");
  kvk.closeButton.image = image("close.png");
  kvk.checkButton.image = image("check.png");
  kvk.hideButton = image("back.png");
  kvk.dealerButton.image = image("dealerButton.png");
  kvk.buttonColor = rgb255(255, 255, 255);
  kvk.chips.bgColor = colors.black;
  kvk.chips.color = colors.white;
  kvk.share.imageTwitter = image("twitter.png");
  kvk.share.imageFB = image("facebook.png");
  kvk.share.imageAndroid = image("androidShare.png");
  kvk.share.imageTwitter_l = image("twitter_l.png");
  kvk.share.imageFB_l = image("facebook_l.png");
  kvk.share.imageAndroid_l = image("androidShare_l.png");

  build();
}

void Css::build() {
  platform::ScreenMetrics m = currentMetrics();
  W = m.contentWidth;
  H = m.contentHeight;
  centerX = std::floor(W / 2);
  centerY = std::floor(H / 2);
  originX = m.originX;
  originY = m.originY;
  minVisibleX = originX;
  // The borders are even on both sides, so the far edges lie as far beyond
  // the content area as the origin lies before it.
  maxVisibleX = W - originX;
  maxVisibleY = H - originY;

  body.minX = originX + body.sideMargin;
  body.minY = header.height + originY + body.topMargin;
  body.maxX = maxVisibleX - body.sideMargin;
  body.maxY = maxVisibleY - body.bottomMargin;
  body.width = W - 2 * body.sideMargin;
  body.optionsIconX = W - 30;

  popup.x = std::floor(W / 2 - popup.width / 2);
  popup.y = maxVisibleY - 16;
  popup.textX = popup.x + popup.textMargin;

  kvk.footer.midY = H - kvk.footer.height / 2;
  kvk.maxY = H - kvk.footer.height - 12;
  kvk.contentTopMargin = std::floor(kvk.header.height * 0.02) + originY;
  kvk.defaultVertMargin = std::floor(H * 0.015);
  kvk.stackWidthMin = std::floor(W * 0.3);
  kvk.stackWidthMax = std::floor(W * 0.9);
  kvk.potWidthMax = kvk.stackWidthMax;
  kvk.potY = H - std::floor(H * 0.55);
  kvk.cardPlayersWidth = std::floor(W * 0.26);
  kvk.cardPlayersHeight = std::floor(kvk.cardPlayersWidth * kvk.cardHeightRatio);
  kvk.cardCommunityWidth = std::floor(W * 0.17);
  kvk.cardCommunityHeight = std::floor(kvk.cardCommunityWidth * kvk.cardHeightRatio);
  kvk.cardCommunityRightMargin = std::floor(W * 0.0125);
  kvk.cardCommunityY = kvk.potY + 4;
  double step = kvk.cardCommunityWidth + kvk.cardCommunityRightMargin;
  kvk.cardCommunityC2x = kvk.cardCommunityC1x + step;
  kvk.cardCommunityC3x = kvk.cardCommunityC2x + step;
  kvk.cardCommunityC4x = kvk.cardCommunityC3x + step;
  kvk.cardCommunityC5x = kvk.cardCommunityC4x + step;
  kvk.gameText.y = kvk.cardCommunityY + kvk.cardCommunityHeight + kvk.defaultVertMargin;
  kvk.gameNameX = W - 15 - 28 - 3;
  kvk.gameNameY = kvk.contentTopMargin;
}

double Css::Kvk::cardCommunityCx(int n) const {
  const double xs[] = {cardCommunityC1x, cardCommunityC2x, cardCommunityC3x, cardCommunityC4x, cardCommunityC5x};
  return xs[std::clamp(n, 1, 5) - 1];
}

std::string Css::image(const std::string& file) const { return "img/" + theme + "/" + file; }

Value withParams(Value& record, const Value& params) {
  Value& shared = record["params"];
  if (!shared.is_object()) shared = Value::object();
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) shared[it.key()] = it.value();
  return record;
}

Value withOwnParams(const Value& record, Value params) {
  Value copy = record;
  copy["params"] = std::move(params);
  return copy;
}

}  // namespace vantor
