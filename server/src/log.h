#pragma once
// One line per event on standard error, safe from any thread. Secrets never
// go through here: callers log names, ids and results, not digests or proofs.
#include <string>
#include <string_view>

namespace vantor::server {

void logLine(std::string_view text);
// Silences the log (tests and benchmarks).
void setQuiet(bool quiet);
bool quiet();
// Shortens outside text for a log line and replaces control bytes.
std::string logSafe(std::string_view text, std::size_t max = 120);
// Names the calling thread (up to 15 characters), so profiles and stack dumps tell them apart.
void nameThread(const char* name);

}  // namespace vantor::server
