#pragma once
// Files in the resource, documents and temporary folders. A name never
// leaves its folder: absolute names and ".." parts are refused.
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {

enum class Folder { Resource, Documents, Temporary };

class Files {
 public:
  Files();
  void setRoot(Folder f, const std::string& path);
  const std::string& root(Folder f) const;

  // Full path of a name in a folder; none when the name is empty, absolute
  // or would leave the folder.
  std::optional<std::string> pathFor(std::string_view name, Folder f) const;
  bool exists(std::string_view name, Folder f) const;
  std::optional<std::string> read(std::string_view name, Folder f) const;
  // Writes to a temporary name beside the file, then renames it into place.
  bool writeAtomic(std::string_view name, Folder f, std::string_view data) const;
  bool remove(std::string_view name, Folder f) const;
  bool rename(std::string_view from, std::string_view to, Folder f) const;

  // The keep-out-of-backup flag: recorded, as a desktop has no cloud backup.
  void setKeepOutOfBackup(std::string_view name, Folder f);
  bool isKeptOutOfBackup(std::string_view name, Folder f) const;

 private:
  std::string roots_[3];
  std::set<std::string> noBackup_;
};

// The process's one file service.
Files& files();

}  // namespace platform
