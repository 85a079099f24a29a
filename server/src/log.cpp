#include "log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <pthread.h>

namespace vantor::server {

namespace {
std::mutex logMutex;
std::atomic<bool> quietFlag{false};
}  // namespace

void setQuiet(bool q) { quietFlag = q; }
bool quiet() { return quietFlag; }

void logLine(std::string_view text) {
  if (quietFlag) return;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::lock_guard<std::mutex> lock(logMutex);
  std::fprintf(stderr, "%s vantor-server: %.*s\n", stamp, static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::string logSafe(std::string_view text, std::size_t max) {
  std::string out;
  for (char c : text.substr(0, max)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (text.size() > max) out += "...";
  return out;
}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace vantor::server
