#include <gtest/gtest.h>

#include "account_fixture.h"
#include "modules/user/Friends.h"
#include "modules/user/ProfileImages.h"
#include "platform/display.h"
#include "platform/http.h"
#include "support/recording_link.h"

namespace vantor::test {
namespace {

using platform::Value;

class ProfileImagesTest : public AccountFixture {
 protected:
  std::shared_ptr<vantor::testing::RecordingLink> link;

  void SetUp() override {
    AccountFixture::SetUp();
    Db.makeUser("Ivy", std::string("pw"), std::nullopt, std::nullopt);
    _user.setUser();
    link = std::make_shared<vantor::testing::RecordingLink>();
    appContext().link = link;
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& m : link->sent) out.push_back(platform::getString(m, "_name") + " " + platform::getString(m, "name"));
    return out;
  }
};

TEST_F(ProfileImagesTest, DownloadIsNeededUnlessAFriendsPictureIsCurrent) {
  Friends.addFriend("Bob");
  Friends.addFriend("Cy");
  Db.setImageGetTime("Bob", 1000);
  Friends.getFriends(true);
  struct Case {
    std::string name;
    double uploaded;
    bool download;
  } cases[] = {
      {"Eve", 0, true}, {"Cy", 1, true}, {"Bob", 1001, true}, {"Bob", 1000, false}, {"Bob", 999, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProfileImages.isImageUpdated(c.name, c.uploaded), c.download) << c.name << " " << c.uploaded;
}

TEST_F(ProfileImagesTest, PictureTimeIsAskedOnlyAfterTheMinimumHasPassed) {
  Db.setImageGetTime("Bob", 1000);
  struct Case {
    std::string name;
    std::optional<double> minHours;
    std::optional<long long> serverTime;
    bool asked;
  } cases[] = {
      {"_random", std::nullopt, 5000, false},
      {"Bob", std::nullopt, std::nullopt, true},
      {"Bob", 24, std::nullopt, false},
      {"Bob", 24, 1000 + 86399, false},
      {"Bob", 24, 1000 + 86400, true},
      {"Bob", 1, 1000 + 3600, true},
      {"Zed", 24, 86400, true},  // never downloaded: counts from 0
      {"Zed", 24, 86399, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.serverTime.value_or(-1)));
    link->sent.clear();
    fake->server = c.serverTime;
    ProfileImages.sendNewPicRequest(c.name, c.minHours);
    EXPECT_EQ(sent(), c.asked ? std::vector<std::string>{"getImageTime " + c.name} : std::vector<std::string>{});
  }
  fake->server.reset();
  ProfileImages.sendNewPicRequest("Bob", 24);
  EXPECT_EQ(fake->consoleLines.back(), "No server time, profile image request cancelled");
}

TEST_F(ProfileImagesTest, PictureChangeGoesToEachFriendOnceThenToTheOwnDevices) {
  Friends.addFriend("Bob");
  Friends.addFriend("Cy");
  ProfileImages.sendProfilePicNotification();
  EXPECT_EQ(sent(), (std::vector<std::string>{"setAsDeleted newProfilePic", "newProfilePic Ivy", "newProfilePic Ivy",
                                              "newProfilePic Ivy"}));
  EXPECT_EQ(link->sent[0]["param"], "Ivy");
  EXPECT_EQ(link->sent[0]["field"], "name");
}

TEST_F(ProfileImagesTest, RegisteredFramesAreRefilledAfterTheDefaultFlash) {
  platform::Group parent;
  auto* frame = platform::display::newRect(&parent, 0, 0, 48, 48);
  auto shows = [&](const std::string& file) { return frame->fill.imagePath.find(file) != std::string::npos; };
  const std::string defaultPic = "default_profile_image";
  ProfileImages.getUserImage("Ivy", *frame);
  ProfileImages.getUserImage("Ivy", *frame);
  EXPECT_EQ(ProfileImages.containers("Ivy").size(), 1u) << "a frame is registered once";
  EXPECT_TRUE(shows(defaultPic));

  // Any picture the loader reads will do as the downloaded one.
  auto picture = platform::files().read(css.defaultProfileImage, platform::Folder::Resource);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(platform::files().writeAtomic("Ivy.jpg", platform::Folder::Documents, *picture));
  ProfileImages.updateProfilePics("Ivy");
  fake->advance(100);
  EXPECT_TRUE(shows(defaultPic)) << "the default first";
  fake->advance(500);
  EXPECT_TRUE(shows("Ivy.jpg"));

  ProfileImages.deleteProfilePic();
  fake->advance(600);
  EXPECT_FALSE(platform::files().exists("Ivy.jpg", platform::Folder::Documents));
  EXPECT_TRUE(shows(defaultPic));

  frame->removeSelf();
  ProfileImages.updateProfilePics("Ivy");
  fake->advance(600);
  EXPECT_EQ(fake->consoleLines.back(), "Ignoring container on pic change, not valide");
  ProfileImages.updateProfilePics("Nobody");
  EXPECT_EQ(fake->consoleLines.back(), "not updating profile pic, there is no active container");
}

TEST_F(ProfileImagesTest, NoUploadBeforeTheAccountIsStored) {
  freshAppContext();
  installAccountServices(fake);
  Db.owner = vantor::testing::dbOwner("device-1", [] { return _user.name; }, [] { return _user.id; });
  ASSERT_FALSE(_user.isLoggedIn());
  ASSERT_TRUE(platform::files().writeAtomic("newProfilePic.jpg", platform::Folder::Documents, "x"));
  std::optional<bool> result;
  ProfileImages.saveAndUpload("newProfilePic.jpg", [&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
  EXPECT_EQ(platform::http::pending(), 0);
  EXPECT_TRUE(platform::files().exists("newProfilePic.jpg", platform::Folder::Documents)) << "kept for later";
}

}  // namespace
}  // namespace vantor::test
