#pragma once
// Where the screen tests keep what they drew, to be looked at by eye: the
// build's "screenshots" folder, or $VANTOR_SCREENSHOTS when set.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render.h"

namespace vantor::test {

inline std::string screenshotPath(const std::string& name) {
  const char* dir = std::getenv("VANTOR_SCREENSHOTS");
  std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::path(VANTOR_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  return (folder / (name + ".png")).string();
}

// Saves the frame last drawn; false when it could not be written.
inline bool keepScreenshot(platform::Renderer& rd, const std::string& name) { return rd.savePng(screenshotPath(name)); }

}  // namespace vantor::test
