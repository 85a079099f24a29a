// Load run of the game server: N device connections on loopback, in pairs
// that play one tourney each, send action messages to each other through the
// server at a set total rate. Each receiver confirms with "rcpt", as the app
// does. Reports how many devices were held, relayed (and stored) messages per
// second, and the time from sending to the opponent's receipt of the message.
//
//   bench_server_load [--devices N] [--rate MSGS_PER_S] [--seconds S] [--threads T] [--flood]
//
// --flood adds one hostile client alongside: logged in, it sends requests that
// read the store (friends, match statistics), friend changes and wrong
// log-ins as fast as the server takes them, and reads what comes back.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log.h"
#include "passwords.h"
#include "platform/digest.h"
#include "platform/framing.h"
#include "server.h"
#include "store.h"

using asio::ip::tcp;
using platform::Value;
using Clock = std::chrono::steady_clock;

namespace {

// The bench's own frames: plain dump, markers escaped (what the server writes too).
std::string frameOf(const Value& m) {
  return std::string(platform::framing::kStartMarker) + platform::framing::escapeMarkers(m.dump()) +
         std::string(platform::framing::kEndMarker);
}

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Stats {
  std::atomic<long long> ready{0}, failed{0}, received{0}, receipts{0}, sent{0};
  std::mutex mutex;
  std::vector<long long> latenciesNs;
  std::atomic<bool> measuring{false};
};

class Device : public std::enable_shared_from_this<Device> {
 public:
  Device(asio::io_context& io, asio::ssl::context& tls, Stats& stats, std::string name, std::string opponent,
         std::string tid, int index)
      : strand_(asio::make_strand(io)),
        stream_(strand_, tls),
        stats_(stats),
        name_(std::move(name)),
        opponent_(std::move(opponent)),
        tid_(std::move(tid)),
        index_(index) {}

  void start(const tcp::endpoint& ep) {
    auto self = shared_from_this();
    stream_.lowest_layer().async_connect(ep, asio::bind_executor(strand_, [self](const asio::error_code& ec) {
      if (ec) return self->fail("connect: " + ec.message());
      self->stream_.lowest_layer().set_option(tcp::no_delay(true));
      self->stream_.async_handshake(asio::ssl::stream_base::client,
                                    asio::bind_executor(self->strand_, [self](const asio::error_code& ec) {
                                      if (ec) return self->fail("handshake: " + ec.message());
                                      Value login = {{"name", self->name_}, {"pw", platform::md5Hex("pw")}, {"appv", 1.09}};
                                      self->write(frameOf(Value{{"_name", "subscribe"},
                                                                                  {"name", self->name_},
                                                                                  {"uiid", "bench-device-" + std::to_string(self->index_)},
                                                                                  {"login", login},
                                                                                  {"version", 1}}));
                                      self->read();
                                    }));
    }));
  }

  // Sends one action to the opponent (and the player's own channel, as the app does).
  void sendAction() {
    auto self = shared_from_this();
    asio::post(strand_, [self] {
      if (!self->ready_) return;
      long long n = ++self->counter_;
      Value a = {{"_name", "action"}, {"_id", self->tid_ + "g1-" + self->name_ + "-" + std::to_string(n)},
                 {"gid", self->tid_ + "g1"}, {"tid", self->tid_}, {"r", 1}, {"h", 1}, {"a", "bet"}, {"p", 1},
                 {"c", n}, {"am", 40}, {"p1c", 960}, {"p2c", 980}, {"pot", {{40, 20}, {0, 0}, {0, 0}, {0, 0}}},
                 {"cc", ""}, {"n", 2}, {"k", "abcde"}, {"stime", 1700000000}, {"to", {self->opponent_, self->name_}},
                 {"v", 1}, {"bt", nowNs()}};
      self->write(frameOf(a));
      self->stats_.sent++;
    });
  }

 private:
  void fail(const std::string& why) {
    if (!ready_ && !failed_) {
      failed_ = true;
      stats_.failed++;
      if (stats_.failed < 5) std::fprintf(stderr, "device %d: %s\n", index_, why.c_str());
    }
  }

