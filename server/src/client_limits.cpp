#include "client_limits.h"

#include <utility>

namespace vantor::server {

namespace {
using Field = long long Limits::*;
const std::pair<const char*, Field> kFields[] = {
    {"connections", &Limits::connections},
    {"connections-per-address", &Limits::connectionsPerAddress},
    {"pre-login-ms", &Limits::preLoginMs},
    {"pre-login-frame-bytes", &Limits::preLoginFrameBytes},
    {"frame-ms", &Limits::frameMs},
    {"pending-messages", &Limits::pendingMessages},
    {"pending-bytes", &Limits::pendingBytes},
    {"read-round-ms", &Limits::readRoundMs},
    {"store-reads", &Limits::storeReads},
    {"store-reads-ms", &Limits::storeReadsMs},
    {"guesses-per-account", &Limits::guessesPerAccount},
    {"guesses-per-address", &Limits::guessesPerAddress},
    {"guess-delay-ms", &Limits::guessDelayMs},
    {"guess-delay-max-ms", &Limits::guessDelayMaxMs},
    {"guess-forget-ms", &Limits::guessForgetMs},
    {"hash-jobs", &Limits::hashJobs},
    {"reset-interval-ms", &Limits::resetIntervalMs},
    {"resets-per-address", &Limits::resetsPerAddress},
    {"replay-chunk", &Limits::replayChunk},
    {"replay-window", &Limits::replayWindow},
    {"replay-receipt-wait-ms", &Limits::replayReceiptWaitMs},
    {"chat-bytes", &Limits::chatBytes},
    {"stranger-bytes-per-day", &Limits::strangerBytesPerDay},
    {"error-report-bytes", &Limits::errorReportBytes},
    {"error-reports-per-hour", &Limits::errorReportsPerHour},
    {"retention-ms", &Limits::retentionMs},
    {"prune-interval-ms", &Limits::pruneIntervalMs},
    {"http-workers", &Limits::httpWorkers},
    {"http-queue", &Limits::httpQueue},
    {"http-per-address", &Limits::httpPerAddress},
    {"http-header-ms", &Limits::httpHeaderMs},
    {"http-body-ms", &Limits::httpBodyMs},
};
}  // namespace

bool setLimit(Limits& limits, const std::string& name, const std::string& value) {
  long long v = 0;
  try {
    std::size_t used = 0;
    v = std::stoll(value, &used);
    if (used != value.size() || v < 0) return false;
  } catch (...) {
    return false;
  }
  for (const auto& [n, field] : kFields)
    if (name == n) {
      limits.*field = v;
      return true;
    }
  return false;
}

std::string describeLimits(const Limits& limits) {
  std::string out;
  for (const auto& [n, field] : kFields) out += std::string(n) + "=" + std::to_string(limits.*field) + "\n";
  return out;
}

}  // namespace vantor::server
