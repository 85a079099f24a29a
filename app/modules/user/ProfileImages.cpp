/*
 * Keeps a registry from player name to the frames that show that player, and fills them from a
 * file in the documents folder or from the default image. A download, an upload or a deletion
 * changes the file first; updateProfilePics then schedules getUserImage for the registered frames.
 * Frames are held through handles and looked up again when a delayed step runs, because a frame
 * may be gone by then. Picture times are asked for over the game link, while the picture files
 * themselves travel over HTTP.
 */
#include "modules/user/ProfileImages.h"

#include <cctype>
#include <ctime>

#include "config.h"
#include "modules/AppContext.h"
#include "modules/user/Friends.h"
#include "platform/files.h"
#include "platform/http.h"

namespace vantor {

using platform::Folder;
using platform::Value;

namespace {

constexpr double kFlashMs = 500;
constexpr double kRefreshDelayMs = 100;

// Only a plain user name names a file: anything else would reach outside
// the documents folder or another player's picture.
std::optional<std::string> pictureFile(const std::string& name) { return DbModule::pictureFileName(name); }

// Falls back to the default image at three points: the name gives no file name, the file is not
// there, or the display does not accept it as a fill.
void fillWith(platform::DisplayObject& frame, const std::string& name) {
  frame.setFillColor(1, 1, 1);
  auto file = pictureFile(name);
  if (file && platform::files().exists(*file, Folder::Documents) && frame.setFillImage(*file, Folder::Documents))
    return;
  frame.setFillImage(css.defaultProfileImage);
}

}  // namespace

void ProfileImagesModule::getUserImage(const std::string& name, platform::DisplayObject& container, bool flashDefault,
                                       bool noTouch, bool leakTouch) {
  auto& entries = registry_[name];
  Entry* entry = nullptr;
  // Frames are matched by address, so a refill under the same name adds no second entry, and the
  // touch flags passed with a refill are not stored.
  for (auto& e : entries)
    if (e.frame.get() == &container) entry = &e;
  if (!entry) {
    entries.push_back({platform::Handle<platform::DisplayObject>(&container), noTouch, leakTouch});
    entry = &entries.back();
  }
  if (!flashDefault) {
    fillWith(container, name);
    return;
  }
  container.setFillColor(1, 1, 1);
  container.setFillImage(css.defaultProfileImage);
  // The callback outlives this call, so it holds a handle and a copy of the name. The file is
  // looked up after the 500 ms, so a picture replaced meanwhile is the one shown.
  platform::Handle<platform::DisplayObject> frame(&container);
  accountServices().runLater(kFlashMs, [frame, name] {
    if (auto* f = frame.get()) fillWith(*f, name);
  });
}

std::vector<platform::DisplayObject*> ProfileImagesModule::containers(const std::string& name) const {
  std::vector<platform::DisplayObject*> out;
  // Uses find, not [], so that asking about an unknown name does not create an empty entry.
  auto it = registry_.find(name);
  if (it == registry_.end()) return out;
  for (const auto& e : it->second)
    if (auto* f = e.frame.get()) out.push_back(f);
  return out;
}

void ProfileImagesModule::updateProfilePics(const std::string& name) {
  auto it = registry_.find(name);
  if (it == registry_.end() || it->second.empty()) {
    accountServices().console("not updating profile pic, there is no active container");
    return;
  }
  for (const auto& e : it->second) {
    // The values are copied because the entry's vector may grow, and so move its elements, before
    // the callback runs. The player's picture shows about 600 ms after this call: 100 ms here,
    // then the 500 ms flash in getUserImage.
    auto frame = e.frame;
    bool noTouch = e.noTouch, leakTouch = e.leakTouch;
    accountServices().runLater(kRefreshDelayMs, [frame, name, noTouch, leakTouch] {
      auto* f = frame.get();
      if (!f) {
        accountServices().console("Ignoring container on pic change, not valide");
        return;
      }
      ProfileImages.getUserImage(name, *f, true, noTouch, leakTouch);
    });
  }
}

// True means the server's picture counts as newer than the one known here. Someone who is not a
// friend, or a friend without a numeric time, gives true; equal times give false, so a stored 1000
// is outdated by 1001 but not by 1000.
bool ProfileImagesModule::isImageUpdated(const std::string& name, double serverUploadTime) {
  const auto& map = Friends.getFriends();
  auto it = map.find(name);
  if (it == map.end()) return true;
  const Value& updated = it->second.contains("imageUpdated") ? it->second["imageUpdated"] : Value();
  if (!updated.is_number()) return true;
  return updated.get<double>() < serverUploadTime;
}

void ProfileImagesModule::downloadUserImage(const std::string& name) {
  auto file = pictureFile(name);
  if (!file || _imageDownloadURL.empty()) return;
  platform::HttpRequest req;
  // The time in seconds makes the address differ from earlier downloads, so a cached answer to one
  // of those does not match it.
  req.url = _imageDownloadURL + *file + "?timeStamp=" + std::to_string(static_cast<long long>(std::time(nullptr)));
  req.saveTo = *file;
  platform::http::request(std::move(req), [name, file = *file](const platform::HttpResponse& r) {
    auto& s = accountServices();
    if (r.isError) {
      s.analyticsError("User profile image download fail");
      return;
    }
    // A refused answer (no such picture) saves nothing: the old file stays.
    if (r.savedFile.empty()) return;
    platform::files().setKeepOutOfBackup(file, Folder::Documents);
    // Runs after the file is saved, since the refill reads it from disk. Without server time the
    // frames are still refilled, but no get time is recorded and the friends are not fetched.
    ProfileImages.updateProfilePics(name);
    if (auto now = s.serverTime()) {
      Db.setImageGetTime(name, *now);
      Friends.getFriends(true);
    }
  });
}

void ProfileImagesModule::sendNewPicRequest(const std::string& name, std::optional<double> minHours) {
  if (name == "_random" || name.empty()) return;
  if (minHours) {
    // A picture with no recorded time counts as fetched at 0, so it passes the age test. With
    // minHours 24 the limit is 86400 s: a picture fetched 80000 s ago sends no request. Without
    // minHours the server clock is not needed.
    long long got = Db.getImageGetTime(name).value_or(0);
    auto now = accountServices().serverTime();
    if (!now) {
      accountServices().console("No server time, profile image request cancelled");
      return;
    }
    if (static_cast<double>(*now - got) < *minHours * 3600) return;
  }
  contextLink().send(Value{{"_name", "getImageTime"}, {"name", name}}, std::nullopt);
}

void ProfileImagesModule::sendProfilePicNotification() {
  std::vector<std::string> to;
  // Opponents and friends can overlap, so a name already in the list is skipped and each recipient
  // gets one message.
  auto add = [&to](const std::string& n) {
    if (n.empty()) return;
    for (const auto& t : to)
      if (t == n) return;
    to.push_back(n);
  };
  for (const auto& o : _gm.getOpponents()) add(o);
  for (const auto& [n, _] : Friends.getFriends()) add(n);
  add(_user.name);
  contextLink().send(Value{{"_name", "setAsDeleted"}, {"name", "newProfilePic"}, {"field", "name"}, {"param", _user.name}},
                     std::nullopt);
  for (const auto& n : to)
    contextLink().send(Value{{"_name", "newProfilePic"}, {"name", _user.name}}, std::vector<std::string>{n});
}

void ProfileImagesModule::saveAndUpload(const std::string& fileName, std::function<void(bool)> callback) {
  auto& s = accountServices();
  auto target = pictureFile(_user.name);
  if (!target || _imageUploadURL.empty()) {
    if (callback) callback(false);
    return;
  }
  // Timed from here until the answer arrives, where the same key stops the watch.
  _stopwatch.start("uploadImage");
  auto& files = platform::files();
  // The old picture is removed first to free the name for the rename. The upload then reads its
  // body from the target file, so the move has to come before the request.
  if (files.exists(*target, Folder::Documents)) files.remove(*target, Folder::Documents);
  if (!files.rename(fileName, *target, Folder::Documents))
    s.analyticsError("Error renaming profile pic: " + fileName + " could not be moved");
  files.setKeepOutOfBackup(*target, Folder::Documents);

  platform::HttpRequest req;
  req.method = "POST";
  req.url = _imageUploadURL;
  req.bodyFile = *target;
  req.headers = {{"Content-Type", "application/json"}, {"fileName", *target}, {"user", _user.name}};
  // One credential: the stored digest, else a network's fresh proof.
  if (_user.pw) {
    req.headers.push_back({"pw", *_user.pw});
  } else if (auto gc = s.gameNetwork(); !gc.secret.empty()) {
    req.headers.push_back({"gameCenterSecret", gc.secret});
  } else if (auto fb = s.socialNetwork(); !fb.secret.empty()) {
    req.headers.push_back({"facebookSecret", fb.secret});
  }
  platform::http::request(std::move(req), [callback](const platform::HttpResponse& r) {
    auto& s = accountServices();
    if (auto ms = _stopwatch.stop("uploadImage")) s.analyticsTiming("Image upload", "Profile", *ms, "");
    s.hideWait();
    // Stays false for a transport error and for an answer whose body is "error"; any other answer
    // counts as success.
    bool ok = false;
    if (r.isError) {
      s.analyticsError("Image upload network error");
      PopupOptions p;
      p.title = _l.get("generic_error_title");
      p.text = _l.get("generic_error_msg");
      p.buttons.push_back({_l.get("button_close")});
      popupQueue().show(p);
    } else if (r.body == "error") {
      s.analyticsError("Image upload error from server");
    } else {
      s.analyticsEvent("User", "Image upload", "OK");
      ok = true;
    }
    if (callback) callback(ok);
  });
  // Does not wait for the answer: the user's own frames show the new picture even if the upload
  // fails later.
  updateProfilePics(_user.name);
}

// Works on the local file and sends nothing to the server. With the file gone, the refill ends at
// the default image.
void ProfileImagesModule::deleteProfilePic() {
  auto file = pictureFile(_user.name);
  if (file && platform::files().exists(*file, Folder::Documents)) platform::files().remove(*file, Folder::Documents);
  updateProfilePics(_user.name);
}

}  // namespace vantor