  void read() {
    auto self = shared_from_this();
    stream_.async_read_some(asio::buffer(buf_), asio::bind_executor(strand_, [self](const asio::error_code& ec,
                                                                                      std::size_t n) {
      if (ec) return self->fail("read: " + ec.message());
      self->reader_.feed(std::string_view(self->buf_.data(), n));
      platform::framing::FrameReader::Item item;
      while (self->reader_.next(item))
        if (item.kind == platform::framing::FrameReader::Kind::Message) self->onMessage(item.value);
      self->read();
    }));
  }

  void onMessage(const Value& m) {
    const std::string name = platform::getString(m, "_name");
    if (name == "connected" && m.value("result", Value()) != 1) {
      fail("log-in refused: " + m.dump());
    } else if (name == "syncComplete" && !ready_) {
      ready_ = true;
      stats_.ready++;
    } else if (name == "action") {
      write(frameOf(Value{{"_name", "rcpt"}, {"_id", m["_id"]}}));
      if (m.contains("_syncing")) return;
      long long sentAt = platform::getInt(m, "bt");
      if (stats_.measuring) {
        stats_.received++;
        std::lock_guard<std::mutex> lock(stats_.mutex);
        stats_.latenciesNs.push_back(nowNs() - sentAt);
      }
    } else if (name == "rcpt") {
      if (stats_.measuring) stats_.receipts++;
    } else if (name == "ping") {
      write(frameOf(Value{{"_name", "pong"}, {"_time", m["_time"]}}));
    }
  }

  void write(std::string frame) {
    queue_.push_back(std::move(frame));
    if (!writing_) writeNext();
  }

  void writeNext() {
    if (queue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    out_.clear();
    for (auto& f : queue_) out_ += f;
    queue_.clear();
    auto self = shared_from_this();
    asio::async_write(stream_, asio::buffer(out_), asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t) {
      if (ec) {
        self->writing_ = false;
        return self->fail("write: " + ec.message());
      }
      self->writeNext();
    }));
  }

  asio::strand<asio::io_context::executor_type> strand_;
  asio::ssl::stream<tcp::socket> stream_;
  Stats& stats_;
  std::string name_, opponent_, tid_;
  int index_;
  std::array<char, 16384> buf_{};
  platform::framing::FrameReader reader_;
  std::vector<std::string> queue_;
  std::string out_;
  bool writing_ = false, ready_ = false, failed_ = false;
  long long counter_ = 0;
};

// One client that sends as fast as the server reads: store reads, writes
// between them and password guesses, in batches.
class Flooder : public std::enable_shared_from_this<Flooder> {
 public:
  Flooder(asio::io_context& io, asio::ssl::context& tls) : strand_(asio::make_strand(io)), stream_(strand_, tls) {
    for (int i = 0; i < 50; ++i) {
      batch_ += frameOf(Value{{"_name", "addFriend"}, {"name", "p" + std::to_string(i)}});
      batch_ += frameOf(Value{{"_name", "getFriends"}});
      batch_ += frameOf(Value{{"_name", "matchupStats"}, {"p1", "p0"}, {"p2", "p1"}});
      batch_ += frameOf(Value{{"_name", "login"}, {"name", "p2"}, {"pw", platform::md5Hex("wrong")}});
      batch_ += frameOf(Value{{"_name", "deleteFriend"}, {"name", "p" + std::to_string(i)}});
    }
  }
  void start(const tcp::endpoint& ep) {
    auto self = shared_from_this();
    stream_.lowest_layer().async_connect(ep, asio::bind_executor(strand_, [self](const asio::error_code& ec) {
      if (ec) return;
      self->stream_.async_handshake(asio::ssl::stream_base::client,
                                    asio::bind_executor(self->strand_, [self](const asio::error_code& ec) {
                                      if (ec) return;
                                      Value login = {{"name", "flooder"}, {"pw", platform::md5Hex("pw")}};
                                      std::string first = frameOf(Value{{"_name", "subscribe"},
                                                                        {"uiid", "bench-flooder-1"},
                                                                        {"login", login}});
                                      self->out_ = first;
                                      self->read();
                                      self->writeLoop();
                                    }));
    }));
  }
  std::atomic<long long> sent{0};

