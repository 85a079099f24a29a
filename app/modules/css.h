#pragma once
// The style table `css`: screen geometry from the display, colours, the
// faces, the theme's image paths, each screen part's layout constants and
// the scene-options records of every scene change.
//
// The app context builds it when it is made (start-up makes the context
// after the runtime, so the geometry is the display's); `build` takes the
// display again, for a test that changed it. Nothing else writes it, except
// the `params` map of the scene-options records (below).
//
// Lengths are content units, times milliseconds, opacities 0..1. Every
// image member holds the whole resource path ("img/" + theme + "/" + file).
// The face names are the system's ("HeroicCondensed-Bold" ...); the platform
// resolves them to the faces we ship.
//
// Scene options: `sceneOptions`, `sceneOptionsBack`, `sceneOptionsShowChat`
// are records {effect, time, params}. Each has one `params` map that every
// navigation with that record writes into: `withParams` writes a caller's
// parameters there and gives the copy to hand to the scene change, so a
// parameter stays visible to later navigations with the record until it is
// overwritten (the sign-up scene reads `userName` that the first-run scene
// wrote two scenes earlier). `withOwnParams` gives a copy whose params are
// the caller's alone, the shared map untouched.
#include <string>

#include "platform/display.h"
#include "platform/easing.h"
#include "platform/value.h"

namespace vantor {

struct Css {
  Css();
  // Geometry and every value derived from it, from the current display
  // (the runtime's when there is one, else the system's display facts).
  void build();

  // ---- Geometry
  double W = 320, H = 480;
  double centerX = 160, centerY = 240;  // floor(W / 2), floor(H / 2)
  // The visible screen's top-left corner (0, or negative where borders show
  // more than the content area) and its right and bottom edges.
  double originX = 0, originY = 0;
  double minVisibleX = 0, maxVisibleX = 320, maxVisibleY = 480;

  // ---- Colours
  struct Colors {
    platform::Color main, greenOnBlack, red, yellow, black, white, blue;
  } colors;
  platform::Color mainBgColor;         // main: the default background
  platform::Color mainTextColor;       // black: the default fill colour
  platform::Color mainTextColorTouch;  // red: text while pressed
  platform::Color mainTextColor2;      // white
  platform::Color altTextColor;        // white

  // ---- Faces and theme
  std::string font = "HeroicCondensed-Bold";
  std::string fontHeavy = "HeroicCondensed-Black";
  std::string fontLight = "HeroicCondensed-Regular";
  std::string theme;                // the image folder under "img/"
  std::string defaultProfileImage;  // a player without a picture

  // ---- The scene headers and what lies just under them
  struct Header {
    double height = 78;
    platform::Color color;  // the table screen's header strip
    double lineY = 74;      // the rule under the header
    std::string backButton;
    double backButtonW = 26, backButtonH = 26, backButtonAlpha = 0.5;
  } header;

  // ---- The area under the header
  struct Body {
    double sideMargin = 24, topMargin = 20, bottomMargin = 15;
    double minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0;
    platform::Color bgColor, altBgColor;
    // Forms: the text fields and their labels.
    std::string labelFont;
    double labelFontSize = 33;
    platform::Color labelFontColor;
    double labelBottomMargin = 6, inputHeight = 36, inputBottomMargin = 14;
    // Lists.
    double tableViewTopPadding = 18, tableViewRowHeight = 47;
    // The options icon, placed by its centre; other top-row icons share its
    // y and vertical anchor.
    std::string optionsIcon;
    double optionsIconWidth = 30, optionsIconHeight = 30;
    double optionsIconX = 0, optionsIconY = 30;
    double optionsIconOpacity = 0.5, optionsIconAnchorX = 0.5, optionsIconAnchorY = 0.5;
    struct Button {
      platform::Color color, overColor, labelColor, labelColorOver;
      double fontSize = 34, height = 42, smallerHeight = 34, verticalMargin = 8;
    } button;
    struct TourneyList {
      double rowHeight = 76, titleSize = 40, subTitleSize = 20, lineMargin = 16;
      platform::Color lineColor, myTurnColor;
      double deleteButtonWidth = 34;
      // How far a row slid open to delete moves left: lineMargin + deleteButtonWidth.
      double slideDistance() const { return lineMargin + deleteButtonWidth; }
    } tourneyList;
    struct Public {  // "public" in the system's table
      std::string nextArrow;
    } public_;
  } body;

