#include "server.h"

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "log.h"
#include "platform/identity.h"

namespace vantor::server {

namespace {
// A network's public key from its file; false with a message when it is not one.
bool readNetworkKey(const std::string& path, std::string* key, std::string* message) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || !platform::isIdentityPublicKey(text.str())) {
    *message = path + " is not an Ed25519 public key (PEM)";
    return false;
  }
  *key = text.str();
  return true;
}

bool number(const std::string& text, long long lo, long long hi, long long* out) {
  try {
    std::size_t used = 0;
    long long v = std::stoll(text, &used);
    if (used != text.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

bool parseArguments(int argc, char** argv, ServerOptions* o, std::string* message) {
  const std::string usage =
      "usage: vantor-server --port N --db FILE --cert FILE --key FILE [--http-port N] [--bind ADDRESS]\n"
      "                     [--images DIR] [--threads N] [--pbkdf2-iterations N] [--max-frame BYTES] [--store-key FILE]\n"
      "                     [--game-network-key FILE] [--social-network-key FILE] [--test-turn-limit SECONDS]\n"
      "                     [--limit NAME=VALUE]...   (the limits and their defaults: --limits)";
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      *message = usage;
      return false;
    } else if (arg == "--limits") {
      *message = describeLimits(o->limits);
      return false;
    } else if (!value(&v)) {
      *message = "missing value for " + arg + "\n" + usage;
      return false;
    } else if (arg == "--port" && number(v, 0, 65535, &n)) {
      o->net.port = static_cast<unsigned short>(n);
      havePort = true;
    } else if (arg == "--http-port" && number(v, 0, 65535, &n)) {
      o->httpPort = static_cast<int>(n);
    } else if (arg == "--db") {
      o->dbFile = v;
    } else if (arg == "--cert") {
      o->net.certFile = v;
    } else if (arg == "--key") {
      o->net.keyFile = v;
    } else if (arg == "--bind") {
      o->net.bindAddress = v;
    } else if (arg == "--game-network-key" || arg == "--social-network-key" || arg == "--store-key") {
      std::string why;
      std::string* key = arg == "--game-network-key"     ? &o->hub.gameNetworkKey
                         : arg == "--social-network-key" ? &o->hub.socialNetworkKey
                                                         : &o->hub.storeKey;
      if (!readNetworkKey(v, key, &why)) {
        *message = why + "\n" + usage;
        return false;
      }
    } else if (arg == "--images") {
      o->imagesFolder = v;
    } else if (arg == "--threads" && number(v, 1, 64, &n)) {
      o->net.ioThreads = static_cast<int>(n);
    } else if (arg == "--pbkdf2-iterations" && number(v, 1000, 10000000, &n)) {
      o->hub.pbkdf2Iterations = static_cast<int>(n);
    } else if (arg == "--test-turn-limit" && number(v, 1, 259200, &n)) {
      o->hub.turnTimeLimit = n;
    } else if (arg == "--max-frame" && number(v, 1024, 64ll << 20, &n)) {
      o->net.maxFrameBytes = static_cast<std::size_t>(n);
    } else if (arg == "--limit" && v.find('=') != std::string::npos &&
               setLimit(o->limits, v.substr(0, v.find('=')), v.substr(v.find('=') + 1))) {
    } else {
      *message = "bad argument " + arg + " " + v + "\n" + usage;
      return false;
    }
  }
  if (!havePort || o->dbFile.empty() || o->net.certFile.empty() || o->net.keyFile.empty()) {
    *message = usage;
    return false;
  }
  return true;
}

Server::~Server() { stop(); }

bool Server::start(const ServerOptions& options, std::string* error) {
  // Messages are made on one thread and freed on others: keep freed memory
  // for reuse instead of trimming and growing the heap again and again.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  store_ = std::make_unique<Store>();
  if (!store_->open(options.dbFile, error)) return false;
  HubOptions hubOptions = options.hub;
  hubOptions.limits = options.limits;
  NetOptions netOptions = options.net;
  netOptions.limits = options.limits;
  hub_ = std::make_unique<Hub>(*store_, hubOptions);
  hub_->start();
  listener_ = std::make_unique<Listener>(*hub_);
  if (!listener_->start(netOptions, error)) {
    stop();
    return false;
  }
  if (options.httpPort >= 0) {
    pictures_ = std::make_unique<PictureServer>(*hub_, options.limits);
    std::string folder = options.imagesFolder.empty() ? options.dbFile + ".images" : options.imagesFolder;
    if (!pictures_->start(options.net.bindAddress, options.httpPort, options.net.certFile, options.net.keyFile, folder,
                          error)) {
      stop();
      return false;
    }
  }
  running_ = true;
  logLine("listening on " + options.net.bindAddress + ":" + std::to_string(listener_->port()) +
          (pictures_ ? ", pictures on port " + std::to_string(pictures_->port()) : std::string()) + ", store " +
          options.dbFile);
  return true;
}

void Server::stop() {
  if (pictures_) pictures_->stop();
  if (listener_) listener_->stop();
  if (hub_) hub_->stop();
  if (listener_) listener_->join();
  listener_.reset();
  pictures_.reset();
  hub_.reset();
  if (store_) store_->close();
  store_.reset();
  if (running_) logLine("stopped");
  running_ = false;
}

}  // namespace vantor::server
