// The store on a real file in WAL mode with synchronous NORMAL:
// - writing the rows of one move (5 action rows, one transaction); goal under 2 ms;
// - reading back a table's 200 hands of actions; goal under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/Cryption.h"
#include "modules/Db.h"
#include "platform/files.h"

using namespace vantor;
using platform::Value;

namespace {

struct BenchStore {
  std::filesystem::path dir;
  DbModule db;
  BenchStore() {
    char tmpl[] = "/tmp/vantor-bench-store-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    platform::files().setRoot(platform::Folder::Documents, dir.string());
    platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
    struct Quiet : AppDbDevice {
      void console(const std::string&) override {}
    };
    db.device = std::make_shared<Quiet>();
    db.init();
    if (!db.isOpen()) std::abort();
  }
  ~BenchStore() {
    db.closeDb();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Value actionRow(const std::string& gid, int hand, int counter) {
  char id[96];
  std::snprintf(id, sizeof id, "%s%02d%02d", gid.c_str(), hand, counter);
  Value pot = Value::parse("[[10,20],[40,40],[0,0],[0,0]]");
  return Value{{"id", id},           {"hand", hand},      {"gameid", gid},   {"tid", "tbench"},
               {"actioncounter", counter}, {"position", 1 + counter % 2}, {"action", "bet"}, {"amount", 40},
               {"round", 2},         {"p1chips", 950},    {"p2chips", 950},  {"pot", pot},
               {"cards", ""},        {"nextturn", 2},     {"status", 0},     {"isnew", 1},
               {"k", Cryption::getActionRowKey("tbench", gid, 2, 40, 950, 950, "", pot)},
               {"stime", 1700000000 + counter}};
}

void BM_WriteOneMove(benchmark::State& state) {
  BenchStore s;
  int hand = 1;
  for (auto _ : state) {
    std::vector<Value> move;
    for (int c = 1; c <= 5; ++c) move.push_back(actionRow("gwrite", hand, c));
    ++hand;
    if (!s.db.insertActions(move)) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteOneMove)->Unit(benchmark::kMillisecond);

void BM_Read200Hands(benchmark::State& state) {
  BenchStore s;
  std::vector<Value> rows;
  for (int hand = 1; hand <= 200; ++hand)
    for (int c = 1; c <= 10; ++c) rows.push_back(actionRow("gread", hand, c));
  // Another table's rows, so the read has to pick its own.
  for (int hand = 1; hand <= 200; ++hand)
    for (int c = 1; c <= 10; ++c) rows.push_back(actionRow("gother", hand, c));
  if (!s.db.insertActions(rows)) state.SkipWithError("setup failed");
  for (auto _ : state) {
    auto got = s.db.getActions("gread");
    if (got.size() != 2000) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_Read200Hands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
