// Hostile clients against the real server: what one client may cost the
// others. Each test makes the limit it exercises short or small, and waits on
// deadlines in time.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "link.h"
#include "platform/digest.h"
#include "platform/framing.h"
#include "platform/sqlite.h"
#include "server_fixture.h"
#include "support/wait.h"

using namespace vantor::testing;
using platform::md5Hex;
using platform::Value;
using vantor::server::Limits;
using Clock = std::chrono::steady_clock;

namespace {

// Fixture of the tests below. Most of them restart the server with one limit made small before
// they create accounts, and some read the server's database file to see what was really kept.
class LimitsTest : public ServerTest {
 protected:
  // Reads one number through a read-only connection of its own, beside the running server. It
  // gives -1 when the file cannot be opened or the query yields no row, so a failed read matches
  // none of the counts expected here and a polling caller simply tries again.
  long long count(const std::string& sql) {
    platform::sql::Database db;
    if (db.open(dbFile_, SQLITE_OPEN_READONLY) != SQLITE_OK) return -1;
    auto s = db.prepare(sql);
    long long v = s.step() == SQLITE_ROW ? s.getInt(0) : -1;
    s.reset();
    return v;
  }

  // The text is exactly textBytes long, so the byte sums in the tests can be worked out. Every
  // chat names t1, also one from a sender who does not play in it, as carol does not.
  static Value chat(const std::string& id, const std::string& to, std::size_t textBytes) {
    return Value{{"_name", "chat"}, {"_id", id}, {"to", {to}}, {"txt", std::string(textBytes, 'c')}, {"tid", "t1"}};
  }

  // alice and bob share tourney t1.
  void partners() {
    makeAccount("alice", "pa");
    makeAccount("bob", "pb");
    auto a = loggedIn("alice", "pa", "device-alice-0001");
    // The receipt is waited for, so the tourney has been taken in before the caller goes on to log
    // others in or send chats that depend on it.
    a->send(tourneyMessage("t1", "alice", "bob"));
    ASSERT_TRUE(a->waitFor("rcpt").has_value());
  }
};

// A connection handed to the hub directly, so the test orders its messages
// with tasks of its own on the hub thread; it keeps what the hub sends.
class HubLink : public vantor::server::Link {
 public:
  explicit HubLink(std::uint64_t id) : id_(id) {}
  std::uint64_t id() const override { return id_; }
  // Runs on the hub's side while the test thread sits in waitFor, hence the lock around both the
  // reader and the list. The inner loop takes every message completed by these bytes; items of
  // another kind are dropped.
  void send(std::string frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_.feed(frame);
    platform::framing::FrameReader::Item item;
    while (reader_.next(item))
      if (item.kind == platform::framing::FrameReader::Kind::Message) got_.push_back(item.value);
  }
  // Goes through encode and the reader as well, so both overloads leave the same kind of parsed
  // message in got_.
  void send(Value message) override { send(platform::framing::encode(message)); }
  void close() override {}
  std::string peer() const override { return "127.0.0.2:1"; }
  // Takes the first message of that name that came, waiting up to a deadline.
  std::optional<Value> waitFor(const std::string& name, std::chrono::milliseconds limit = kWaitLimit) {
    // Stays empty if the deadline passes, which callers see as nullopt.
    std::optional<Value> found;
    waitUntil(
        [&] {
          // Taken anew on each try and released between tries, so send() can add messages while
          // the test waits.
          std::lock_guard<std::mutex> lock(mutex_);
          for (auto it = got_.begin(); it != got_.end(); ++it)
            if (platform::getString(*it, "_name") == name) {
              // The message is moved out and erased, so a second wait for the same name finds the
              // next one. Messages with other names stay in their order for later calls.
              found = std::move(*it);
              got_.erase(it);
              return true;
            }
          return false;
        },
        limit);
    return found;
  }

