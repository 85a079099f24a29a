#pragma once
// How a screen part fills a picture frame with a player's picture. The
// profile pictures module gives the full behaviour (downloads that refill the
// frame later, the statistics tap); until it is built the app context holds
// the stored-file filler below.
#include <memory>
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

// The picture file "<name>.jpg" of the documents folder when it exists, else
// the style table's default picture; nothing remembered, no touch handling.
std::shared_ptr<UserPictures> makeStoredUserPictures();

}  // namespace vantor
