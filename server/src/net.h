#pragma once
// The TLS listener: accepts connections, cuts their byte streams into frames
// and hands the messages to the hub; writes the hub's frames back whole.
#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub.h"
#include "client_limits.h"

namespace vantor::server {

struct NetOptions {
  std::string bindAddress = "0.0.0.0";
  unsigned short port = 0;
  std::string certFile, keyFile;
  std::size_t maxFrameBytes = 1 << 20;
  int ioThreads = 4;
  int idlePingSeconds = 30;  // a silent connection is pinged after this, closed after three times this
  int handshakeSeconds = 15;
  Limits limits;
};

class Listener {
 public:
  explicit Listener(Hub& hub) : hub_(hub) {}
  ~Listener() {
    stop();
    join();
  }
  bool start(const NetOptions& options, std::string* error);
  unsigned short port() const { return port_; }
  // Stops accepting; open connections stay until the hub closes them.
  void stop();
  // Waits (up to a bound) for the connections to finish writing, then ends the threads.
  void join();
  struct Counts;
  asio::io_context& context() { return io_; }

 private:
  void accept();

  // Declared so that the context, and the connections its handlers own, go
  // before what those connections use.
  Hub& hub_;
  NetOptions options_;
  std::atomic<std::uint64_t> nextId_{1};
  std::shared_ptr<Counts> counts_;
  std::size_t cap_ = 0;
  std::unique_ptr<asio::ssl::context> tls_;
  asio::io_context io_;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  unsigned short port_ = 0;
  bool running_ = false;
};

}  // namespace vantor::server