 private:
  std::uint64_t id_;
  std::mutex mutex_;
  platform::framing::FrameReader reader_;
  std::vector<Value> got_;
};

// Whole milliseconds, rounded down, on the steady clock, so a change of the system time cannot
// disturb the measurements.
long long msSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

TEST_F(LimitsTest, ConnectionsAreCappedPerAddressAndInAll) {
  struct Case {
    const char* what;
    long long perAddress, total;
  };
  // One limit is 3 and the other 1000 in each case, so a refusal can only come from the small one.
  // All connections come from the loopback address, so they count together under either limit.
  for (const Case& c : {Case{"per address", 3, 1000}, Case{"in all", 1000, 3}}) {
    restartWith({.connections = c.total, .connectionsPerAddress = c.perAddress});
    std::vector<int> held;
    // Bare TCP connections that send nothing: they must count as soon as they are open, not only
    // after a handshake or a login.
    for (int i = 0; i < 3; ++i) held.push_back(loopbackConnect(port()));
    TestClient over;
    EXPECT_FALSE(over.connect(port(), ca())) << c.what;
    // A place given back is taken again.
    ::close(held.back());
    held.pop_back();
    // The server learns of the closed socket some time later, so the connection is tried until it
    // succeeds. Each try drops its client at the end, which keeps failed or finished tries from
    // holding places themselves.
    EXPECT_TRUE(waitUntil([&] {
      TestClient again;
      return again.connect(port(), ca());
    })) << c.what;
    for (int fd : held) ::close(fd);
  }
}

TEST_F(LimitsTest, ConnectionsThatDoNotSubscribeOrFinishAFrameAreClosed) {
  {
    // Both connections get the same second; only early subscribes within it. If the deadline were
    // not lifted by subscribing, the round trip at the end would fail.
    restartWith({.preLoginMs = 1000});
    auto idle = client();
    auto early = client();
    ASSERT_EQ(early->subscribe("device-early-0001").connected["result"], 1);
    EXPECT_TRUE(idle->closedByServer(5000));
    EXPECT_TRUE(early->roundTrip());  // past the deadline, and subscribed: still served
  }
  {
    restartWith({.preLoginFrameBytes = 1024});
    auto big = client();
    // The frame never ends, so the server has to act on the bytes it has gathered so far: over
    // 2000 against the 1024 allowed.
    big->sendRaw("__JSON__START__{\"_name\":\"userExists\",\"name\":\"" + std::string(2000, 'x'));
    EXPECT_TRUE(big->closedByServer(5000));
    auto in = client();
    ASSERT_EQ(in->subscribe("device-big-00001").connected["result"], 1);
    // The same limit no longer holds after subscribing: a message of about 4000 bytes is taken and
    // the connection goes on.
    in->send(Value{{"_name", "logError"}, {"txt", std::string(4000, 'e')}});
    EXPECT_TRUE(in->roundTrip());
  }
  {
    restartWith({.frameMs = 300});
    auto slow = client();
    ASSERT_EQ(slow->subscribe("device-slow-0001").connected["result"], 1);
    // Already subscribed, so it is the half-sent frame, not the login deadline, that gets this
    // connection closed.
    slow->sendRaw("__JSON__START__{\"_name\":\"ping\"");
    EXPECT_TRUE(slow->closedByServer(5000));
  }
}

TEST_F(LimitsTest, WrongPasswordsAreDelayedWithoutLockingTheOwnerOut) {
  // Only the account's limit of 3 is within reach, as the address may make 1000 guesses. Both
  // delay values are 3000, so the wait is long enough for the checks made during it and short
  // enough for the poll at the end.
  restartWith({.guessesPerAccount = 3,
               .guessesPerAddress = 1000,
               .guessDelayMs = 3000,
               .guessDelayMaxMs = 3000,
               .resetsPerAddress = 2});
  makeAccount("alice", "pa");
  {
    // Her own device has logged in before.
    auto own = loggedIn("alice", "pa", "device-alice-0001");
    // The account needs a mail address, or the reset requests further down would have nowhere to
    // send a mail.
    own->send(Value{{"_name", "changeEmail"}, {"name", "alice"}, {"newEmail", "alice@example.org"}});
    ASSERT_TRUE(own->waitFor("changeEmail").has_value());
  }
  auto g = client();
  ASSERT_EQ(g->subscribe("device-guess-0001").connected["result"], 1);
  // Ten different wrong passwords go out in one write. The first three are judged and found wrong;
  // the other seven are put off without a verdict, which is what the two counters below show.
  std::string guesses;
  for (int i = 0; i < 10; ++i)
    guesses += platform::framing::encode(Value{{"_name", "login"}, {"name", "alice"}, {"pw", md5Hex("x" + std::to_string(i))}});
  g->sendRaw(guesses);
  int wrong = 0, later = 0;
  for (int i = 0; i < 10; ++i) {
    auto r = g->waitFor("login");
    ASSERT_TRUE(r.has_value());
    if ((*r)["result"] == "wrong password") ++wrong;
    if ((*r)["result"] == "try later") ++later;
  }
  EXPECT_EQ(wrong, 3);
  EXPECT_EQ(later, 7);
  // Now even the right password waits, on the game port and on /upload...
  g->send(Value{{"_name", "login"}, {"name", "alice"}, {"pw", md5Hex("pa")}});
  EXPECT_EQ((*g->waitFor("login"))["result"], "try later");
  // A device alice has never used gets the same answer as the guesser, even with the right
  // password. The check on device-alice-0001 below is the counterpart.
  EXPECT_EQ(client()->subscribe("device-other-0001", loginRecord("alice", "pa")).connected["result"], "try later");
  httplib::SSLClient http("localhost", server_->httpPort());
  http.set_ca_cert_path(ca().c_str());
  http.enable_server_certificate_verification(true);
  auto up = http.Post("/upload", {{"user", "alice"}, {"pw", md5Hex("pa")}}, std::string("\xff\xd8\xff\xe0", 4) + "x",
                      "application/json");
  // The upload must be answered, not cut off; the refusal is in the body.
  ASSERT_TRUE(up);
  EXPECT_EQ(up->body, "error");
  // ...but not on her own device.
  EXPECT_EQ(client()->subscribe("device-alice-0001", loginRecord("alice", "pa")).connected["result"], 1);
  // Reset mails: one per account in a while, and few requests per address.
  for (const char* expected : {"password reset", "password reset", "try later"}) {
    g->send(Value{{"_name", "resetPassword"}, {"searchString", "alice"}});
    auto r = g->waitFor("resetPassword");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["result"], expected);
  }
  EXPECT_EQ(count("SELECT count(*) FROM mails"), 1);
  // Once the delay is over the right password gets in again.
  EXPECT_TRUE(waitUntil(
      [&] {
        // Asked again and again until it passes; the 10 seconds leave ample room over the 3 second
        // delay.
        g->send(Value{{"_name", "login"}, {"name", "alice"}, {"pw", md5Hex("pa")}});
        auto r = g->waitFor("login");
        return r && (*r)["result"] == 1;
      },
      std::chrono::milliseconds(10000)));
}

