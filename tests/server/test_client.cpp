#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vantor::testing {

using platform::Value;

TestClient::~TestClient() { close(); }

void TestClient::close() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
  ssl_ = nullptr;
  ctx_ = nullptr;
  fd_ = -1;
}

bool TestClient::connect(unsigned short port, const std::string& caFile) {
  close();
  eof_ = false;
  reader_.clear();
  kept_.clear();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1) return false;
  ssl_ = SSL_new(ctx_);
  SSL_set_tlsext_host_name(ssl_, "localhost");
  SSL_set1_host(ssl_, "localhost");
  SSL_set_fd(ssl_, fd_);
  return SSL_connect(ssl_) == 1;
}

bool TestClient::sendRaw(const std::string& bytes) {
  if (!ssl_) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    int n = SSL_write(ssl_, bytes.data() + at, static_cast<int>(bytes.size() - at));
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool TestClient::fill(int timeoutMs) {
  if (!ssl_ || eof_) return false;
  if (SSL_pending(ssl_) == 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
  }
  char buf[65536];
  int n = SSL_read(ssl_, buf, sizeof buf);
  if (n <= 0) {
    int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_WANT_READ) return true;
    eof_ = true;
    return false;
  }
  reader_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return true;
}

std::optional<Value> TestClient::next(int timeoutMs) {
  if (!kept_.empty()) {
    Value v = std::move(kept_.front());
    kept_.pop_front();
    return v;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::framing::FrameReader::Item item;
  for (;;) {
    while (reader_.next(item))
      if (item.kind == platform::framing::FrameReader::Kind::Message) return item.value;
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0 || !fill(left)) {
      while (reader_.next(item))
        if (item.kind == platform::framing::FrameReader::Kind::Message) return item.value;
      return std::nullopt;
    }
  }
}

std::optional<Value> TestClient::waitFor(const std::string& name, int timeoutMs) {
  std::deque<Value> skipped;
  std::optional<Value> found;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    auto m = next(std::max(left, 0));
    if (!m) break;
    if (platform::getString(*m, "_name") == name) {
      found = std::move(m);
      break;
    }
    skipped.push_back(std::move(*m));
  }
  for (auto it = skipped.rbegin(); it != skipped.rend(); ++it) kept_.push_front(std::move(*it));
  return found;
}

bool TestClient::closedByServer(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!eof_) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    fill(left);
  }
  return true;
}

bool TestClient::roundTrip() {
  static long long counter = 0;
  long long mark = ++counter;
  send(Value{{"_name", "ping"}, {"_time", mark}});
  for (;;) {
    auto pong = waitFor("pong");
    if (!pong) return false;
    if ((*pong)["_time"] == mark) return true;
  }
}

TestClient::Login TestClient::subscribe(const std::string& uiid, const Value& login) {
  Login out;
  Value s = {{"_name", "subscribe"}, {"name", login.is_object() ? login.value("name", uiid) : uiid},
             {"uiid", uiid}, {"version", 1}};
  if (login.is_object()) s["login"] = login;
  send(s);
  auto c = next();
  if (!c) return out;
  out.connected = *c;
  if (c->value("result", Value()) != 1) return out;
  for (;;) {
    auto m = next();
    if (!m) break;
    if (platform::getString(*m, "_name") == "syncComplete") {
      out.syncComplete = *m;
      break;
    }
    out.replayed.push_back(*m);
  }
  return out;
}

}  // namespace vantor::testing
