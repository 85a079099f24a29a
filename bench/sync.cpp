// Sync of a device that missed 1,000 moves: the game server runs as its own
// process on loopback with a throwaway CA and holds 1,000 action rows for a
// player whose device is away; the device then logs in through the app's
// link on its own database file. Each iteration is timed from the log-in
// request until "syncComplete" is handled, every row is stored and every
// receipt has left the device. Goal: under 1 s.
//
// Every iteration has a player, a tourney and a database file of its own, so
// the server holds fresh rows for it; the rows are sent by a plain TLS
// client of the other player while the clock is stopped. After each timed
// part the bench checks the device's store and logs the device in once more:
// the server must replay nothing, or a receipt was lost.
//
// The counters break the mean down: the link's own wait before it connects,
// the server probe with TLS handshake and log-in up to "connected", the
// incoming rows (and the part of that spent in the store), the rest up to
// "syncComplete", and the receipts still leaving the device after it.
//
//   bench_sync [benchmark flags]
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/AppContext.h"
#include "e2e/link_devices.h"
#include "modules/Com.h"
#include "modules/ComAppServices.h"
#include "modules/Db.h"
#include "modules/tidewire.h"
#include "modules/tidewireSocket.h"
#include "passwords.h"
#include "platform/digest.h"
#include "platform/framing.h"
#include "store.h"

using platform::Value;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 1000;
constexpr int kIterations = 10;
// The server's own default, so each first log-in costs what it costs live.
constexpr int kHashIterations = 100000;
const std::string kSender = "sender";
const std::string kSenderDevice = "bench-sync-sender-0001";

std::string playerOf(int i) { return "missed" + std::to_string(i); }
std::string passwordOf(const std::string& name) { return "pw-" + name; }
std::string tidOf(int i) { return "synctourney" + std::to_string(i); }

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

int msLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Value playersOf(int i) { return Value::array({Value{{"name", playerOf(i)}}, Value{{"name", kSender}}}); }

// The accounts and one accepted tourney per player, written to the server's
// file before it starts.
bool seedServer(const std::string& db, std::string& error) {
  vantor::server::Store store;
  if (!store.open(db, &error)) return false;
  platform::sql::Transaction tx(store.db());
  std::vector<std::string> names = {kSender};
  for (int i = 0; i < kIterations; ++i) names.push_back(playerOf(i));
  const auto hashStart = Clock::now();
  for (const auto& name : names) {
    auto hash = vantor::server::hashPassword(platform::md5Hex(passwordOf(name)), kHashIterations);
    vantor::server::Account a;
    a.name = a.lower = name;
    a.salt = hash.salt;
    a.hash = hash.hash;
    a.iterations = hash.iterations;
    a.credits = 1000;
    store.saveAccount(a);
  }
  std::fprintf(stderr, "one password hash as the server checks it at a first log-in: %.1f ms\n",
               msBetween(hashStart, Clock::now()) / static_cast<double>(names.size()));
  for (int i = 0; i < kIterations; ++i) {
    vantor::server::Tourney t;
    t.tid = tidOf(i);
    t.creator = kSender;
    t.players = t.names = {playerOf(i), kSender};
    t.bet = 100;
    t.gcount = 3;
    t.accepted = true;
    store.saveTourney(t);
  }
  if (tx.commit() != SQLITE_OK) {
    error = "seeding the server's store failed";
    return false;
  }
  store.close();
  return true;
}