TEST_F(LimitsTest, AFloodOfStoreReadsDoesNotDelayOthers) {
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  makeAccount("carol", "pc");
  auto flooder = loggedIn("alice", "pa", "device-alice-0001");
  auto victim = loggedIn("carol", "pc", "device-carol-0001");
  // Each read waits for the write before it.
  constexpr int kReads = 1500;
  // Alternating writes and reads, so the reads cannot be answered together: each getFriends has an
  // addFriend just ahead of it.
  std::string flood;
  for (int i = 0; i < kReads; ++i)
    flood += platform::framing::encode(Value{{"_name", "addFriend"}, {"name", "bob"}}) +
             platform::framing::encode(Value{{"_name", "getFriends"}});
  // Taken before the thread starts, so floodMs covers the sending as well as all the answers.
  const auto start = Clock::now();
  std::atomic<bool> sent{false};
  long long floodMs = -1;
  int answered = 0;
  // A thread of its own reads the answers while the main thread measures the victim. A wait that
  // times out ends the loop early and leaves answered below kReads.
  std::thread t([&] {
    flooder->sendRaw(flood);
    sent = true;
    while (answered < kReads && flooder->waitFor("getFriends", 60000)) ++answered;
    floodMs = msSince(start);
  });
  // The ping must be asked when the whole flood is already on its way; earlier it might pass in
  // front of the flood and prove nothing.
  ASSERT_TRUE(waitUntil([&] { return sent.load(); }, std::chrono::milliseconds(30000)));
  const auto asked = Clock::now();
  EXPECT_TRUE(victim->roundTrip());
  const long long pingMs = msSince(asked);
  // floodMs and answered are plain variables written by the thread, so they are read only after
  // the join.
  t.join();
  EXPECT_EQ(answered, kReads);
  // The other user waits for a turn or two, not for the flood.
  EXPECT_LT(pingMs * 4, floodMs) << "ping " << pingMs << " ms, flood " << floodMs << " ms";
}

