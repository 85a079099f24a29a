// The server as its own process: state that was acknowledged survives a
// SIGKILL, and SIGTERM stops it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/identity.h"
#include "server_fixture.h"
#include "test_client.h"
#include "support/server_command.h"

using namespace vantor::testing;
using platform::Value;

namespace {

// Runs the server as a child process whose stderr comes back through a pipe. One object serves one
// run: start() forks and reads the log up to the line with the port, stop() signals, drains the
// log and reaps the child.
class ServerProcess {
 public:
  // Returns true once the listening line has been read, so a client can connect straight away.
  // Lines are appended to *log, and one string can collect several runs; `extra` goes to
  // serverCommand as further arguments.
  bool start(const std::string& db, std::string* log, std::vector<std::string> extra = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], STDERR_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
      std::vector<std::string> args = vantor::testing::serverCommand(db, (certDir() / "server.pem").string(),
                                                                      (certDir() / "server.key").string(), extra);
      // argv points into the strings of `args`, so that vector has to stay alive and unchanged
      // until execv replaces the process image.
      const std::string exe = args[0];
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process, which must not run a second time in the child.
      _exit(127);
    }
    // The parent gives up its copy of the write end; while it stayed open, fgets would never see
    // end of file after the child exits.
    close(pipeFds[1]);
    out_ = fdopen(pipeFds[0], "r");
    // The first line names the port it listens on.
    char line[1024];
    while (fgets(line, sizeof line, out_)) {
      *log += line;
      std::smatch m;
      // The match results hold iterators into the searched string, so the line needs a named copy
      // that outlives the search.
      std::string l = line;
      if (std::regex_search(l, m, std::regex("listening on [0-9.]+:([0-9]+)"))) {
        port_ = static_cast<unsigned short>(std::stoi(m[1]));
        return true;
      }
    }
    // End of file without a listening line: the child has closed its stderr, normally by exiting.
    // By then *log holds everything it wrote, including the reason it refused to start.
    return false;
  }
  // Signals the process and waits; the rest of its log lands in *log.
  int stop(int sig, std::string* log) {
    // The log is drained before waitpid, so a child still writing while it shuts down cannot block
    // on a full pipe. The returned value is the raw wait status, to be read with WIFEXITED or
    // WIFSIGNALED.
    kill(pid_, sig);
    char line[1024];
    while (fgets(line, sizeof line, out_)) *log += line;
    fclose(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // A failed ASSERT leaves the test early; this keeps the child from outliving it. After stop()
  // pid_ is -1 and nothing is left to do.
  ~ServerProcess() {
    if (pid_ > 0) {
      std::string ignored;
      stop(SIGKILL, &ignored);
    }
  }
  unsigned short port() const { return port_; }

 private:
  // Above zero only while there is a child to signal and reap.
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  unsigned short port_ = 0;
};

Value loginOf(const std::string& name, const std::string& pw) {
  return Value{{"name", name}, {"pw", platform::md5Hex(pw)}, {"appv", 1.09}};
}

// Creates an account over a connection that subscribes without a log-in. The ASSERTs return from
// this helper only, so the calling test carries on after a failure here.
void signUp(unsigned short port, const std::string& name, const std::string& pw) {
  TestClient c;
  ASSERT_TRUE(c.connect(port, (certDir() / "ca.pem").string()));
  ASSERT_EQ(c.subscribe("signup-" + name + "-device").connected.value("result", Value()), 1);
  c.send(Value{{"_name", "newUser"}, {"name", name}, {"pw", platform::md5Hex(pw)}});
  auto r = c.waitFor("newUser");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ((*r)["result"], 1);
}

}  // namespace

