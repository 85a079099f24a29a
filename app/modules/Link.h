#pragma once
// The server link as the engine, the store and the tourney manager see it:
// every message a module sends goes through it. The app context holds the
// one of the run (`ComLink` over `Com`); tests put a fake in its place.
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace vantor {

class Link {
 public:
  virtual ~Link() = default;
  // A message to the server; with recipients, relayed to them.
  virtual void send(const platform::Value& message, const std::optional<std::vector<std::string>>& to) = 0;
  // A table's row (or the stored one when `row` is null) to the server.
  virtual void sendGameRow(const std::string& gid, const platform::Value& row) = 0;
  // The stored tourney row to its players (and to `invitee`, when given).
  virtual void sendTourneyRow(const std::string& tid, const std::string& invitee) = 0;
  // Asks the server to drop the messages it still holds for the tourney.
  virtual void permDelete(const std::string& tid) = 0;
};

// The app context's link (modules/AppContext.h).
Link& contextLink();

}  // namespace vantor