TEST_F(LimitsTest, ReadsThatDecideAWriteWaitForWhatTheyReadNotForTheWriter) {
  restartWith({.readRoundMs = 1});
  for (const char* n : {"alice", "bob", "carol"}) makeAccount(n, "pw");
  auto& hub = server_->hub();
  // Starts at 2^40, far above the small numbers a server would reach by counting, so these links
  // do not get mixed up with its own connections.
  std::uint64_t nextId = 1ull << 40;
  // Hands the hub a link and its subscribe message directly, then waits for the end of the sync,
  // so nothing replayed is still arriving when the test begins to look for messages.
  auto open = [&](const std::string& name, const std::string& uiid) {
    auto link = std::make_shared<HubLink>(nextId++);
    hub.opened(link);
    hub.received(link, Value{{"_name", "subscribe"}, {"uiid", uiid}, {"login", loginRecord(name, "pw")}});
    EXPECT_TRUE(link->waitFor("syncComplete").has_value()) << name;
    return link;
  };
  auto a1 = open("alice", "device-alice-0001"), a2 = open("alice", "device-alice-0002");
  auto b = open("bob", "device-bob-00001"), c = open("carol", "device-carol-0001");
  hub.received(b, tourneyMessage("r1", "bob", "_random"));
  ASSERT_TRUE(b->waitFor("rcpt").has_value());
  {
    // Another connection holds the store's write lock: the writer waits at its next commit.
    platform::sql::Database lock;
    ASSERT_EQ(lock.open(dbFile_, SQLITE_OPEN_READWRITE), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write, so from
    // here until the ROLLBACK no other connection can commit.
    ASSERT_EQ(lock.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // The order of these four messages matters: bob's action comes before carol takes the random
    // seat, so it must be among what she is given, although it cannot have been committed yet.
    hub.received(b, actionMessage("r1", "r1g10101", "_random", "bob"));
    const Value claim = {{"_name", "creditEvent"}, {"creditType", "twitter"}, {"claimID", "twitter"}};
    hub.received(a1, claim);
    // The same claim from alice's second device, while the first is still undecided. If the read
    // did not wait for the first claim's write, both would find no grant and both would get one.
    hub.received(a2, claim);
    hub.received(c, Value{{"_name", "changeRandom"}, {"newTo", "carol"}, {"field", "tid"}, {"param", "r1"}});
    // The hub goes on handling, round after round, while those reads wait.
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until) {
      // An empty task run synchronously returns only once the hub thread has reached it, so
      // finishing within 3 seconds, over and over, shows that the hub is not blocked by the lock.
      auto done = std::async(std::launch::async, [&] { return hub.runSync([] {}); });
      ASSERT_EQ(done.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the hub waits for the writer";
    }
    // Lets the writer commit, and with it the waiting reads be answered.
    ASSERT_EQ(lock.exec("ROLLBACK"), SQLITE_OK);
  }
  // Each read saw what was written before it: one grant per account and kind,
  // also from two devices at once...
  auto r1 = a1->waitFor("creditEvent"), r2 = a2->waitFor("creditEvent");
  ASSERT_TRUE(r1 && r2);
  // a1's claim was received first and gets the grant; a2's is told 2, already claimed.
  EXPECT_EQ((*r1)["result"], 1);
  EXPECT_EQ((*r2)["result"], 2);
  // ...and the seat's held messages, the one still on its way to the store among them.
  auto joined = c->waitFor("changeRandom");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ((*joined)["result"], 1);
  EXPECT_TRUE(c->waitFor("tourney").has_value());
  auto act = c->waitFor("action");
  ASSERT_TRUE(act.has_value());
  EXPECT_EQ((*act)["_id"], "r1g10101");
}

TEST_F(LimitsTest, StoreReadsPastASessionsBudgetAreRefused) {
  // Five reads in a window of ten minutes, so the budget cannot renew itself during the first half
  // of the test.
  restartWith({.readRoundMs = 100, .storeReads = 5, .storeReadsMs = 600000});
  partners();
  auto a = loggedIn("alice", "pa", "device-alice-0001");
  a->send(Value{{"_name", "addFriend"}, {"name", "bob"}});
  std::string burst;
  for (int i = 0; i < 12; ++i)
    burst += platform::framing::encode(i % 2 ? Value{{"_name", "matchupStats"}, {"p1", "alice"}, {"p2", "bob"}}
                                             : Value{{"_name", "getFriends"}});
  // Even numbers ask getFriends, odd ones matchupStats, so both kinds draw on one budget: requests
  // 0 to 4 are served and 5 to 11 refused.
  a->sendRaw(burst);
  Clock::time_point firstRefusal;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // next() takes whatever comes, so this also checks that answers keep the order of the
    // requests, refusals included.
    auto r = a->next();
    if (i == 5) firstRefusal = Clock::now();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["_name"], i % 2 ? "matchupStats" : "getFriends");
    if (i < 5) {
      EXPECT_EQ((*r)["error"], 0);
      EXPECT_TRUE(i % 2 ? r->contains("players_lower") : (*r)["names"] == Value::array({"bob"}));
    } else {
      EXPECT_EQ((*r)["result"], 0);
      EXPECT_EQ((*r)["error"], 1);
      EXPECT_EQ((*r)["msg"], "Too many requests; try again later.");
    }
  }
  // Past the budget one request is answered per round of reads, so a flood is slowed down.
  EXPECT_GE(msSince(firstRefusal), 6 * 100 - 50);
  // Other requests, and other sessions, are served as before.
  a->send(Value{{"_name", "playerStats"}, {"player", "bob"}});
  auto stats = a->waitFor("playerStats");
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ((*stats)["result"], 1);
  auto b = loggedIn("bob", "pb", "device-bob-00001");
  b->send(Value{{"_name", "getFriends"}});
  auto friends = b->waitFor("getFriends");
  ASSERT_TRUE(friends.has_value());
  EXPECT_EQ((*friends)["error"], 0);

  // Once the window is over, reads are served again.
  restartWith({.readRoundMs = 100, .storeReads = 1, .storeReadsMs = 1000});
  // The restart ended the old connection, so alice logs in anew. Her friend bob was stored and is
  // still expected in the list below.
  a = loggedIn("alice", "pa", "device-alice-0001");
  a->sendRaw(platform::framing::encode(Value{{"_name", "getFriends"}}) +
             platform::framing::encode(Value{{"_name", "getFriends"}}));
  for (int expected : {0, 1}) {
    auto r = a->waitFor("getFriends");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["error"], expected);
  }
  // Refused until the one-second window has passed; then the full answer must come back, not just
  // the absence of an error.
  EXPECT_TRUE(waitUntil([&] {
    a->send(Value{{"_name", "getFriends"}});
    auto r = a->waitFor("getFriends");
    return r && (*r)["error"] == 0 && (*r)["names"] == Value::array({"bob"});
  }));
}

