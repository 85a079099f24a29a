#pragma once
// One playing card: a tinted base tile (`container`) that stays in place,
// and over it a face (`cardFace`: the face tile `bg` tinted by suit and the
// two glyph sprites `suit` and `rank` cut from the shared card sheet) that
// fades in and out and slides into or out of the tile.
//
// `setCard` puts a card on the face hidden; `show` fades it in, `slideIn`
// slides it in opaque. A face-down card (key 53) shows its dark teal face
// and never its glyphs. Each of the four animations carries a tag made of a
// fixed word and the widget's `cardID`: showing stops hiding and hiding
// stops showing; sliding in stops sliding out and the reverse; no card's
// animation ever stops another card's.
//
// The glyph group is laid out for a face 180 x 96 and scaled by width / 180.
// `setPosition` replaces the face group by a fresh one at rest, so a slide
// under way no longer moves it. The widget holds weak handles only: its
// display objects belong to the owner's group once `card` is inserted there.
#include <optional>
#include <string>

#include "platform/display.h"

namespace vantor {

class Cards {
 public:
  static constexpr int kFaceDown = 53;
  static constexpr double kDesignWidth = 180, kDesignHeight = 96;

  // Builds the tile; without a size it keeps the design size until
  // `setPosition` gives one. The root group is made on the stage; the owner
  // inserts it into its own group.
  explicit Cards(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt);

  void setCard(int key);
  void show();
  void hide();
  // time: the kvk group's dealSpeed when absent.
  void slideIn(bool fromAbove = false, std::optional<double> time = std::nullopt);
  void slideOut(bool toAbove = false);
  void setPosition(std::optional<double> x, std::optional<double> y, std::optional<double> width = std::nullopt,
                   std::optional<double> height = std::nullopt);
  platform::Group* getCard() const { return card.get(); }
  void setContainerColor(double r, double g, double b);
  void setBlackColor(double r, double g, double b);

  // The key shown (also `currentKey` in the root group's props), none before
  // the first `setCard`; the code of that key ("AS"), empty for 53.
  std::optional<int> currentKey() const { return currentKey_; }
  const std::string& cardCode() const { return cardCode_; }

  platform::Handle<platform::Group> card;
  platform::Handle<platform::Image> container;
  platform::Handle<platform::Group> cardFace;
  platform::Handle<platform::Image> bg;
  platform::Handle<platform::Group> rankSuit;
  platform::Handle<platform::Sprite> suit, rank;
  platform::Color blackColor{0, 0, 0, 1};
  platform::Color redColor{1, 0, 0, 1};
  double x = 0, y = 0, width = kDesignWidth, height = kDesignHeight;
  const int cardID;

  // Tags of this card's animations.
  std::string tag(const char* word) const { return word + std::to_string(cardID); }

 private:
  void buildCard();
  void setGlyphAlpha(double a);
  bool showsGlyphs() const;

  std::optional<int> currentKey_;
  std::string cardCode_;
};

}  // namespace vantor
