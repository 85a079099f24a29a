#pragma once
// A throwaway documents folder for tests that open a real store: made under
// /tmp, set as the documents root (with the build's resources as the
// resource root), and removed with everything in it at the end.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

struct TempDocuments {
  std::filesystem::path path;

  // False when no folder could be made.
  bool make(const std::string& prefix) {
    remove();
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    path = tmpl;
    platform::files().setRoot(platform::Folder::Documents, path.string());
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    return true;
  }
  void remove() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    path.clear();
  }
  ~TempDocuments() { remove(); }
};