  // ---- The lobby's bottom bar
  struct Footer {
    double height = 66;
    std::string statsIcon, friendsIcon, cashierIcon;
  } footer;

  // ---- The popup overlay
  struct Popup {
    double width = 260;
    double x = 0;  // floor(W / 2 - width / 2)
    double y = 0;  // the box's bottom: maxVisibleY - 16
    platform::Color color, strokeColor;
    double strokeWidth = 5;
    platform::Color fadeColor;  // the dimming behind the box, alpha 0.7
    platform::Color textBgColor;
    double textBgMargin = 4, textMargin = 22, textX = 0;
    double bodyWidth = 216, lineLength = 216;
    double textTopMargin = 16, textBottomMargin = 17, textLeading = 8;
    double fontSize = 24;
    platform::Color textColor, textColorEm;
    int maxCharsPerLine = 31;
    double titleFontSize = 40;
    platform::Color titleColor;
    double titleTopMargin = 24, buttonMargin = 8;
  } popup;

  // ---- The table screen and its per-table view
  struct Kvk {
    struct Header {
      double height = 52, midY = 26;
      std::string selector;
    } header;
    struct Footer {
      double height = 52, fontSize = 32, midY = 0;
      platform::Color color;
      int transitionTime = 200;
      platform::Easing transition = platform::easing::outExpo;
    } footer;
    double minX = 15, horizontalMargin = 15, minY = 64, maxY = 0;
    double contentTopMargin = 0, defaultVertMargin = 0, defaultFontPx = 32;
    double stackLabelWidth = 1070, stackLabelHeight = 356, stackWidthMin = 0, stackWidthMax = 0;
    double potLabelWidth = 726, potLabelHeight = 356, potWidthMin = 80, potWidthMax = 0;
    double potX = 15, potY = 0;
    double cardHeightRatio = 0.624;
    double cardPlayersWidth = 0, cardPlayersHeight = 0;
    double cardCommunityWidth = 0, cardCommunityHeight = 0, cardCommunityRightMargin = 0, cardCommunityY = 0;
    double cardCommunityC1x = 15, cardCommunityC2x = 0, cardCommunityC3x = 0, cardCommunityC4x = 0,
           cardCommunityC5x = 0;
    // The x of community card n (1..5; clamped).
    double cardCommunityCx(int n) const;
    int dealSpeed = 500;
    struct GameText {
      double x = 15, y = 0;
    } gameText;
    double gameNameX = 0, gameNameY = 0, gameNameAlpha = 0;
    struct ActionText {
      platform::Color color;
    } actionText;
    struct BackButton {
      std::string image;
      double width = 28, alpha = 0.5;
    } backButton;
    struct CloseButton {
      std::string image;
      double width = 26, height = 26, alpha = 0.5, alphaTouch = 0.9;
    } closeButton;
    struct CheckButton {
      std::string image;
      double width = 26, height = 26, alpha = 0.5;
    } checkButton;
    std::string hideButton;
    struct DealerButton {
      std::string image;
      double width = 26, height = 26, alpha = 0.4;
    } dealerButton;
    platform::Color buttonColor;  // the action buttons' labels
    struct Chips {
      platform::Color bgColor, color;
      double fontSize = 30, alpha = 0.7, touchAlpha = 1;
    } chips;
    double chatIconWidth = 24, chatIconHeight = 26;
    struct Share {
      std::string imageTwitter, imageFB, imageAndroid;
      double size = 26;
      std::string imageTwitter_l, imageFB_l, imageAndroid_l;
      double size_l = 32;
    } share;
  } kvk;

  // ---- Scene options records {effect, time, params}
  platform::Value sceneOptions;          // forward: "iosSlideLeft", 220 ms
  platform::Value sceneOptionsBack;      // back: "iosSlideRight", 220 ms
  platform::Value sceneOptionsShowChat;  // the chat overlay from the top, 200 ms

  // The resource path of a theme image.
  std::string image(const std::string& file) const;
};

// In the current app context (modules/AppContext.h).
extern Css& css;

// A colour given as whole numbers out of 255.
platform::Color rgb255(int r, int g, int b, double alpha = 1);

// Writes `params` (a map; null writes nothing) into the record's one shared
// `params` map and gives a copy of the record for one scene change.
platform::Value withParams(platform::Value& record, const platform::Value& params = platform::Value());
// A copy of the record whose `params` are the caller's own map.
platform::Value withOwnParams(const platform::Value& record, platform::Value params);

}  // namespace vantor
