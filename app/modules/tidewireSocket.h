#pragma once
// The byte layer under the socket client: one TCP connection to the game
// server, wrapped in TLS unless the debug switch asks for plain TCP. Opening
// blocks (connect, handshake); afterwards every call returns at once. Output
// goes through an outbox, so a write the socket accepts only in part is
// finished on later calls and the stream never carries half a frame followed
// by the next one.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vantor {

struct TlsOptions {
  bool enabled = true;
  // PEM file of the trusted roots. The server's chain must lead to one of
  // them and its certificate must name the host. Empty: the system's roots.
  std::string caFile;
  int connectTimeoutMs = 10000;
  int handshakeTimeoutMs = 10000;
};

class TidewireSocket {
 public:
  // Opens a connection (TCP no-delay on, TLS 1.2 or later, chain and host
  // name checked), then switches it to non-blocking. None on any failure,
  // with the reason in `error`.
  static std::unique_ptr<TidewireSocket> open(const std::string& host, int port,
                                              const TlsOptions& tls, std::string& error);
  ~TidewireSocket();
  TidewireSocket(const TidewireSocket&) = delete;
  TidewireSocket& operator=(const TidewireSocket&) = delete;

  // Queues the bytes behind what waits already and writes what the socket
  // takes now. False when the link is broken (nothing more will be written)
  // or the outbox would pass its limit (the bytes are not queued).
  bool send(std::string_view bytes, std::string& error);
  // Writes queued bytes the socket takes now; false when the link is broken.
  bool flush(std::string& error);
  std::size_t pendingOutput() const { return outbox_.size() - outboxStart_; }

  // True when bytes wait: the socket is readable or TLS holds decrypted
  // bytes of a record it already read (those never show as readiness).
  bool hasInput() const;
  enum class ReadEnd { Timeout, Closed };
  // Appends what can be read now to `out`, up to about `limit` bytes so one
  // display frame never reads for long; Timeout when no more bytes wait or
  // the limit was reached (hasInput tells which), Closed when the peer
  // closed the link or it failed.
  ReadEnd readAvailable(std::string& out, std::string& error, std::size_t limit = kReadLimit);

  // Waits up to `ms` for the socket to take output.
  bool waitWritable(int ms) const;
  int fd() const { return fd_; }
  bool isTls() const { return ssl_ != nullptr; }

  // Most bytes the outbox holds before `send` refuses more.
  static constexpr std::size_t kOutboxLimit = 32u << 20;
  // Most bytes one read call takes.
  static constexpr std::size_t kReadLimit = 256u << 10;

 private:
  TidewireSocket(int fd, SSL_CTX* ctx, SSL* ssl) : fd_(fd), ctx_(ctx), ssl_(ssl) {}
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool broken_ = false;
  std::string outbox_;
  std::size_t outboxStart_ = 0;
};

// A plain TCP connection attempt that is closed again at once: the probe of
// the server before each connection. Gives up after `timeoutMs`.
bool probeTcp(const std::string& host, int port, int timeoutMs, std::string& error);

}  // namespace vantor
