#pragma once
// Which small and big blind apply to a hand of a table, by the tourney's blind
// structure: a list of levels, each lasting some hands, the last for ever.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace vantor {

struct blindLevel {
  long long sb = 0;
  long long bb = 0;
  int startHand = 1;
};

struct blindStructure {
  int id = 0;
  std::string name;  // catalogue key; with "_short" appended, its short form
  long long startingchips = 0;
  int available = 0;
  int orderby = 0;
  std::vector<blindLevel> blinds;  // empty until first needed
};

using BlindStructures = std::map<int, blindStructure>;

// Levels from the stored rows of one structure ({sb, bb, hands}) taken in
// ascending small blind: the first starts at hand 1, each further one when
// the previous has lasted its hands.
std::vector<blindLevel> levelsFromRows(std::vector<platform::Value> rows);
// Structure records from the store's rows by id, each with an empty `blinds` list.
BlindStructures structuresFromRows(const std::map<long long, platform::Value>& rows);

// Where the blinds come from: the tourney manager's structure map, the
// store's levels and the debug switches.
class BlindSource {
 public:
  virtual ~BlindSource() = default;
  // Freshly read structures, each with an empty `blinds` list: the very map
  // the tourney manager holds, so levels filled here are seen through both.
  virtual std::shared_ptr<BlindStructures> structures() = 0;
  // The levels of one structure, in order.
  virtual std::vector<blindLevel> levels(int structureId) = 0;
  // The debug pair that overrides every structure; none in live builds.
  virtual std::optional<std::pair<long long, long long>> customBlinds() = 0;
};

// The app's: `_gm`, `Db` and `_debug`.
class AppBlindSource final : public BlindSource {
 public:
  std::shared_ptr<BlindStructures> structures() override;
  std::vector<blindLevel> levels(int structureId) override;
  std::optional<std::pair<long long, long long>> customBlinds() override;
};

class BlindsModule {
 public:
  explicit BlindsModule(std::shared_ptr<BlindSource> source) : source(std::move(source)) {}
  std::shared_ptr<BlindSource> source;  // never null

  void init();
  void populateBlinds(int structureId);
  // Small and big blind of that hand; none when the structure has no levels.
  std::optional<std::pair<long long, long long>> getBlinds(int structureId, int hand);

  std::shared_ptr<BlindStructures> structures = std::make_shared<BlindStructures>();
};

// In the current app context (modules/AppContext.h).
extern BlindsModule& Blinds;

}  // namespace vantor
