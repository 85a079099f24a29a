// The app's picture upload and download against the server's own picture
// endpoint, over TLS with the certificate checked.
#include <gtest/gtest.h>

#include "account/FakeServices.h"
#include "config.h"
#include "modules/AppContext.h"
#include "modules/user/ProfileImages.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/http.h"
#include "server_fixture.h"
#include "support/store_owner.h"
#include "support/temp_documents.h"
#include "support/wait.h"

namespace vantor::testing {
namespace {

using platform::Folder;

class AppPicturesTest : public ServerTest {
 protected:
  TempDocuments docs;
  std::shared_ptr<vantor::test::FakeServices> fake;
  std::string jpeg;

  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_TRUE(docs.make("vantor-pictures"));
    freshAppContext();
    Db.live = false;
    Db.owner = dbOwner("device-1", [] { return _user.name; }, [] { return _user.id; });
    Db.device = quietDb();
    Db.init();
    fake = std::make_shared<vantor::test::FakeServices>();
    installAccountServices(fake);
    installPopupQueue(fake);
    makeAccount("alice", "pa");
    Db.makeUser("alice", std::string("pa"), std::nullopt, std::nullopt);
    _user.setUser();
    const std::string host = "https://localhost:" + std::to_string(server_->httpPort());
    _imageUploadURL = host + "/upload";
    _imageDownloadURL = host + "/images/";
    platform::http::setDefaultCaFile(ca());
    jpeg = smallJpeg();
  }
  void TearDown() override {
    freshAppContext();
    resetConfiguration();
    platform::http::setDefaultCaFile("");
    docs.remove();
    ServerTest::TearDown();
  }
  bool transfersEnd() {
    return waitUntil([] { return platform::http::pending() == 0; }, [] { platform::http::pump(); });
  }
  std::optional<bool> upload() {
    std::optional<bool> result;
    EXPECT_TRUE(platform::files().writeAtomic("newProfilePic.jpg", Folder::Documents, jpeg));
    ProfileImages.saveAndUpload("newProfilePic.jpg", [&](bool ok) { result = ok; });
    EXPECT_TRUE(transfersEnd());
    return result;
  }
};

TEST_F(AppPicturesTest, UploadedPictureComesBackWithItsDownloadTime) {
  ASSERT_EQ(upload(), true);
  EXPECT_FALSE(platform::files().exists("newProfilePic.jpg", Folder::Documents));
  EXPECT_TRUE(platform::files().isKeptOutOfBackup("alice.jpg", Folder::Documents));
  EXPECT_EQ(fake->analytics.back(), (std::vector<std::string>{"event", "User", "Image upload", "OK"}));

  ASSERT_TRUE(platform::files().remove("alice.jpg", Folder::Documents));
  fake->server = 777;
  ProfileImages.downloadUserImage("alice");
  ASSERT_TRUE(transfersEnd());
  EXPECT_EQ(platform::files().read("alice.jpg", Folder::Documents), jpeg);
  EXPECT_EQ(Db.getImageGetTime("alice"), 777);

  // No picture on the server: the old file stays and no time is stored.
  ASSERT_TRUE(platform::files().writeAtomic("bob.jpg", Folder::Documents, "old"));
  ProfileImages.downloadUserImage("bob");
  ASSERT_TRUE(transfersEnd());
  EXPECT_EQ(platform::files().read("bob.jpg", Folder::Documents), "old");
  EXPECT_FALSE(Db.getImageGetTime("bob").has_value());
}

TEST_F(AppPicturesTest, RefusedUploadFailsWithoutPopupAndAnUnreachableOneWithIt) {
  _user.pw = platform::md5Hex("wrong");
  EXPECT_EQ(upload(), false);
  EXPECT_TRUE(fake->popups.empty());
  EXPECT_EQ(fake->analytics.back(), (std::vector<std::string>{"error", "Image upload error from server", "", ""}));

  _user.pw = platform::md5Hex("pa");
  stopServer();
  EXPECT_EQ(upload(), false);
  ASSERT_EQ(fake->popups.size(), 1u);
  EXPECT_EQ(fake->popups[0].title, _l.get("generic_error_title"));
}

}  // namespace
}  // namespace vantor::testing