TEST_F(LimitsTest, AClientWhoseMessagesWaitIsReadNoFurther) {
  restartWith({.pendingMessages = 16, .pendingBytes = 64 << 10});
  makeAccount("alice", "pa");
  auto flooder = loggedIn("alice", "pa", "device-alice-0001");
  // The hub is held up; the flooder keeps sending.
  std::promise<void> gate;
  // Shared, so the task posted to the hub can hold a copy of its own.
  std::shared_future<void> open = gate.get_future().share();
  // Opens the gate exactly once, since a second set_value would throw. The destructor opens it
  // too: if an assertion left the test early, the hub would otherwise wait forever.
  struct Opener {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value();
      done = true;
    }
    ~Opener() { (*this)(); }
  } opener{gate};
  server_->hub().post([open] { open.wait(); });
  const std::string frame =
      platform::framing::encode(Value{{"_name", "ping"}, {"pad", std::string(4000, 'p')}, {"_time", 1}});
  constexpr std::size_t kFrames = 10000;  // 40 MB
  std::atomic<std::size_t> sent{0};
  std::thread t([&] {
    for (std::size_t i = 0; i < kFrames; ++i) {
      // Once the server stops reading, the socket buffers fill up and this call blocks, so the
      // counter stands still.
      if (!flooder->sendRaw(frame)) break;
      ++sent;
    }
  });
  // The result is ignored, as running into the 3 seconds is the expected outcome. It returns
  // earlier only if all frames went out, and then the next check fails.
  waitUntil([&] { return sent.load() == kFrames; }, std::chrono::milliseconds(3000));
  // Not close to zero, because the buffers of both sockets also take in frames: fewer than 5000
  // frames, about 20 MB, is enough to show that reading stopped.
  EXPECT_LT(sent.load(), kFrames / 2) << "the server read on while nothing was handled";
  opener();
  t.join();
  // Every frame gets through in the end: the flooder was slowed down, not disconnected.
  EXPECT_EQ(sent.load(), kFrames);
  makeAccount("bob", "pb");
  EXPECT_TRUE(loggedIn("bob", "pb", "device-bob-00001")->roundTrip());
}