 private:
  void writeLoop() {
    auto self = shared_from_this();
    asio::async_write(stream_, asio::buffer(out_), asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t) {
      if (ec) return;
      self->sent += 250;
      self->out_ = self->batch_;
      self->writeLoop();
    }));
  }
  void read() {
    auto self = shared_from_this();
    stream_.async_read_some(asio::buffer(buf_), asio::bind_executor(strand_, [self](const asio::error_code& ec,
                                                                                      std::size_t n) {
      if (ec || n == 0) return;
      self->read();  // what comes back is read and dropped
    }));
  }
  asio::strand<asio::io_context::executor_type> strand_;
  asio::ssl::stream<tcp::socket> stream_;
  std::array<char, 65536> buf_{};
  std::string batch_, out_;
};

// Figures depend on what else the machine runs: the load average goes with them.
std::string loadAverage() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char buf[64] = {0};
  if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
  std::fclose(f);
  std::string s = buf;
  return s.substr(0, s.find(' '));
}

long long percentile(std::vector<long long>& v, double p) {
  if (v.empty()) return 0;
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  int devices = 10000, rate = 20000, seconds = 10, threads = 4;
  bool flood = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--flood") {
      flood = true;
      continue;
    }
    if (i + 1 == argc) break;
    int v = std::atoi(argv[++i]);
    if (a == "--devices") devices = std::max(2, v & ~1);
    else if (a == "--rate") rate = std::max(1, v);
    else if (a == "--seconds") seconds = std::max(1, v);
    else if (a == "--threads") threads = std::max(1, v);
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  // The server and the devices run in two processes, each with one descriptor per connection.
  if (static_cast<long long>(limit.rlim_cur) < devices + 200LL) {
    int fit = static_cast<int>(limit.rlim_cur - 200) & ~1;
    std::fprintf(stderr, "descriptor limit %lld allows %d devices; using %d\n", static_cast<long long>(limit.rlim_cur),
                 fit, fit);
    devices = fit;
  }
  vantor::server::setQuiet(true);

  auto dir = std::filesystem::temp_directory_path() / ("vantor-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cmd = std::string(VANTOR_SOURCE_DIR) + "/scripts/make-certs " + dir.string() + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) return 1;
  const std::string db = (dir / "load.db").string();

  // Accounts and one accepted tourney per pair, written straight to the store.
  {
    vantor::server::Store store;
    std::string error;
    if (!store.open(db, &error)) return 1;
    platform::sql::Transaction tx(store.db());
    auto hash = vantor::server::hashPassword(platform::md5Hex("pw"), 1000);
    for (int i = 0; i < devices; ++i) {
      vantor::server::Account a;
      a.name = a.lower = "p" + std::to_string(i);
      a.salt = hash.salt;
      a.hash = hash.hash;
      a.iterations = hash.iterations;
      a.credits = 1000;
      store.saveAccount(a);
    }
    {
      vantor::server::Account a;
      a.name = a.lower = "flooder";
      a.salt = hash.salt;
      a.hash = hash.hash;
      a.iterations = hash.iterations;
      store.saveAccount(a);
    }
    for (int i = 0; i < devices; i += 2) {
      vantor::server::Tourney t;
      t.tid = "tourney" + std::to_string(i / 2);
      t.creator = "p" + std::to_string(i);
      t.players = t.names = {"p" + std::to_string(i + 1), "p" + std::to_string(i)};
      t.accepted = true;
      store.saveTourney(t);
    }
    tx.commit();
    store.close();
  }

  // The server process: reports its port, runs until told to stop on the pipe.
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    vantor::server::ServerOptions o;
    o.net.bindAddress = "127.0.0.1";
    o.net.certFile = (dir / "server.pem").string();
    o.net.keyFile = (dir / "server.key").string();
    o.net.ioThreads = threads;
    o.hub.pbkdf2Iterations = 1000;
    o.hub.workerThreads = 2;
    o.dbFile = db;
    // Every device here comes from the one loopback address.
    o.limits.connectionsPerAddress = devices + 100;
    vantor::server::Server server;
    std::string error;
    unsigned short port = 0;
    if (server.start(o, &error)) port = server.port();
    else std::fprintf(stderr, "server: %s\n", error.c_str());
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    char c;
    if (read(toChild[0], &c, 1) < 0) _exit(1);
    server.stop();
    _exit(0);
  }
  unsigned short serverPort = 0;
  if (read(toParent[0], &serverPort, sizeof serverPort) != sizeof serverPort || serverPort == 0) return 1;

  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file((dir / "ca.pem").string());
  tls.set_verify_mode(asio::ssl::verify_peer);
  Stats stats;
  std::vector<std::shared_ptr<Device>> all;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), serverPort);
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> clientThreads;
  for (int i = 0; i < threads; ++i) clientThreads.emplace_back([&] { io.run(); });

  auto t0 = Clock::now();
  for (int i = 0; i < devices; ++i) {
    int pair = i / 2;
    std::string me = "p" + std::to_string(i), other = "p" + std::to_string(i ^ 1);
    all.push_back(std::make_shared<Device>(io, tls, stats, me, other, "tourney" + std::to_string(pair), i));
    all.back()->start(ep);
    // Connect in waves so the listen queue keeps up.
    if (i % 200 == 199)
      while (stats.ready + stats.failed < i - 400) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (stats.ready + stats.failed < devices && Clock::now() - t0 < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double connectSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("devices connected and logged in: %lld of %d (%lld failed) in %.1f s\n", stats.ready.load(), devices,
              stats.failed.load(), connectSeconds);

  std::shared_ptr<Flooder> flooder;
  if (flood) {
    flooder = std::make_shared<Flooder>(io, tls);
    flooder->start(ep);
  }

  // Open loop: every 5 ms a slice of the devices sends one action each.
  stats.measuring = true;
  const auto start = Clock::now();
  const auto tick = std::chrono::milliseconds(5);
  const double perTick = rate * 0.005;
  double owed = 0;
  std::size_t next = 0;
  auto due = start;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    owed += perTick;
    while (owed >= 1) {
      all[next]->sendAction();
      next = (next + 1) % all.size();
      owed -= 1;
    }
    due += tick;
    std::this_thread::sleep_until(due);
  }
  const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Let what is in flight arrive.
  auto drainUntil = Clock::now() + std::chrono::seconds(10);
  while (stats.received < stats.sent && Clock::now() < drainUntil)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  stats.measuring = false;

  std::vector<long long> lat;
  {
    std::lock_guard<std::mutex> lock(stats.mutex);
    lat = stats.latenciesNs;
  }
  long long p50 = percentile(lat, 0.50), p99 = percentile(lat, 0.99), pmax = lat.empty() ? 0 : *std::max_element(lat.begin(), lat.end());
  std::printf("sent %lld actions in %.1f s (asked %d/s); relayed and stored %lld (%.0f/s over %.1f s); sender receipts %lld\n",
              stats.sent.load(), sendSeconds, rate, stats.received.load(), stats.received / totalSeconds,
              totalSeconds, stats.receipts.load());
  std::printf("send to opponent's receipt: p50 %.2f ms, p99 %.2f ms, max %.2f ms (machine load average %s, %u cores)\n",
              p50 / 1e6, p99 / 1e6, pmax / 1e6, loadAverage().c_str(), std::thread::hardware_concurrency());
  if (flooder)
    std::printf("flooding client: %lld requests written in %.1f s (%.0f/s)\n", flooder->sent.load(), totalSeconds,
                flooder->sent.load() / totalSeconds);

  work.reset();
  io.stop();
  for (auto& t : clientThreads) t.join();
  all.clear();
  if (write(toChild[1], "x", 1) != 1) kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