// The other player: a plain TLS client speaking the frames directly.
class Sender {
 public:
  bool connect(int port, const std::string& caFile, std::string& error) {
    vantor::TlsOptions tls;
    tls.caFile = caFile;
    const auto start = Clock::now();
    sock_ = vantor::TidewireSocket::open("localhost", port, tls, error);
    if (!sock_) return false;
    std::fprintf(stderr, "TLS connection and handshake on loopback: %.1f ms\n", msBetween(start, Clock::now()));
    error.clear();
    Value login = {{"name", kSender}, {"pw", platform::md5Hex(passwordOf(kSender))}, {"appv", 1.09}};
    if (!write(vantor::TidewireClient::subscribeMessage(kSender, kSenderDevice, login), error)) return false;
    Value connected;
    bool synced = false;
    bool ok = pumpUntil(
        [&](const Value& m) {
          std::string name = platform::getString(m, "_name");
          if (name == "connected") connected = m;
          if (name == "syncComplete") synced = true;
        },
        [&] { return synced || (!connected.is_null() && connected.value("result", Value()) != 1); }, 10000, error);
    if (ok && connected.value("result", Value()) != 1) error = "sender log-in refused: " + connected.dump();
    return ok && connected.value("result", Value()) == 1;
  }

  // Sends the rows as the app's action log does and waits until the server
  // has stored every one (its receipt to the sender).
  bool sendMoves(int i, std::string& error) {
    const std::string tid = tidOf(i), gid = tid + "g1";
    std::string frames;
    for (int n = 1; n <= kRows; ++n) {
      int hand = (n - 1) / 8 + 1, counter = (n - 1) % 8 + 1, position = counter % 2 + 1;
      int chips1 = 1000 - counter * 5, chips2 = 1000 - counter * 4;
      Value row = {{"id", gid + "-" + std::to_string(n)},
                   {"hand", hand},
                   {"gameid", gid},
                   {"tid", tid},
                   {"actioncounter", counter},
                   {"position", position},
                   {"action", counter <= 2 ? (counter == 1 ? "sb" : "bb") : (counter % 3 ? "call" : "bet")},
                   {"amount", counter * 10},
                   {"round", (counter - 1) / 2 + 1},
                   {"p1chips", chips1},
                   {"p2chips", chips2},
                   {"pot", Value::array({Value::array({1000 - chips1, 1000 - chips2}), Value::array({0, 0}),
                                         Value::array({0, 0}), Value::array({0, 0})})},
                   {"cards", counter >= 5 ? "Ah Kd 7c" : ""},
                   {"nextturn", 3 - position},
                   {"k", "abcde"},
                   {"stime", 1700000000 + n},
                   {"players", playersOf(i)}};
      auto m = vantor::ComModule::actionMessage(row);
      Value& message = m.message;
      message["to"] = m.to;
      message["v"] = 1;
      message["from"] = kSender;
      message["uiid"] = kSenderDevice;
      frames += platform::framing::encode(message);
    }
    std::string sendError;
    if (!sock_->send(frames, sendError)) {
      error = "sender: " + sendError;
      return false;
    }
    int stored = 0;
    bool ok = pumpUntil(
        [&](const Value& m) {
          if (platform::getString(m, "_name") == "rcpt" && platform::getString(m, "rcpt") == "action" &&
              platform::getString(m, "_id").rfind(gid + "-", 0) == 0)
            ++stored;
        },
        [&] { return stored == kRows; }, 30000, error);
    if (ok) return true;
    error = "the server took " + std::to_string(stored) + " of " + std::to_string(kRows) + " rows: " + error;
    return false;
  }

 private:
  bool write(const Value& message, std::string& error) {
    return sock_->send(platform::framing::encode(message), error);
  }

