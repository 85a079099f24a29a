#pragma once
// The simulator's settings for the stand-in services: one record, read at
// start-up, that says which device the simulator plays and how the stores
// and networks answer. Tests use the same record.
//
//   "system":      keys of SystemInfo::applySettings
//   "popups":      {"sms": false, ...}            popup kinds that cannot be shown
//   "store":       {"target": "apple" | "google", "active", "purchasesAllowed",
//                   "products": [...], "purchaseState", "purchaseError", "owned": [...],
//                   "environment", "signingKeyFile"}
//   "push":        {"playerId", "pushToken"}       ids the push service delivers
//   "gameNetwork": {"answers": {request name: answer}, "signingKeyFile"}
//   "social":      {"loginPhase", "responses": {path: answer}, "dialogs": {action: answer},
//                   "signingKeyFile"}
// "signingKeyFile": the stand-in network's or store's own private key (PEM,
// Ed25519, as scripts/make-network-keys makes), with which it signs its
// players' identities or its receipts; the game server is given the public half.
#include <string>

#include "platform/value.h"

namespace platform {

// Applies the record; a section that is absent leaves its service as it is.
void applyServiceSettings(const Value& settings);
// Reads the record from a JSON file and applies it; false (with the reason
// in *error) when the file cannot be read or is not a JSON object.
bool applyServiceSettingsFile(const std::string& path, std::string* error = nullptr);

// Runs the answers the stand-in services hold (the loop calls it once a
// frame); gives how many ran.
int deliverStandInAnswers();

}  // namespace platform
