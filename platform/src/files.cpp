#include "platform/files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

Files::Files() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  roots_[0] = "resources";
  roots_[1] = (tmp / "vantor-documents").string();
  roots_[2] = (tmp / "vantor-tmp").string();
}

void Files::setRoot(Folder f, const std::string& path) { roots_[static_cast<int>(f)] = path; }
const std::string& Files::root(Folder f) const { return roots_[static_cast<int>(f)]; }

std::optional<std::string> Files::pathFor(std::string_view name, Folder f) const {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path rel(name);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  for (const auto& part : rel) {
    if (part == "..") return std::nullopt;
  }
  return (fs::path(root(f)) / rel).string();
}

bool Files::exists(std::string_view name, Folder f) const {
  auto p = pathFor(name, f);
  if (!p) return false;
  std::ifstream in(*p, std::ios::binary);
  return in.good();
}

std::optional<std::string> Files::read(std::string_view name, Folder f) const {
  auto p = pathFor(name, f);
  if (!p) return std::nullopt;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool Files::writeAtomic(std::string_view name, Folder f, std::string_view data) const {
  auto p = pathFor(name, f);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(fs::path(*p).parent_path(), ec);
  std::string tmp = *p + ".part" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, *p, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

bool Files::remove(std::string_view name, Folder f) const {
  auto p = pathFor(name, f);
  if (!p) return false;
  std::error_code ec;
  return fs::remove(*p, ec) && !ec;
}

bool Files::rename(std::string_view from, std::string_view to, Folder f) const {
  auto a = pathFor(from, f), b = pathFor(to, f);
  if (!a || !b) return false;
  std::error_code ec;
  fs::rename(*a, *b, ec);
  return !ec;
}

void Files::setKeepOutOfBackup(std::string_view name, Folder f) {
  if (auto p = pathFor(name, f)) noBackup_.insert(*p);
}

bool Files::isKeptOutOfBackup(std::string_view name, Folder f) const {
  auto p = pathFor(name, f);
  return p && noBackup_.count(*p) > 0;
}

Files& files() {
  static Files instance;
  return instance;
}

}  // namespace platform
