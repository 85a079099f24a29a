/*
 * Turns stored rows into blind structures and answers which blinds apply to a hand. Structures are
 * listed first without levels, and populateBlinds fetches the levels when getBlinds first needs
 * them.
 */
#include "modules/game/Blinds.h"

#include <algorithm>

namespace vantor {


std::vector<blindLevel> levelsFromRows(std::vector<platform::Value> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const platform::Value& a, const platform::Value& b) {
    return platform::getNumber(a, "sb") < platform::getNumber(b, "sb");
  });
  std::vector<blindLevel> out;
  int start = 1;
  for (const auto& r : rows) {
    // Each level starts where the hands of those before it end: levels lasting 10, 10 and 5 hands
    // start at hands 1, 11 and 21.
    out.push_back({platform::getInt(r, "sb"), platform::getInt(r, "bb"), start});
    start += static_cast<int>(platform::getInt(r, "hands"));
  }
  return out;
}

BlindStructures structuresFromRows(const std::map<long long, platform::Value>& rows) {
  BlindStructures out;
  for (const auto& [id, row] : rows) {
    blindStructure s;
    s.id = static_cast<int>(id);
    s.name = platform::getString(row, "name");
    s.startingchips = platform::getInt(row, "startingchips");
    s.available = static_cast<int>(platform::getInt(row, "available"));
    s.orderby = static_cast<int>(platform::getInt(row, "orderby"));
    out.emplace(s.id, std::move(s));
  }
  return out;
}

void BlindsModule::init() {
  structures = source->structures();
  // A source without structures leaves an empty map, so the lookups below can dereference the
  // pointer.
  if (!structures) structures = std::make_shared<BlindStructures>();
}

void BlindsModule::populateBlinds(int structureId) {
  auto it = structures->find(structureId);
  if (it == structures->end()) {
    // A structure the map does not list yet still gets its levels, so that
    // a table of it can be dealt.
    blindStructure s;
    s.id = structureId;
    it = structures->emplace(structureId, s).first;
  }
  // Levels already present are kept; an empty list is asked for again on the next call.
  if (it->second.blinds.empty()) it->second.blinds = source->levels(structureId);
}

std::optional<std::pair<long long, long long>> BlindsModule::getBlinds(int structureId, int hand) {
  // Custom blinds override the structure for every hand.
  if (auto custom = source->customBlinds()) return custom;
  populateBlinds(structureId);
  const auto& levels = structures->at(structureId).blinds;
  // Searched from the last level back, so the first match is the latest one begun: with starts 1,
  // 11 and 21, hand 12 gets the second. A hand below 1 or an empty list gives nullopt.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (it->startHand <= hand) return std::make_pair(it->sb, it->bb);
  }
  return std::nullopt;
}

}  // namespace vantor
