#pragma once
// The analytics client. Every hit (event, error, timing, social interaction,
// purchase, screen view) becomes one JSON line in a file in the documents
// folder. Hits made before start() are kept and written when it runs.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace platform {

struct AnalyticsOptions {
  bool debug = false;  // every hit is also printed on the console
  std::string testTrackingId;
  std::string productionTrackingId;
  bool live = false;  // live builds report to the production id, others to the test id
  std::string appName;
  std::string appId;  // the app's store identifier
  std::string appVersion;
  // Custom dimensions for the whole run ("cd1" -> value), added to every hit.
  std::map<std::string, std::string> dimensions;
};

class Analytics {
 public:
  // The file the hits go to, in the documents folder.
  static constexpr const char* kFileName = "analytics.jsonl";

  // The app's names of the custom dimensions and their slots
  // (e.g. "deviceType" -> "cd1"); the client only keeps it for its callers.
  std::map<std::string, std::string> cd;

  void start(AnalyticsOptions options);
  bool isStarted() const { return started_; }
  // While disabled nothing is recorded or written.
  void setDisabled(bool d) { disabled_ = d; }
  bool isDisabled() const { return disabled_; }
  void setDimension(const std::string& slot, const std::string& value) { options_.dimensions[slot] = value; }

  // Supplies the time of each hit (Unix seconds); without it hits carry none.
  void setTimeSource(std::function<double()> now) { now_ = std::move(now); }

  // `extra` holds per-hit custom dimensions ("cd3": ...) and custom values;
  // its fields are added to the hit.
  void event(const std::string& category, const std::string& action, const std::string& label = "",
             std::optional<double> value = std::nullopt, const Value& extra = Value::object());
  void error(const std::string& description, bool fatal = false);
  void timing(const std::string& category, const std::string& name, long long milliseconds,
              const std::string& label = "", const Value& extra = Value::object());
  void social(const std::string& network, const std::string& action, const std::string& target);
  void purchase(const std::string& transactionId, const std::string& productId, const std::string& kind,
                const std::string& name, double price);
  void screenView(const std::string& name);

  // Forgets options, queued hits and the time source; the file stays.
  void reset();

 private:
  void hit(Value record);
  void write(const Value& record);
  AnalyticsOptions options_;
  bool started_ = false;
  bool disabled_ = false;
  long long sequence_ = 0;
  std::vector<Value> queued_;
  std::function<double()> now_;
};

// The app's one analytics client.
Analytics& analytics();

}  // namespace platform
