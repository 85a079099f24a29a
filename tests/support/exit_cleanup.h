#pragma once
// Folders a test program makes once (certificates, client stores) are
// removed when that program exits. Forked device processes exit through the
// same handlers, so a folder is removed only by the process that made it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace vantor::testing {

inline void removeAtExit(const std::filesystem::path& dir) {
  static std::vector<std::pair<pid_t, std::filesystem::path>> dirs;
  static const bool registered = [] {
    std::atexit([] {
      for (const auto& [pid, d] : dirs) {
        if (pid != ::getpid()) continue;
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      }
    });
    return true;
  }();
  (void)registered;
  for (const auto& [pid, d] : dirs)
    if (pid == ::getpid() && d == dir) return;
  dirs.emplace_back(::getpid(), dir);
}

}  // namespace vantor::testing