  // Reads and hands on messages (answering pings) until `done` or `ms` pass.
  bool pumpUntil(const std::function<void(const Value&)>& onMessage, const std::function<bool()>& done, int ms,
                 std::string& error) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (Clock::now() >= until) {
        error = "no answer in time";
        return false;
      }
      if (sock_->pendingOutput() > 0 && !sock_->flush(error)) return false;
      pollfd p{sock_->fd(), static_cast<short>(POLLIN | (sock_->pendingOutput() > 0 ? POLLOUT : 0)), 0};
      if (!sock_->hasInput()) poll(&p, 1, std::min(msLeft(until), 50));
      if (!sock_->hasInput()) continue;
      std::string bytes;
      auto end = sock_->readAvailable(bytes, error);
      reader_.feed(bytes);
      platform::framing::FrameReader::Item item;
      while (reader_.next(item)) {
        if (item.kind != platform::framing::FrameReader::Kind::Message) continue;
        if (platform::getString(item.value, "_name") == "ping")
          write(Value{{"_name", "pong"}, {"_time", item.value.value("_time", Value())}}, error);
        onMessage(item.value);
      }
      if (end == vantor::TidewireSocket::ReadEnd::Closed) {
        error = "the server closed the sender's link: " + error;
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<vantor::TidewireSocket> sock_;
  platform::framing::FrameReader reader_;
};

// The app's services with a time mark at each step of the log-in, for the
// break-down of where an iteration's time goes.
class MarkingServices : public vantor::ComAppServices {
 public:
  std::optional<Clock::time_point> probe, connected, firstRow, lastRow;
  double storeMs = 0;  // inside the store's write of each incoming row
  bool probeServer(const std::string& host, int port, int timeoutMs) override {
    if (!probe) probe = Clock::now();
    return ComAppServices::probeServer(host, port, timeoutMs);
  }
  void setServerTime(double serverSeconds) override {
    if (!connected) connected = Clock::now();
    ComAppServices::setServerTime(serverSeconds);
  }
  bool insertAction(const Value& record) override {
    const auto start = Clock::now();
    bool ok = ComAppServices::insertAction(record);
    lastRow = Clock::now();
    storeMs += msBetween(start, *lastRow);
    if (!firstRow) firstRow = lastRow;
    return ok;
  }
};

struct Setup {
  std::string base;
  linke2e::ServerProcess server;
  Sender sender;
  int nextPlayer = 0;
  bool failed = false;
};
Setup* setup = nullptr;

// Rows of the table that the device holds as received and new to its player.
long long storedMoves(const std::string& gid) {
  auto rows = vantor::Db.connection().query(
      "SELECT COUNT(*) AS n FROM actions WHERE gameid = ? AND status = 2 AND isnew = 1", {gid});
  return rows.empty() ? -1 : platform::getInt(rows[0], "n", -1);
}

const Value* lastEvent(const linke2e::Device& d, const std::string& name) {
  for (auto it = d.events.rbegin(); it != d.events.rend(); ++it)
    if (platform::getString(*it, "name") == name) return &*it;
  return nullptr;
}

void fail(benchmark::State& state, const std::string& why) {
  std::fprintf(stderr, "bench_sync: FAILED: %s\n", why.c_str());
  setup->failed = true;
  vantor::freshAppContext();
  state.SkipWithError(why.c_str());
}

void BM_SyncAfterMissing1000Moves(benchmark::State& state) {
  std::map<std::string, double> parts;
  double worstMs = 0;
  int runs = 0;
  for (auto _ : state) {
    if (setup->nextPlayer >= kIterations) {
      fail(state, "only " + std::to_string(kIterations) + " players were made for this run");
      break;
    }
    const int i = setup->nextPlayer++;
    const std::string user = playerOf(i), tid = tidOf(i), gid = tid + "g1";
    std::string error;
    if (!setup->sender.sendMoves(i, error)) {
      fail(state, error);
      break;
    }

    linke2e::DeviceProfile profile{setup->base + "/" + user, "bench-sync-device-" + std::to_string(i), user,
                             passwordOf(user)};
    auto device = std::make_unique<linke2e::Device>(profile, setup->server.port(), -1);
    // The device had the tourney and its first table before it went away.
    Value players = playersOf(i);
    bool known = vantor::Db.insertTourney(
                     {{"id", tid}, {"players", players}, {"creator", kSender}, {"bet", 100}, {"name", "Friday"},
                      {"gametype", 1}, {"structure", 2}, {"status", 2}, {"accepted", 1}, {"declined", 0},
                      {"winner", ""}, {"isnew", 0}, {"started", 1700000000}, {"ended", 0}, {"tcount", 1},
                      {"gcount", 3}, {"israndom", 0}}) &&
                 vantor::Db.insertGame({{"id", gid}, {"tid", tid}, {"bet", 100}, {"hand", 1}, {"name", "Friday"},
                                        {"players", players}, {"gametype", 1}, {"structureid", 2}, {"status", 2},
                                        {"isnew", 0}});
    if (!known) {
      fail(state, "the device's tourney rows could not be stored");
      break;
    }

    MarkingServices marks;
    vantor::Com.setServices(&marks);
    const auto start = Clock::now();
    Value connected = device->logIn();
    bool synced = platform::getInt(connected, "result") == 1 && device->waitForSync();
    const auto syncedAt = Clock::now();
    bool flushed = synced && device->pumpUntil([] {
      auto* client = vantor::Com.com();
      return client && client->hasSocket() && client->pendingOutput() == 0;
    });
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());

    if (!synced) {
      fail(state, "no sync for " + user + " (connected: " + connected.dump() + ")");
      break;
    }
    const Value* done = lastEvent(*device, "syncComplete");
    long long stored = storedMoves(gid);
    if (!done || (*done)["total"] != kRows || (*done)["error"] != false || stored != kRows || !flushed ||
        !marks.probe || !marks.connected || !marks.firstRow) {
      fail(state, user + ": syncComplete " + (done ? done->dump() : "missing") + ", " + std::to_string(stored) +
                      " of " + std::to_string(kRows) + " rows stored, receipts " + (flushed ? "sent" : "not all sent"));
      break;
    }
    for (auto& [name, ms] : std::initializer_list<std::pair<const char*, double>>{
             {"1_until_probe_ms", msBetween(start, *marks.probe)},
             {"2_probe_tls_login_ms", msBetween(*marks.probe, *marks.connected)},
             {"3_to_first_row_ms", msBetween(*marks.connected, *marks.firstRow)},
             {"4_rows_ms", msBetween(*marks.firstRow, *marks.lastRow)},
             {"4_rows_in_store_ms", marks.storeMs},
             {"5_to_sync_ms", msBetween(*marks.lastRow, syncedAt)},
             {"6_receipts_out_ms", msBetween(syncedAt, end)}})
      parts[name] += ms;
    worstMs = std::max(worstMs, msBetween(start, end));
    ++runs;

    // A receipt the server never took would be replayed at the next log-in.
    vantor::freshAppContext();
    device = std::make_unique<linke2e::Device>(profile, setup->server.port(), -1);
    connected = device->logIn();
    bool again = platform::getInt(connected, "result") == 1 && device->waitForSync();
    done = lastEvent(*device, "syncComplete");
    vantor::freshAppContext();
    if (!again || !done || (*done)["total"] != 0) {
      fail(state, user + ": the next log-in replayed " + (done ? done->dump() : std::string("(no sync)")) +
                      ": receipts were lost");
      break;
    }
  }
  if (runs > 0) {
    for (const auto& [name, ms] : parts) state.counters[name] = ms / runs;
    state.counters["worst_ms"] = worstMs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  Setup s;
  setup = &s;
  s.base = (std::filesystem::temp_directory_path() / ("vantor-bench-sync-" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(s.base);
  std::filesystem::create_directories(s.base + "/server");
  std::string error;
  const std::string& certs = linke2e::certDir();
  if (certs.empty()) error = "scripts/make-certs failed";
  else if (!seedServer(s.base + "/server/server.db", error)) error = "server store: " + error;
  else if (!s.server.start(s.base + "/server", certs)) error = "the server did not start:\n" + s.server.log();
  else if (!s.sender.connect(s.server.port(), certs + "/ca.pem", error)) error = "sender: " + error;
  if (!error.empty()) {
    std::fprintf(stderr, "bench_sync: %s\n", error.c_str());
    return 1;
  }

  benchmark::RegisterBenchmark("BM_SyncAfterMissing1000Moves", BM_SyncAfterMissing1000Moves)
      ->UseManualTime()
      ->Iterations(kIterations)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (s.failed) std::fprintf(stderr, "server log:\n%s\n", s.server.log().c_str());
  s.server.stop(SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(s.base, ec);
  std::filesystem::remove_all(certs, ec);
  setup = nullptr;
  return s.failed ? 1 : 0;
}