TEST(ServerProcessTest, AcknowledgedStateSurvivesSigkillAndSigtermStopsCleanly) {
  auto dir = std::filesystem::temp_directory_path() / ("vantor-process-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "server.db").string(), ca = (certDir() / "ca.pem").string();
  std::string log;
  long long timeBefore = 0;
  {
    ServerProcess p;
    ASSERT_TRUE(p.start(db, &log)) << log;
    signUp(p.port(), "alice", "pa");
    signUp(p.port(), "bob", "pb");
    TestClient a;
    ASSERT_TRUE(a.connect(p.port(), ca));
    auto l = a.subscribe("device-alice-01", loginOf("alice", "pa"));
    timeBefore = l.connected["_time"].get<long long>();
    a.send(tourneyMessage("t1", "alice", "bob"));
    a.send(actionMessage("t1", "t1g10101", "bob", "alice"));
    // One receipt for each of the two rows. The kill must wait for both, since only acknowledged
    // rows are expected to survive.
    ASSERT_TRUE(a.waitFor("rcpt").has_value());
    ASSERT_TRUE(a.waitFor("rcpt").has_value());
    int status = p.stop(SIGKILL, &log);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  ServerProcess p;
  ASSERT_TRUE(p.start(db, &log)) << log;
  TestClient b;
  ASSERT_TRUE(b.connect(p.port(), ca));
  auto l = b.subscribe("device-bob-0001", loginOf("bob", "pb"));
  ASSERT_EQ(l.connected["result"], 1);
  EXPECT_GE(l.connected["_time"].get<long long>(), timeBefore);
  // Bob had no connection before the kill, so both rows come from the database, in the order they
  // were sent.
  ASSERT_EQ(l.replayed.size(), 2u);
  EXPECT_EQ(l.replayed[0]["_id"], "t1");
  EXPECT_EQ(l.replayed[1]["_id"], "t1g10101");
  TestClient a;
  ASSERT_TRUE(a.connect(p.port(), ca));
  auto la = a.subscribe("device-alice-01", loginOf("alice", "pa"));
  ASSERT_EQ(la.connected["result"], 1);
  // 1000 starting chips plus the bonus of 50 from the log-in before the kill, less the buy-in of
  // 300, gives 750.
  EXPECT_EQ(la.connected["credits"], 1050 - 300);  // the buy-in taken before the kill stays taken
  EXPECT_TRUE(la.replayed.empty());

  a.close();
  b.close();
  int status = p.stop(SIGTERM, &log);
  ASSERT_TRUE(WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(log.find("SIGTERM: stopping"), std::string::npos);
  EXPECT_NE(log.find("stopped"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The networks' public keys come from the command line: a file that is not
// one stops the start, and with them a network's signed word logs its player in.
TEST(ServerProcessTest, NetworkKeysComeFromTheCommandLine) {
  auto dir = std::filesystem::temp_directory_path() / ("vantor-process-keys-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "server.db").string(), ca = (certDir() / "ca.pem").string();
  const std::string gamePub = (certDir() / "gamenetwork.pub").string(), socialPub = (certDir() / "social.pub").string();
  std::string log;
  {
    ServerProcess bad;
    // A private key file stands where a public one is expected, so start() reads to the end of the
    // log and returns false.
    EXPECT_FALSE(bad.start(db, &log, {"--game-network-key", (certDir() / "gamenetwork.key").string()}));
    EXPECT_NE(log.find("is not an Ed25519 public key"), std::string::npos) << log;
  }
  ServerProcess p;
  {
    ServerProcess bad;
    EXPECT_FALSE(bad.start(db, &log, {"--store-key", (certDir() / "store.key").string()}));
    EXPECT_NE(log.find("is not an Ed25519 public key"), std::string::npos) << log;
  }
  ASSERT_TRUE(p.start(db, &log,
                      {"--game-network-key", gamePub, "--social-network-key", socialPub, "--store-key",
                       (certDir() / "store.pub").string()}))
      << log;
  TestClient c;
  ASSERT_TRUE(c.connect(p.port(), ca));
  ASSERT_EQ(c.subscribe("device-net-0001").connected["result"], 1);
  c.send(Value{{"_name", "newUser"}, {"name", "gina"}, {"gameCenterID", "G:1"},
               {"gameCenterSecret", networkAssertion(platform::kGameNetworkIdentity, "G:1")}});
  auto made = c.waitFor("newUser");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((*made)["result"], 1);
  TestClient g;
  ASSERT_TRUE(g.connect(p.port(), ca));
  // No password is given: the signed assertion for the same network id that the account was made
  // with proves who is logging in.
  auto l = g.subscribe("device-gina-001", Value{{"name", "gina"}, {"pw", false}, {"gameCenterID", "G:1"},
                                               {"gameCenterSecret", networkAssertion(platform::kGameNetworkIdentity, "G:1")}});
  EXPECT_EQ(l.connected["result"], 1);
  g.close();
  c.close();
  p.stop(SIGTERM, &log);
  std::filesystem::remove_all(dir);
}
