#include "net.h"

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "log.h"
#include "platform/framing.h"
#include "tls.h"

namespace vantor::server {

// Connections held, in all and per remote address; shared with each
// connection, which gives its place back when it goes.
struct Listener::Counts {
  std::mutex mutex;
  std::unordered_map<std::string, std::size_t> perAddress;
  std::size_t total = 0;
  std::chrono::steady_clock::time_point lastRefusalLog{};
  std::size_t refusedSinceLog = 0;

  bool admit(const std::string& address, std::size_t cap, std::size_t perAddressCap, std::string* why) {
    std::lock_guard<std::mutex> lock(mutex);
    auto& n = perAddress[address];
    bool ok = total < cap && n < perAddressCap;
    if (ok) {
      ++n;
      ++total;
      return true;
    }
    if (n == 0) perAddress.erase(address);
    // Refusals are logged at most once a second, with how many there were.
    ++refusedSinceLog;
    auto now = std::chrono::steady_clock::now();
    if (now - lastRefusalLog >= std::chrono::seconds(1)) {
      *why = std::string(total >= cap ? "the server holds its most connections" : "too many connections from " + address) +
             " (" + std::to_string(refusedSinceLog) + " refused)";
      lastRefusalLog = now;
      refusedSinceLog = 0;
    }
    return false;
  }
  std::size_t held() {
    std::lock_guard<std::mutex> lock(mutex);
    return total;
  }
  void release(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    --total;
  }
};

namespace {

using tcp = asio::ip::tcp;
using platform::framing::FrameReader;

// The hub's messages hold what came from JSON text, so the plain dump is
// already compact; only the markers inside strings need escaping.
std::string frameOf(const platform::Value& m) {
  std::string text = platform::framing::escapeMarkers(m.dump(-1, ' ', false, platform::Value::error_handler_t::replace));
  std::string out;
  out.reserve(text.size() + 28);
  out += platform::framing::kStartMarker;
  out += text;
  out += platform::framing::kEndMarker;
  return out;
}

// Bytes a slow reader may leave unwritten before it is dropped.
constexpr std::size_t kMaxQueuedBytes = 16u << 20;

class Connection : public Link, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, asio::ssl::context& tls, Hub& hub, const NetOptions& options, std::uint64_t id,
             std::shared_ptr<Listener::Counts> counts, std::string address)
      : strand_(asio::make_strand(socket.get_executor())),
        stream_(std::move(socket), tls),
        timer_(strand_),
        deadline_(strand_),
        hub_(hub),
        options_(options),
        limits_(options.limits),
        reader_(options.maxFrameBytes),
        id_(id),
        counts_(std::move(counts)),
        address_(std::move(address)) {
    asio::error_code ec;
    auto ep = stream_.lowest_layer().remote_endpoint(ec);
    peer_ = ec ? "?" : ep.address().to_string() + ":" + std::to_string(ep.port());
    stream_.lowest_layer().set_option(tcp::no_delay(true), ec);
  }
  ~Connection() override { counts_->release(address_); }

  std::uint64_t id() const override { return id_; }
  std::string peer() const override { return peer_ + " #" + std::to_string(id_); }
  std::string address() const override { return address_; }

  void handled(std::size_t bytes) override {
    const std::size_t count = --pendingCount_;
    const std::size_t held = pendingBytes_ -= bytes;
    // Reading goes on once half of what paused it is handled.
    if (paused_.load() && count <= static_cast<std::size_t>(limits_.pendingMessages) / 2 &&
        held <= static_cast<std::size_t>(limits_.pendingBytes) / 2 && paused_.exchange(false)) {
      auto self = shared_from_this();
      asio::post(strand_, [self] {
        if (!self->closing_) self->readMore();
      });
    }
  }

  void subscribed() override {
    if (subscribed_.exchange(true)) return;
    auto self = shared_from_this();
    asio::post(strand_, [self] { self->armDeadline(); });
  }

