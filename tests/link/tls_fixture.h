#pragma once
// Throwaway certificates and a loopback peer for the socket client's tests.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace linktest {

// A CA and a server certificate it signed, as PEM files in `dir`:
// ca.pem, server.pem, server.key. The server certificate names `dnsName`
// and 127.0.0.1.
struct CertFiles {
  std::string caFile, certFile, keyFile;
};
CertFiles makeCertificates(const std::string& dir, const std::string& prefix,
                           const std::string& dnsName = "localhost");

std::string tempDir(const std::string& name);

// Listens on 127.0.0.1 (a free port). accept() runs in a thread because the
// client's open blocks on the handshake; afterwards the test reads and
// writes with blocking calls that give up after a few seconds.
class Peer {
 public:
  // With no certificate the peer speaks plain TCP.
  explicit Peer(const CertFiles* cert = nullptr, const char* address = "127.0.0.1");
  ~Peer();
  int port() const { return port_; }
  void startAccept();
  // Waits for the accept thread; true when a client connected (and, under
  // TLS, completed the handshake).
  bool finishAccept();
  void write(const std::string& bytes);
  // Reads until `n` bytes came or the link ended or stayed quiet for 5 s.
  std::string read(std::size_t n);
  void closeClient();
  void closeListener();

 private:
  int listenFd_ = -1;
  int clientFd_ = -1;
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::thread acceptor_;
  std::atomic<bool> accepted_{false};
};

}  // namespace linktest
