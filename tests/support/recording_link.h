#pragma once
// A link that keeps what it is given, for tests that put it in the app
// context in place of the server link.
#include <optional>
#include <string>
#include <vector>

#include "modules/AppContext.h"

namespace vantor::testing {

struct RecordingLink : Link {
  std::vector<platform::Value> sent;  // every message, in order
  std::vector<std::string> gameRows;  // the game ids of the rows sent
  void send(const platform::Value& message, const std::optional<std::vector<std::string>>&) override {
    sent.push_back(message);
  }
  std::vector<std::string> tourneyRows;  // "tid invitee" of the tourney rows sent
  std::vector<std::string> permDeletes;  // the tourney ids
  void sendGameRow(const std::string& gid, const platform::Value&) override { gameRows.push_back(gid); }
  void sendTourneyRow(const std::string& tid, const std::string& invitee) override {
    tourneyRows.push_back(tid + " " + invitee);
  }
  void permDelete(const std::string& tid) override { permDeletes.push_back(tid); }
};

}  // namespace vantor::testing