  void whenWritten(std::function<void()> f) override {
    auto self = shared_from_this();
    asio::post(strand_, [self, f = std::move(f)]() mutable {
      if (self->closing_) return;
      if (!self->writing_ && self->queue_.empty()) f();
      else self->drained_.push_back(std::move(f));
    });
  }

  void start() {
    auto self = shared_from_this();
    asio::dispatch(strand_, [self] {
      self->armTimer(self->options_.handshakeSeconds);
      self->stream_.async_handshake(asio::ssl::stream_base::server,
                                    asio::bind_executor(self->strand_, [self](const asio::error_code& ec) {
                                      self->handshook(ec);
                                    }));
    });
  }

  void send(std::string frame) override {
    auto self = shared_from_this();
    asio::post(strand_, [self, frame = std::move(frame)]() mutable { self->enqueue(std::move(frame)); });
  }

  // The message is framed on the connection's strand, not by the caller.
  void send(platform::Value message) override {
    auto self = shared_from_this();
    asio::post(strand_, [self, m = std::move(message)] {
      if (self->closing_ || !self->ready_) return;
      self->enqueue(frameOf(m));
    });
  }

  // On the strand: queue a frame for writing, closing a reader that lets too much pile up.
  void enqueue(std::string frame) {
    if (closing_ || !ready_) return;
    queuedBytes_ += frame.size();
    if (queuedBytes_ > kMaxQueuedBytes) {
      logLine("connection " + peer() + " reads too slowly; closed");
      shutdown();
      return;
    }
    queue_.push_back(std::move(frame));
    writeNext();
  }

  void close() override {
    auto self = shared_from_this();
    asio::post(strand_, [self] {
      self->closeWhenWritten_ = true;
      if (!self->writing_) self->shutdown();
    });
  }

 private:
  void armTimer(int seconds) {
    timer_.expires_after(std::chrono::seconds(seconds));
    auto self = shared_from_this();
    timer_.async_wait(asio::bind_executor(strand_, [self](const asio::error_code& ec) {
      if (!ec) self->tick();
    }));
  }

  void tick() {
    if (closing_) return;
    if (!ready_) {
      logLine("connection " + peer() + " did not complete the TLS handshake in time; closed");
      shutdown();
      return;
    }
    if (gotData_) {
      silentTicks_ = 0;
    } else if (++silentTicks_ >= 3) {
      logLine("connection " + peer() + " silent too long; closed");
      shutdown();
      return;
    } else {
      long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
      queue_.push_back(platform::framing::encode(platform::Value{{"_name", "ping"}, {"_time", ms}}));
      writeNext();
    }
    gotData_ = false;
    armTimer(options_.idlePingSeconds);
  }