TEST_F(LimitsTest, PasswordHashingIsBoundedPerSession) {
  restartWith(Limits{}, 20000);
  makeAccount("carol", "pc");
  auto victim = client();
  ASSERT_EQ(victim->subscribe("device-carol-0001").connected["result"], 1);
  // Measures one login from sending to answer. The session is subscribed but may log in
  // repeatedly, so the same link serves for both measurements.
  auto timedLogin = [&] {
    const auto t = Clock::now();
    victim->send(Value{{"_name", "login"}, {"name", "carol"}, {"pw", md5Hex("pc")}});
    auto r = victim->waitFor("login", 60000);
    EXPECT_TRUE(r && (*r)["result"] == 1);
    return msSince(t);
  };
  // At least 1, so a login too quick to measure still gives a usable base for the bound at the
  // end.
  const long long alone = std::max(1LL, timedLogin());
  auto flooder = client();
  ASSERT_EQ(flooder->subscribe("device-flood-0001").connected["result"], 1);
  constexpr int kSignUps = 300;
  std::string flood;
  for (int i = 0; i < kSignUps; ++i)
    flood += platform::framing::encode(Value{{"_name", "newUser"}, {"name", "fl" + std::to_string(i)}, {"pw", md5Hex("x")}});
  flooder->sendRaw(flood);
  ASSERT_TRUE(flooder->waitFor("newUser", 60000).has_value());  // the flood is being handled
  const long long during = timedLogin();
  // Starts at 1 for the answer already taken above, which is why the loop starts at 1 as well;
  // made and refused then add up to all 300.
  int made = 1, refused = 0;
  for (int i = 1; i < kSignUps; ++i) {
    auto r = flooder->waitFor("newUser", 60000);
    ASSERT_TRUE(r.has_value());
    ((*r)["result"] == 1 ? made : refused)++;
  }
  EXPECT_LT(made, kSignUps / 4);
  EXPECT_EQ(made + refused, kSignUps);
  // The bound grows with the cost of a login alone: at 10 ms alone, 400 ms are allowed during the
  // flood.
  EXPECT_LT(during, alone * 20 + 200) << "alone " << alone << " ms, during the flood " << during << " ms";
}

