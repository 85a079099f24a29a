#pragma once
// What one client may cost the server. Every figure is a setting
// (--limit NAME=VALUE on the command line, docs/server.md lists them), so a
// test can make a deadline short; the defaults never hinder ordinary play.
#include <cstddef>
#include <string>

namespace vantor::server {

struct Limits {
  // Connections on the game port.
  long long connections = 50000;             // in all (lowered to what the descriptor limit allows)
  long long connectionsPerAddress = 256;     // from one remote address
  long long preLoginMs = 20000;              // to subscribe, from the end of the TLS handshake
  long long preLoginFrameBytes = 16384;      // largest frame before a subscribe succeeded
  long long frameMs = 60000;                 // a frame begun must end within this
  long long pendingMessages = 256;           // received and not yet handled: reading pauses
  long long pendingBytes = 4 << 20;
  // Messages that read the store wait for a round; while the writer is busy a
  // round (one read per waiting session) comes at most this often.
  long long readRoundMs = 10;
  // Requests that read the store (friends, match statistics, credits,
  // purchases, joins) one session may make in a window; past it they are refused.
  long long storeReads = 60;
  long long storeReadsMs = 10000;
  // Password guessing (per account, per address), growing delay.
  long long guessesPerAccount = 5;   // wrong passwords before the delay begins
  long long guessesPerAddress = 20;
  long long guessDelayMs = 1000;     // after the free guesses; doubles with each further wrong one
  long long guessDelayMaxMs = 60000;
  long long guessForgetMs = 3600000;  // a count left alone this long is forgotten
  long long hashJobs = 4;             // password checks one session may have waiting
  long long resetIntervalMs = 900000;  // one reset mail per account in this time
  long long resetsPerAddress = 10;     // reset requests from one address in that time
  // Holding and replay.
  long long replayChunk = 200;          // messages written before waiting for the client to read them
  long long replayWindow = 1000;        // replayed messages not yet confirmed before waiting for receipts
  long long replayReceiptWaitMs = 2000;  // after this the replay goes on without them
  long long chatBytes = 4096;            // text of one chat message
  long long strangerBytesPerDay = 1 << 20;  // held for one user from accounts sharing no tourney or friendship
  // Storage.
  long long errorReportBytes = 8192;
  long long errorReportsPerHour = 30;  // per sender and per address
  long long retentionMs = 30ll * 86400 * 1000;  // confirmed messages are dropped after this
  long long pruneIntervalMs = 3600000;
  // Picture port.
  long long httpWorkers = 8;
  long long httpQueue = 64;            // accepted connections waiting for a worker
  long long httpPerAddress = 8;        // being served at once for one address
  long long httpHeaderMs = 10000;      // TLS handshake and request head
  long long httpBodyMs = 60000;        // the body, after the head
};

// Sets one limit from its name (as in the table of docs/server.md); false when unknown or not a whole number >= 0.
bool setLimit(Limits& limits, const std::string& name, const std::string& value);
// "name=value" for each limit, one a line.
std::string describeLimits(const Limits& limits);

}  // namespace vantor::server
