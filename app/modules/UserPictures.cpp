#include "modules/UserPictures.h"

#include "modules/css.h"
#include "platform/files.h"

namespace vantor {

namespace {

class StoredUserPictures final : public UserPictures {
 public:
  void fill(const std::string& userName, platform::DisplayObject& frame, bool, bool) override {
    frame.setFillColor(1, 1, 1);  // the picture untinted
    const std::string file = userName + ".jpg";
    if (!userName.empty() && platform::files().exists(file, platform::Folder::Documents) &&
        frame.setFillImage(file, platform::Folder::Documents))
      return;
    frame.setFillImage(css.defaultProfileImage);
  }
};

}  // namespace

std::shared_ptr<UserPictures> makeStoredUserPictures() { return std::make_shared<StoredUserPictures>(); }

}  // namespace vantor
