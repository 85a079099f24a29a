#pragma once
// One client connection as the hub sees it. The network layer implements it;
// send and close may be called from any thread and never block.
#include <cstdint>
#include <string>

#include "platform/value.h"

namespace vantor::server {

class Link {
 public:
  virtual ~Link() = default;
  virtual std::uint64_t id() const = 0;
  // Queues one whole frame for writing.
  virtual void send(std::string frame) = 0;
  // Queues one message; it is framed on the connection's own thread.
  virtual void send(platform::Value message) = 0;
  // Closes after the frames queued so far are written.
  virtual void close() = 0;
  virtual std::string peer() const = 0;
};

}  // namespace vantor::server
