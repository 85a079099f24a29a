#include "platform/analytics.h"

#include <filesystem>
#include <fstream>

#include "platform/console.h"
#include "platform/files.h"

namespace platform {

namespace {
// Texts from outside (player names, server errors) may not be valid UTF-8;
// a hit must still be written, so bad bytes are replaced.
std::string lineOf(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }
}  // namespace

void Analytics::start(AnalyticsOptions options) {
  options_ = std::move(options);
  started_ = true;
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& record : queued) write(record);
}

void Analytics::event(const std::string& category, const std::string& action, const std::string& label,
                      std::optional<double> value, const Value& extra) {
  Value r = {{"type", "event"}, {"category", category}, {"action", action}};
  if (!label.empty()) r["label"] = label;
  if (value) r["value"] = *value;
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it)
      if (!r.contains(it.key())) r[it.key()] = it.value();
  hit(std::move(r));
}

void Analytics::error(const std::string& description, bool fatal) {
  hit({{"type", "error"}, {"description", description}, {"fatal", fatal}});
}

void Analytics::timing(const std::string& category, const std::string& name, long long milliseconds,
                       const std::string& label, const Value& extra) {
  Value r = {{"type", "timing"}, {"category", category}, {"name", name}, {"ms", milliseconds}};
  if (!label.empty()) r["label"] = label;
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it)
      if (!r.contains(it.key())) r[it.key()] = it.value();
  hit(std::move(r));
}

void Analytics::social(const std::string& network, const std::string& action, const std::string& target) {
  hit({{"type", "social"}, {"network", network}, {"action", action}, {"target", target}});
}

void Analytics::purchase(const std::string& transactionId, const std::string& productId, const std::string& kind,
                         const std::string& name, double price) {
  hit({{"type", "purchase"},
       {"transactionId", transactionId},
       {"productId", productId},
       {"kind", kind},
       {"name", name},
       {"price", price}});
}

void Analytics::screenView(const std::string& name) { hit({{"type", "screenView"}, {"screen", name}}); }

void Analytics::hit(Value record) {
  if (disabled_) return;
  if (now_) record["time"] = now_();
  if (!started_) {
    queued_.push_back(std::move(record));
    return;
  }
  write(record);
}

void Analytics::write(const Value& hitRecord) {
  Value r = hitRecord;
  r["seq"] = ++sequence_;
  r["tid"] = options_.live ? options_.productionTrackingId : options_.testTrackingId;
  if (!options_.appName.empty()) r["app"] = options_.appName;
  if (!options_.appId.empty()) r["appId"] = options_.appId;
  if (!options_.appVersion.empty()) r["version"] = options_.appVersion;
  // Dimensions of the run; a hit's own value for a slot wins.
  for (const auto& [slot, value] : options_.dimensions)
    if (!r.contains(slot)) r[slot] = value;
  const std::string line = lineOf(r);
  if (options_.debug) console().print("analytics: " + line);
  auto path = files().pathFor(kFileName, Folder::Documents);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
  std::ofstream out(*path, std::ios::app | std::ios::binary);
  if (!out) {
    console().print("analytics: cannot write " + *path);
    return;
  }
  out << line << '\n';
}

void Analytics::reset() {
  cd.clear();
  options_ = AnalyticsOptions{};
  started_ = false;
  disabled_ = false;
  sequence_ = 0;
  queued_.clear();
  now_ = nullptr;
}

Analytics& analytics() {
  static Analytics a;
  return a;
}

}  // namespace platform
