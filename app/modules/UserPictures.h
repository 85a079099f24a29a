#pragma once
// How a screen part fills a picture frame with a player's picture; the app
// context's is the profile pictures module (downloads that refill the frame
// later, the statistics tap).
#include <string>

#include "platform/display.h"

namespace vantor {

class UserPictures {
 public:
  virtual ~UserPictures() = default;
  // Shows the user's picture in the frame. `noTouch`: no tap of its own;
  // `passTouch`: touches on the frame reach what lies under it.
  virtual void fill(const std::string& userName, platform::DisplayObject& frame, bool noTouch, bool passTouch) = 0;
};

}  // namespace vantor