TEST_F(LimitsTest, ReplayIsPacedByReadingAndReceipts) {
  // The receipt wait is a minute, so within this test only receipts, and not the passing of time,
  // can move the replay past its window of 60.
  restartWith({.replayChunk = 20, .replayWindow = 60, .replayReceiptWaitMs = 60000});
  partners();
  // Over 16 MB held for bob, in 60 KB popups.
  constexpr int kHeld = 300;
  {
    auto a = loggedIn("alice", "pa", "device-alice-0001");
    for (int i = 0; i < kHeld; ++i)
      a->send(Value{{"_name", "popup"}, {"_id", "pop" + std::to_string(i)}, {"to", {"bob"}}, {"title", "t"},
                    {"msg", std::string(60000, 'm')}});
    // Answered after the popups sent before it, so all of them have been handled when alice
    // leaves.
    ASSERT_TRUE(a->roundTrip());
  }
  auto b = client();
  // Subscribed by hand, so the replayed messages stay unconfirmed until the test sends the
  // receipts itself.
  b->send(Value{{"_name", "subscribe"}, {"uiid", "device-bob-00001"}, {"login", loginRecord("bob", "pb")}});
  auto c = b->next();
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ((*c)["result"], 1);
  // Not confirmed: the replay stops at the window.
  std::vector<Value> got;
  while (auto m = b->next(1000)) got.push_back(*m);
  // The window of 60 must be filled, and may be overrun by a chunk of 20 or so, but not by the
  // whole backlog of 301.
  ASSERT_GE(got.size(), 60u);
  EXPECT_LT(got.size(), 100u);
  // Confirmed as read: all of it (and the tourney), in order, then the end of the sync.
  constexpr int kTotal = kHeld + 1;
  // The number the next message must carry. It starts at 1 and rises by one per message, so a gap,
  // a repeat or a swap fails at once; after all 301 it stands at 302.
  long long expect = 1;
  for (;;) {
    for (const auto& m : got) {
      if (m["_name"] == "syncComplete") {
        EXPECT_EQ(m["total"], kTotal);
        EXPECT_EQ(expect, kTotal + 1);
        return;
      }
      EXPECT_EQ(m["_syncing"]["count"], expect++);
      EXPECT_EQ(m["_syncing"]["total"], kTotal);
      // Each receipt frees room in the window; without them the replay would stay where it stopped
      // above.
      b->send(Value{{"_name", "rcpt"}, {"_id", m["_id"]}});
    }
    got.clear();
    auto m = b->next(10000);
    ASSERT_TRUE(m.has_value()) << "replay stopped after " << expect - 1;
    got.push_back(*m);
  }
}

TEST_F(LimitsTest, ChatTextAndWhatStrangersLeaveAreBounded) {
  restartWith({.chatBytes = 1000, .strangerBytesPerDay = 5000});
  partners();
  makeAccount("carol", "pc");
  {
    auto a = loggedIn("alice", "pa", "device-alice-0001");
    auto c = loggedIn("carol", "pc", "device-carol-0001");
    // Over the 1000 bytes for one chat, so it is dropped although alice and bob share a tourney.
    a->send(chat("big", "bob", 1500));
    for (int i = 0; i < 10; ++i) {
      a->send(chat("a" + std::to_string(i), "bob", 800));
      // Ten chats of 800 bytes make 8000, more than the 5000 a stranger may leave in a day; alice
      // sends as much and is not held to it.
      c->send(chat("c" + std::to_string(i), "bob", 800));
    }
    ASSERT_TRUE(a->roundTrip());
    ASSERT_TRUE(c->roundTrip());
  }
  TestClient::Login login;
  loggedIn("bob", "pb", "device-bob-00001", &login);
  int fromAlice = 0, fromCarol = 0;
  for (const auto& m : login.replayed) {
    // The tourney from partners() is replayed too and is not counted.
    if (m["_name"] != "chat") continue;
    EXPECT_NE(m["_id"], "big");
    (m["from"] == "alice" ? fromAlice : fromCarol)++;
  }
  EXPECT_EQ(fromAlice, 10);  // they share a tourney
  EXPECT_GE(fromCarol, 1);
  // 5000 / 800 is 6.25, so no more than six fit. The exact number is left open, since more than
  // the bare text may count.
  EXPECT_LE(fromCarol, 6);
}

