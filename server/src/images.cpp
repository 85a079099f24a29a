#include "images.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "jpeg_check.h"
#include "log.h"
#include "passwords.h"
#include "platform/identity.h"
#include "platform/text.h"
#include "tls.h"

namespace vantor::server {

namespace {
constexpr std::size_t kMaxPictureBytes = 4u << 20;

// A picture's player: up to 12 letters and digits.
bool plainName(const std::string& s) { return s.size() <= 12 && platform::lettersAndDigits(s); }
}  // namespace

// The picture port serves a fixed number of connections at once, each on a
// worker of its own. Every connection has a deadline for its TLS handshake and
// request head and one for its body; past it the socket is shut down, which
// ends the worker's wait. The connection is known by a duplicate of its
// descriptor, taken when its handshake starts (on the worker), so a deadline
// can never strike a later socket that reuses the number.
struct PictureServer::Guard {
  using Clock = std::chrono::steady_clock;
  struct Slot {
    int fd = -1;  // our duplicate
    std::string address;
    Clock::time_point deadline = Clock::time_point::max();
  };
  static thread_local Slot* current;

  explicit Guard(const Limits& limits) : limits(limits) {
    watchdog = std::thread([this] { watch(); });
  }
  ~Guard() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    watchdog.join();
  }

  // On the worker, as the TLS handshake begins.
  void begin(int fd) {
    Slot* slot = current;
    if (!slot || slot->fd >= 0 || fd < 0) return;
    slot->fd = ::dup(fd);
    if (slot->fd < 0) return;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char text[INET6_ADDRSTRLEN] = "?";
    if (::getpeername(slot->fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
      else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
    }
    std::lock_guard<std::mutex> lock(mutex);
    slot->address = text;
    if (++perAddress[slot->address] > static_cast<std::size_t>(std::max(1LL, limits.httpPerAddress))) {
      logLine("picture connection from " + slot->address + " refused: too many at once from there");
      ::shutdown(slot->fd, SHUT_RDWR);
      slot->deadline = Clock::time_point::max();
      return;
    }
    slot->deadline = Clock::now() + std::chrono::milliseconds(limits.httpHeaderMs);
    active.push_back(slot);
    wake.notify_all();
  }
  // The head is read: the body has a deadline of its own.
  void headRead() {
    Slot* slot = current;
    if (!slot || slot->fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (slot->deadline != Clock::time_point::max())
      slot->deadline = Clock::now() + std::chrono::milliseconds(limits.httpBodyMs);
  }
  // On the worker, once the connection is closed.
  void end(Slot& slot) {
    std::lock_guard<std::mutex> lock(mutex);
    if (slot.fd >= 0) {
      active.erase(std::remove(active.begin(), active.end(), &slot), active.end());
      auto it = perAddress.find(slot.address);
      if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
      ::close(slot.fd);
    }
    slot = Slot{};
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      auto next = Clock::time_point::max();
      const auto now = Clock::now();
      for (Slot* slot : active) {
        if (slot->deadline <= now) {
          logLine("picture connection from " + slot->address + " too slow; closed");
          ::shutdown(slot->fd, SHUT_RDWR);
          slot->deadline = Clock::time_point::max();
        } else {
          next = std::min(next, slot->deadline);
        }
      }
      if (next == Clock::time_point::max()) wake.wait(lock);
      else wake.wait_until(lock, next);
    }
  }

  const Limits& limits;
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Slot*> active;
  std::unordered_map<std::string, std::size_t> perAddress;
  bool stopping = false;
  std::thread watchdog;
};

thread_local PictureServer::Guard::Slot* PictureServer::Guard::current = nullptr;

namespace {
// A fixed set of workers; the acceptor waits while the queue is full, so
// further connections wait in the kernel's backlog instead of taking
// descriptors and memory here.
class PicturePool : public httplib::TaskQueue {
 public:
  PicturePool(PictureServer::Guard& guard, std::size_t workers, std::size_t queue) : guard_(guard), queue_(queue) {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i) threads_.emplace_back([this] { work(); });
  }
  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return stopping_ || jobs_.size() < std::max<std::size_t>(1, queue_); });
    if (stopping_) {
      lock.unlock();
      run(fn);
      return;
    }
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void run(std::function<void()>& fn) {
    PictureServer::Guard::Slot slot;
    PictureServer::Guard::current = &slot;
    fn();
    PictureServer::Guard::current = nullptr;
    guard_.end(slot);
  }
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      room_.notify_one();
      run(fn);
    }
  }
  PictureServer::Guard& guard_;
  std::size_t queue_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

void handshakeStarts(const SSL* ssl, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_START) && PictureServer::Guard::current)
    if (auto* guard = static_cast<PictureServer::Guard*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))))
      guard->begin(SSL_get_fd(ssl));
}
}  // namespace

