#pragma once
// The player's premium status as the game server reports it: `pro` is the
// status's end in server seconds, 1 for a lifetime status, 0 for none.
//
// Whether the status is active is judged against the server clock each time
// it is asked, so a status whose end passes during a run ends at once.
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/value.h"

namespace vantor {

class vantorStatusModule {
 public:
  enum class IconState { inActive, active, expiring };

  // Registers the "proEvent" listener (once per run).
  void load();

  bool isActive() const;
  bool isLifeTime() const { return lifetime_; }
  bool isExpiring() const;
  // The state the icon shows now.
  IconState iconState() const;
  long long expiry() const { return expiry_; }

  // A new status icon (a 60 x 50 touch area with its background and image),
  // held as the latest icon; the lobby places it in its view.
  platform::Group* getIcon(platform::Group* parent = nullptr);
  // Colours the latest icon by the status; false when there is none (never
  // made, or removed from the display).
  bool setIconColor();
  platform::Handle<platform::Group> iconGroup;
  platform::Handle<platform::DisplayObject> iconBg;
  platform::Handle<platform::DisplayObject> icon;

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

// In the current app context (modules/AppContext.h).
extern vantorStatusModule& vantorStatus;

}  // namespace vantor