TEST_F(LimitsTest, OnlyWhatReachesSomeoneIsStoredAndConfirmedMessagesArePruned) {
  // With no retention and a prune every 100 ms, a message goes soon after its last receipt.
  restartWith({.retentionMs = 0, .pruneIntervalMs = 100});
  makeAccount("alice", "pa");
  makeAccount("bob", "pb");
  makeAccount("carol", "pc");
  loggedIn("carol", "pc", "device-carol-0001");  // her device is known, then offline
  auto a = loggedIn("alice", "pa", "device-alice-0001");
  auto b = loggedIn("bob", "pb", "device-bob-00001");
  // No account has this name, so there is nobody the message could ever reach.
  a->send(chat("lost", "nobody99", 500));
  a->send(chat("tobob", "bob", 500));
  a->send(chat("tocarol", "carol", 500));
  auto got = b->waitFor("chat");
  ASSERT_TRUE(got.has_value());
  b->send(Value{{"_name", "rcpt"}, {"_id", "tobob"}});
  ASSERT_TRUE(b->roundTrip());
  // Bob's is dropped once confirmed; carol's waits for her; the lost one was never kept.
  EXPECT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM messages") == 1; }));
  EXPECT_EQ(count("SELECT count(*) FROM messages WHERE msg_id='tocarol'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM acks WHERE msg_id='tobob'"), 0);
  TestClient::Login login;
  loggedIn("carol", "pc", "device-carol-0001", &login);
  ASSERT_EQ(login.replayed.size(), 1u);
  EXPECT_EQ(login.replayed[0]["_id"], "tocarol");
}

TEST_F(LimitsTest, ErrorReportsAreBounded) {
  restartWith({.errorReportBytes = 1000, .errorReportsPerHour = 5});
  // Error reports come from logged-in players only.
  makeAccount("erin", "pe");
  auto c = loggedIn("erin", "pe", "device-errs-0001");
  // Twenty reports, each five times too long, try both limits at once.
  for (int i = 0; i < 20; ++i) c->send(Value{{"_name", "logError"}, {"txt", std::string(5000, 'e')}});
  ASSERT_TRUE(c->roundTrip());
  EXPECT_EQ(count("SELECT count(*) FROM client_errors"), 5);
  // A report that is too long is cut to 1000 characters, not refused.
  EXPECT_EQ(count("SELECT max(length(txt)) FROM client_errors"), 1000);
}

TEST_F(LimitsTest, ThePicturePortOutlastsSlowClients) {
  // Thirty slow connections face only 4 workers, so they would occupy them all if a worker waited
  // for each. The 100 per address keep that limit out of play, as everything here comes from one
  // machine.
  restartWith({.httpWorkers = 4, .httpPerAddress = 100, .httpHeaderMs = 300});
  // Thirty connections that send a byte of a TLS record now and then.
  std::vector<int> slow;
  for (int i = 0; i < 30; ++i) slow.push_back(loopbackConnect(static_cast<unsigned short>(server_->httpPort())));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const char head[] = {0x16, 0x03, 0x01, 0x40, 0x00};
    for (std::size_t n = 0; !stop; ++n) {
      // The server closes these connections while bytes are still being sent; without MSG_NOSIGNAL
      // the first send after that could end the test process with SIGPIPE. Failed sends are
      // ignored.
      for (int fd : slow) ::send(fd, n < sizeof head ? &head[n] : "a", 1, MSG_NOSIGNAL);
      // About a second between bytes, well over the 300 ms allowed for the header, slept in short
      // pieces so that stop is noticed quickly.
      for (int i = 0; i < 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  httplib::SSLClient http("localhost", server_->httpPort());
  http.set_ca_cert_path(ca().c_str());
  http.enable_server_certificate_verification(true);
  http.set_connection_timeout(10);
  http.set_read_timeout(10);
  auto res = http.Get("/images/nobody.jpg");
  // The thread is joined and the sockets closed before the result is asserted, because a failed
  // ASSERT leaves the test at once and would destroy a running thread.
  stop = true;
  trickle.join();
  for (int fd : slow) ::close(fd);
  ASSERT_TRUE(res) << "the picture port did not answer";
  // There is no such picture; the 404 is a full answer and shows that a worker was free to give
  // it.
  EXPECT_EQ(res->status, 404);
}