PictureServer::PictureServer(Hub& hub, const Limits& limits) : hub_(hub), limits_(limits) {}
PictureServer::~PictureServer() { stop(); }

bool PictureServer::start(const std::string& bindAddress, int port, const std::string& cert, const std::string& key,
                          const std::string& folder, std::string* error) {
  folder_ = folder;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    if (error) *error = "cannot make the picture folder " + folder_ + ": " + ec.message();
    return false;
  }
  http_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!http_->is_valid()) {
    if (error) *error = "the picture endpoint cannot use the certificate or key";
    return false;
  }
  SSL_CTX_set_min_proto_version(http_->ssl_context(), TLS1_2_VERSION);
  if (!restrictTls12Ciphers(http_->ssl_context())) {
    if (error) *error = "the picture endpoint has no TLS 1.2 cipher suite left";
    return false;
  }
  http_->set_payload_max_length(kMaxPictureBytes);
  guard_ = std::make_unique<Guard>(limits_);
  SSL_CTX_set_app_data(http_->ssl_context(), guard_.get());
  SSL_CTX_set_info_callback(http_->ssl_context(), handshakeStarts);
  http_->new_task_queue = [this] {
    return new PicturePool(*guard_, static_cast<std::size_t>(limits_.httpWorkers),
                           static_cast<std::size_t>(limits_.httpQueue));
  };
  // One request per connection, so its deadlines are the connection's.
  http_->set_keep_alive_max_count(1);
  http_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    guard_->headRead();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_->Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_content("error", "text/plain");
    std::string user = req.get_header_value("user");
    if (!plainName(user) || req.body.empty()) return;
    Hub::UploadCheck check;
    if (!hub_.runSync([&] { check = hub_.uploadCheck(user); }) || !check.known) return;
    bool ok = false;
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    if (req.has_header("pw")) {
      // Guesses here count with those on the game port.
      long long wait = 0;
      hub_.runSync([&] { wait = hub_.guessWait(check.lower, req.remote_addr, ""); });
      if (wait > 0) {
        logLine("picture upload for " + user + " refused: too many wrong passwords");
        return;
      }
      ok = verifyPassword(req.get_header_value("pw"), check.password);
      hub_.runSync([&] { hub_.guessDone(check.lower, req.remote_addr, ok); });
    } else if (req.has_header("gameCenterSecret"))
      ok = !check.gcId.empty() && networkProofValid(platform::kGameNetworkIdentity, check.gcId,
                                                    req.get_header_value("gameCenterSecret"),
                                                    hub_.options().gameNetworkKey, now);
    else if (req.has_header("facebookSecret"))
      ok = !check.fbId.empty() && networkProofValid(platform::kSocialIdentity, check.fbId,
                                                    req.get_header_value("facebookSecret"),
                                                    hub_.options().socialNetworkKey, now);
    if (!ok) {
      logLine("picture upload for " + user + " refused: credential does not match");
      return;
    }
    // Served as image/jpeg to every player: it has to be one.
    if (!isWholeJpeg(req.body)) {
      logLine("picture upload for " + user + " refused: not a JPEG picture");
      return;
    }
    std::filesystem::path target = std::filesystem::path(folder_) / (check.lower + ".jpg");
    std::filesystem::path temp = target;
    temp += ".part";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
      if (!out) {
        logLine("picture upload for " + user + ": cannot write the file");
        return;
      }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      logLine("picture upload for " + user + ": " + ec.message());
      return;
    }
    hub_.runSync([&] { hub_.setImageTime(check.lower); });
    logLine("picture stored for " + user);
    res.set_content("ok", "text/plain");
  });

  http_->Get(R"(/images/([A-Za-z0-9]{1,12})\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
    std::filesystem::path file = std::filesystem::path(folder_) / (platform::lowerAscii(req.matches[1].str()) + ".jpg");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      res.status = 404;
      return;
    }
    std::ostringstream body;
    body << in.rdbuf();
    // A file stored before uploads were checked goes out only when it starts as a JPEG.
    if (body.str().rfind("\xff\xd8\xff", 0) != 0) {
      res.status = 404;
      return;
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(body.str(), "image/jpeg");
  });

  if (port == 0) port_ = http_->bind_to_any_port(bindAddress.c_str());
  else port_ = http_->bind_to_port(bindAddress.c_str(), port) ? port : -1;
  if (port_ <= 0) {
    if (error) *error = "cannot listen for pictures on port " + std::to_string(port);
    return false;
  }
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  // A stop before the listening loop runs would be missed by it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!http_->is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void PictureServer::stop() {
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
  guard_.reset();
}

}  // namespace vantor::server
