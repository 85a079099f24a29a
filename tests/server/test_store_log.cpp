// The store's log (WAL) under steady writing: it starts over again and again
// instead of growing, and nothing committed is lost on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "store.h"

using vantor::server::MessageRow;
using vantor::server::Store;

TEST(StoreLog, StartsOverUnderSteadyWritingAndKeepsEveryCommit) {
  auto dir = std::filesystem::temp_directory_path() / ("vantor-store-log-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "log.db").string();
  long long commits = 0, restarts = 0;
  std::uintmax_t largestLog = 0;
  {
    Store store;
    std::string error;
    ASSERT_TRUE(store.open(path, &error)) << error;
    store.setLogLimits({8, 32, 64});
    const std::string body(3000, 'x');  // about a page per row
    // Writes never stop here, as under full load: the log must start over anyway.
    while (commits < 2000) {
      ASSERT_TRUE(store.begin());
      for (int i = 0; i < 4; ++i) {
        long long seq = commits * 4 + i + 1;
        ASSERT_TRUE(store.addVersion(seq, "id" + std::to_string(seq), MessageRow{"action", "t", "a", "", body, "d"}, 1));
      }
      ASSERT_TRUE(store.commit());
      ++commits;
      store.keepLogShort();
      bool restarted = store.restartLogIfLong(false);
      // The copying thread steps aside at the end of its pass; on a crowded
      // machine that can take a while, and the writer goes on meanwhile. Here
      // the writer waits once the log is twice its bound, to keep the figures exact.
      auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!restarted && store.logFrames() >= 128 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
        restarted = store.restartLogIfLong(false);
      }
      if (restarted) ++restarts;
      std::error_code ec;
      largestLog = std::max(largestLog, std::filesystem::file_size(path + "-wal", ec));
    }
    // A restart every 64 frames or so: far more than this many.
    EXPECT_GE(restarts, 20);
    store.close();
  }
  // Without restarts the log would hold every commit (over 40 MB); with them
  // it never passes twice its bound of 64 pages and one commit.
  EXPECT_LT(largestLog, std::uintmax_t{1} << 20);
  {
    Store again;
    std::string error;
    ASSERT_TRUE(again.open(path, &error)) << error;
    EXPECT_EQ(again.messageCount(), commits * 4);
    EXPECT_EQ(again.lastSeq(), commits * 4);
    again.endReading();
    again.close();
  }
  std::filesystem::remove_all(dir);
}
