#pragma once
// Players' profile pictures: filling picture frames with a player's picture
// file (or the default picture) and refilling them when a newer one arrives,
// asking the server when a picture was last uploaded, downloading newer ones
// and uploading the user's own over HTTPS (the server's certificate checked
// as the game link checks it), and telling opponents and friends that the
// user's picture changed.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modules/UserPictures.h"
#include "platform/display.h"

namespace vantor {

class ProfileImagesModule final : public UserPictures {
 public:
  // Fills the frame and keeps it for refreshes of that name; a frame keeps
  // its touch choices when it is refilled.
  void getUserImage(const std::string& name, platform::DisplayObject& container, bool flashDefault = false,
                    bool noTouch = false, bool leakTouch = false);
  void fill(const std::string& userName, platform::DisplayObject& frame, bool noTouch, bool passTouch) override {
    getUserImage(userName, frame, false, noTouch, passTouch);
  }
  // Refills every live frame of the name (each after 100 ms, the default
  // picture flashed first).
  void updateProfilePics(const std::string& name);
  bool isImageUpdated(const std::string& name, double serverUploadTime);
  void downloadUserImage(const std::string& name);
  void sendNewPicRequest(const std::string& name, std::optional<double> minHours = std::nullopt);
  void sendProfilePicNotification();
  // Makes `fileName` (documents folder) the user's own picture and uploads it.
  void saveAndUpload(const std::string& fileName, std::function<void(bool)> callback);
  void deleteProfilePic();

  // Live frames registered under the name.
  std::vector<platform::DisplayObject*> containers(const std::string& name) const;

 private:
  struct Entry {
    platform::Handle<platform::DisplayObject> frame;
    bool noTouch = false;
    bool leakTouch = false;
  };
  std::map<std::string, std::vector<Entry>> registry_;
  void show(const std::string& name, platform::DisplayObject& container);
};

// `ProfileImages`: the app context's pictures module.
extern ProfileImagesModule& ProfileImages;

}  // namespace vantor
