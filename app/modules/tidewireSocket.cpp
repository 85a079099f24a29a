#include "modules/tidewireSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vantor {
namespace {

std::string sslErrorText() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? std::string("unknown TLS error") : text;
}

void setNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

void setIoTimeout(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Connects with a deadline; the socket comes back in blocking mode.
int connectWithin(const std::string& host, int port, int timeoutMs, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = std::string("cannot resolve ") + host + ": " + gai_strerror(rc);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = -1;
  error = "no address for " + host;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    setNonBlocking(fd, true);
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      rc = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (rc == 1) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        rc = soError == 0 ? 0 : -1;
        errno = soError;
      } else {
        rc = -1;
        errno = ETIMEDOUT;
      }
    }
    if (rc == 0) {
      setNonBlocking(fd, false);
      break;
    }
    error = "connect to " + host + ":" + service + ": " + std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  return fd;
}

void ignoreBrokenPipes() {
  // A write on a link the peer has closed must fail with EPIPE, not end the app.
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

std::unique_ptr<TidewireSocket> TidewireSocket::open(const std::string& host, int port,
                                                     const TlsOptions& tls, std::string& error) {
  ignoreBrokenPipes();
  int fd = connectWithin(host, port, tls.connectTimeoutMs, error);
  if (fd < 0) return nullptr;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  if (tls.enabled) {
    ctx = SSL_CTX_new(TLS_client_method());
    bool ok = ctx != nullptr && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1;
    if (ok) {
      SSL_CTX_set_options(ctx, SSL_OP_ALL);
      SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
      ok = tls.caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                              : SSL_CTX_load_verify_locations(ctx, tls.caFile.c_str(), nullptr) == 1;
      if (!ok) error = "cannot load trusted roots from \"" + tls.caFile + "\": " + sslErrorText();
    } else {
      error = "TLS setup: " + sslErrorText();
    }
    if (ok) {
      ssl = SSL_new(ctx);
      // An address literal is matched against the certificate's IP names
      // and sent without server name indication, which takes host names only.
      in6_addr probe;
      bool literal = inet_pton(AF_INET, host.c_str(), &probe) == 1 || inet_pton(AF_INET6, host.c_str(), &probe) == 1;
      ok = ssl != nullptr && SSL_set_fd(ssl, fd) == 1 &&
           (literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                    : SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1);
      if (!ok) error = "TLS setup: " + sslErrorText();
    }
    if (ok) {
      setIoTimeout(fd, tls.handshakeTimeoutMs);
      int rc = SSL_connect(ssl);
      if (rc != 1) {
        long verify = SSL_get_verify_result(ssl);
        error = verify != X509_V_OK
                    ? std::string("certificate rejected: ") + X509_verify_cert_error_string(verify)
                    : "TLS handshake failed: " + sslErrorText();
        ok = false;
      }
      setIoTimeout(fd, 0);
    }
    if (!ok) {
      if (ssl) SSL_free(ssl);
      if (ctx) SSL_CTX_free(ctx);
      close(fd);
      return nullptr;
    }
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  setNonBlocking(fd, true);
  return std::unique_ptr<TidewireSocket>(new TidewireSocket(fd, ctx, ssl));
}

TidewireSocket::~TidewireSocket() {
  if (ssl_) {
    if (!broken_) SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

bool TidewireSocket::send(std::string_view bytes, std::string& error) {
  if (broken_) {
    error = "link is broken";
    return false;
  }
  if (pendingOutput() + bytes.size() > kOutboxLimit) {
    error = "outbox full";
    return false;
  }
  if (outboxStart_ > 0 && outboxStart_ == outbox_.size()) {
    outbox_.clear();
    outboxStart_ = 0;
  }
  outbox_.append(bytes);
  return flush(error);
}

bool TidewireSocket::flush(std::string& error) {
  if (broken_) {
    error = "link is broken";
    return false;
  }
  while (outboxStart_ < outbox_.size()) {
    const char* data = outbox_.data() + outboxStart_;
    std::size_t left = outbox_.size() - outboxStart_;
    int chunk = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
    long written = 0;
    if (ssl_) {
      ERR_clear_error();
      int rc = SSL_write(ssl_, data, chunk);
      if (rc <= 0) {
        int e = SSL_get_error(ssl_, rc);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) break;
        error = e == SSL_ERROR_SYSCALL ? std::string(std::strerror(errno)) : sslErrorText();
        broken_ = true;
        return false;
      }
      written = rc;
    } else {
      written = ::send(fd_, data, chunk, MSG_NOSIGNAL);
      if (written < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
        error = std::strerror(errno);
        broken_ = true;
        return false;
      }
    }
    outboxStart_ += static_cast<std::size_t>(written);
  }
  if (outboxStart_ == outbox_.size()) {
    outbox_.clear();
    outboxStart_ = 0;
  } else if (outboxStart_ > (1u << 20) && outboxStart_ > outbox_.size() / 2) {
    outbox_.erase(0, outboxStart_);
    outboxStart_ = 0;
  }
  return true;
}

bool TidewireSocket::hasInput() const {
  if (ssl_ && SSL_pending(ssl_) > 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

TidewireSocket::ReadEnd TidewireSocket::readAvailable(std::string& out, std::string& error, std::size_t limit) {
  if (broken_) {
    error = "link is broken";
    return ReadEnd::Closed;
  }
  char chunk[16384];
  // Bytes TLS decrypted but not yet handed out stay behind for the next
  // call; hasInput sees them through SSL_pending.
  for (std::size_t taken = 0; taken < limit;) {
    std::size_t before = out.size();
    if (ssl_) {
      ERR_clear_error();
      int rc = SSL_read(ssl_, chunk, sizeof chunk);
      if (rc > 0) {
        out.append(chunk, static_cast<std::size_t>(rc));
        taken += out.size() - before;
        continue;
      }
      int e = SSL_get_error(ssl_, rc);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return ReadEnd::Timeout;
      error = e == SSL_ERROR_ZERO_RETURN ? std::string("closed")
              : e == SSL_ERROR_SYSCALL    ? std::string(errno ? std::strerror(errno) : "closed")
                                          : sslErrorText();
      broken_ = e != SSL_ERROR_ZERO_RETURN;
      return ReadEnd::Closed;
    }
    long rc = recv(fd_, chunk, sizeof chunk, 0);
    if (rc > 0) {
      out.append(chunk, static_cast<std::size_t>(rc));
      taken += out.size() - before;
      continue;
    }
    if (rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadEnd::Timeout;
    error = rc == 0 ? std::string("closed") : std::string(std::strerror(errno));
    broken_ = true;
    return ReadEnd::Closed;
  }
  return ReadEnd::Timeout;
}

bool TidewireSocket::waitWritable(int ms) const {
  pollfd p{fd_, POLLOUT, 0};
  return poll(&p, 1, ms) == 1 && (p.revents & POLLOUT) != 0;
}

bool probeTcp(const std::string& host, int port, int timeoutMs, std::string& error) {
  int fd = connectWithin(host, port, timeoutMs, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace vantor
