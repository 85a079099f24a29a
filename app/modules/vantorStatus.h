#pragma once
// The player's premium status as the game server reports it: `pro` is the
// status's end in server seconds, 1 for a lifetime status, 0 for none.
//
// Whether the status is active is judged against the server clock each time
// it is asked, so a status whose end passes during a run ends at once.
#include <optional>
#include <string>

#include "platform/value.h"

namespace vantor {

class vantorStatusModule {
 public:
  enum class IconState { inActive, active, expiring };

  // Registers the "proEvent" listener (once per run).
  void load();
  // Back to the state at load (listeners stay).
  void reset();

  bool isActive() const;
  bool isLifeTime() const { return lifetime_; }
  bool isExpiring() const;
  // The state the icon shows now.
  IconState iconState() const;
  long long expiry() const { return expiry_; }

  // Takes a "proEvent" {time, pro}.
  void proEvent(const platform::Value& event);
  // The popup the icon opens.
  void showStatusPopup();
  // The time left until the end, as the popup's subtitle writes it
  // ("1.5 days", "23.7 hours", "40 minutes").
  static std::string timeLeftText(long long secondsLeft);

 private:
  long long expiry_ = 0;
  bool lifetime_ = false;
  bool loaded_ = false;
};

extern vantorStatusModule vantorStatus;

}  // namespace vantor