  void handshook(const asio::error_code& ec) {
    if (ec) {
      logLine("TLS handshake with " + peer() + " failed: " + ec.message());
      shutdown();
      return;
    }
    ready_ = true;
    logLine("connection from " + peer());
    hub_.opened(shared_from_this());
    armTimer(options_.idlePingSeconds);
    loginBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.preLoginMs);
    armDeadline();
    readMore();
  }

  void readMore() {
    auto self = shared_from_this();
    stream_.async_read_some(asio::buffer(buffer_), asio::bind_executor(strand_, [self](const asio::error_code& ec,
                                                                                         std::size_t n) {
      self->onRead(ec, n);
    }));
  }

  void onRead(const asio::error_code& ec, std::size_t n) {
    if (ec) {
      if (ec != asio::error::eof && ec != asio::ssl::error::stream_truncated && ec != asio::error::operation_aborted)
        logLine("connection " + peer() + " read error: " + ec.message());
      shutdown();
      return;
    }
    gotData_ = true;
    reader_.feed(std::string_view(buffer_.data(), n));
    FrameReader::Item item;
    while (reader_.next(item)) {
      if (item.kind == FrameReader::Kind::Message) {
        ++pendingCount_;
        pendingBytes_ += item.text.size();
        hub_.received(shared_from_this(), std::move(item.value), item.text.size());
      } else if (item.kind == FrameReader::Kind::Invalid) {
        logLine("connection " + peer() + " sent a frame that is not a JSON object; skipped");
      } else {
        logLine("connection " + peer() + " sent a frame over " + std::to_string(options_.maxFrameBytes) +
                " bytes; closed");
        shutdown();
        return;
      }
    }
    if (closing_) return;
    const bool loggedIn = subscribed_.load();
    if (!loggedIn && reader_.pending() > static_cast<std::size_t>(limits_.preLoginFrameBytes)) {
      logLine("connection " + peer() + " sent a frame over " + std::to_string(limits_.preLoginFrameBytes) +
              " bytes before logging in; closed");
      shutdown();
      return;
    }
    // A frame begun must end in time.
    if (reader_.pending() == 0) {
      frameBegun_ = false;
    } else if (!frameBegun_) {
      frameBegun_ = true;
      frameBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.frameMs);
      armDeadline();
    }
    // Back-pressure: a client whose messages wait for the hub is read no further for now.
    if (pendingCount_.load() >= static_cast<std::size_t>(limits_.pendingMessages) ||
        pendingBytes_.load() >= static_cast<std::size_t>(limits_.pendingBytes)) {
      paused_ = true;
      // The hub may have caught up meanwhile: then no one else resumes.
      if (pendingCount_.load() > static_cast<std::size_t>(limits_.pendingMessages) / 2 ||
          pendingBytes_.load() > static_cast<std::size_t>(limits_.pendingBytes) / 2 || !paused_.exchange(false))
        return;
    }
    readMore();
  }

  // The earliest of the log-in and frame deadlines that still apply.
  void armDeadline() {
    using Clock = std::chrono::steady_clock;
    if (closing_) return;
    Clock::time_point next = Clock::time_point::max();
    if (!subscribed_.load()) next = loginBy_;
    if (frameBegun_) next = std::min(next, frameBy_);
    if (next == Clock::time_point::max() || (deadlineArmed_ && deadlineAt_ <= next)) return;
    deadlineArmed_ = true;
    deadlineAt_ = next;
    deadline_.expires_at(next);
    auto self = shared_from_this();
    deadline_.async_wait(asio::bind_executor(strand_, [self, next](const asio::error_code& ec) {
      if (ec || self->closing_ || self->deadlineAt_ != next) return;
      self->deadlineArmed_ = false;
      const auto now = Clock::now();
      if (!self->subscribed_.load() && now >= self->loginBy_) {
        logLine("connection " + self->peer() + " did not subscribe in time; closed");
        self->shutdown();
        return;
      }
      if (self->frameBegun_ && now >= self->frameBy_) {
        logLine("connection " + self->peer() + " left a frame unfinished too long; closed");
        self->shutdown();
        return;
      }
      self->armDeadline();
    }));
  }

  void writeNext() {
    if (writing_ || queue_.empty() || closing_) return;
    writing_ = true;
    // Frames queued together go out in one write.
    batch_.clear();
    while (!queue_.empty() && batch_.size() < (256u << 10)) {
      batch_ += queue_.front();
      queuedBytes_ -= std::min(queuedBytes_, queue_.front().size());
      queue_.pop_front();
    }
    auto self = shared_from_this();
    asio::async_write(stream_, asio::buffer(batch_),
                      asio::bind_executor(strand_, [self](const asio::error_code& ec, std::size_t) {
                        self->writing_ = false;
                        if (ec) {
                          if (ec != asio::error::operation_aborted)
                            logLine("connection " + self->peer() + " write error: " + ec.message());
                          self->shutdown();
                          return;
                        }
                        if (!self->queue_.empty()) self->writeNext();
                        else if (self->closeWhenWritten_) self->shutdown();
                        else if (!self->drained_.empty()) {
                          auto waiting = std::move(self->drained_);
                          self->drained_.clear();
                          for (auto& f : waiting) f();
                        }
                      }));
  }

  void shutdown() {
    if (closing_) return;
    closing_ = true;
    timer_.cancel();
    deadline_.cancel();
    drained_.clear();
    asio::error_code ignored;
    stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.lowest_layer().close(ignored);
    if (ready_) {
      logLine("connection " + peer() + " closed");
      hub_.closed(shared_from_this());
    }
  }

  asio::strand<asio::any_io_executor> strand_;
  asio::ssl::stream<tcp::socket> stream_;
  asio::steady_timer timer_;
  asio::steady_timer deadline_;  // subscribe and unfinished-frame deadlines
  Hub& hub_;
  const NetOptions& options_;
  const Limits& limits_;
  FrameReader reader_;
  std::array<char, 16384> buffer_{};
  std::deque<std::string> queue_;
  std::string batch_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t id_;
  std::shared_ptr<Listener::Counts> counts_;
  std::string address_;
  std::string peer_;
  std::atomic<std::size_t> pendingCount_{0}, pendingBytes_{0};  // handed to the hub, not handled yet
  std::atomic<bool> paused_{false}, subscribed_{false};
  std::vector<std::function<void()>> drained_;
  std::chrono::steady_clock::time_point loginBy_{}, frameBy_{}, deadlineAt_{};
  bool frameBegun_ = false, deadlineArmed_ = false;
  bool ready_ = false, writing_ = false, closing_ = false, closeWhenWritten_ = false, gotData_ = false;
  int silentTicks_ = 0;
};

}  // namespace

