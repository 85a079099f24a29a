// Builds a SQLite file from SQL text: make_database <input.sql> <output>.
// The file is written under a temporary name and renamed when complete, so a
// failed build never leaves a half-made database behind.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input.sql> <output>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string out = argv[2];
  const std::string tmp = out + ".tmp";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
  std::filesystem::remove(tmp, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "cannot create %s\n", tmp.c_str());
    sqlite3_close(db);
    return 1;
  }
  char* err = nullptr;
  const std::string script = "BEGIN;\n" + text.str() + "\nCOMMIT;";
  int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", argv[1], err ? err : "error");
    sqlite3_free(err);
    sqlite3_close(db);
    std::filesystem::remove(tmp, ec);
    return 1;
  }
  sqlite3_close(db);
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "cannot rename to %s\n", out.c_str());
    return 1;
  }
  return 0;
}