bool Listener::start(const NetOptions& options, std::string* error) {
  options_ = options;
  counts_ = std::make_shared<Counts>();
  // Many devices stay connected at once, one descriptor each: the soft limit
  // goes up to the hard one, and connections stop short of it, so the store,
  // the picture port and the log keep theirs.
  rlimit limit{};
  std::size_t cap = static_cast<std::size_t>(std::max<long long>(1, options_.limits.connections));
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    if (limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr rlim_t kReserve = 256;
    if (limit.rlim_cur != RLIM_INFINITY)
      cap = std::min<std::size_t>(cap, limit.rlim_cur > 2 * kReserve ? limit.rlim_cur - kReserve : limit.rlim_cur / 2);
  }
  cap_ = cap;
  try {
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
    if (!restrictTls12Ciphers(tls_->native_handle())) throw std::runtime_error("no TLS 1.2 cipher suite left");
    tls_->use_certificate_chain_file(options_.certFile);
    tls_->use_private_key_file(options_.keyFile, asio::ssl::context::pem);
    tcp::endpoint ep(asio::ip::make_address(options_.bindAddress), options_.port);
    acceptor_ = std::make_unique<tcp::acceptor>(io_);
    acceptor_->open(ep.protocol());
    acceptor_->set_option(tcp::acceptor::reuse_address(true));
    acceptor_->bind(ep);
    acceptor_->listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_->local_endpoint().port();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_.get_executor());
  accept();
  for (int i = 0; i < std::max(1, options_.ioThreads); ++i) threads_.emplace_back([this] {
      nameThread("net");
      io_.run();
    });
  running_ = true;
  return true;
}

void Listener::accept() {
  acceptor_->async_accept(asio::make_strand(io_), [this](const asio::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_->is_open()) return;
    if (ec) {
      logLine("accept failed: " + ec.message());
      // Out of descriptors and the like: try again shortly rather than spin.
      auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](const asio::error_code&) { accept(); });
      return;
    }
    // Refused before any TLS work: a client over the caps costs nothing more.
    asio::error_code ignored;
    auto ep = socket.remote_endpoint(ignored);
    std::string address = ignored ? std::string("?") : ep.address().to_string();
    std::string why;
    if (!counts_->admit(address, cap_, static_cast<std::size_t>(options_.limits.connectionsPerAddress), &why)) {
      if (!why.empty()) logLine("connection refused: " + why);
      socket.close(ignored);
      accept();
      return;
    }
    std::make_shared<Connection>(std::move(socket), *tls_, hub_, options_, nextId_++, counts_, std::move(address))
        ->start();
    accept();
  });
}

void Listener::stop() {
  if (!running_) return;
  running_ = false;
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_->close(ignored);
  });
  work_.reset();
}

void Listener::join() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (counts_ && counts_->held() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace vantor::server
