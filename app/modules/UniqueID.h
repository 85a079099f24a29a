#pragma once
// Unique ids of messages, tourneys, games, action rows and the device: the
// MD5 of the device second, the user's name (or the milliseconds since the
// start), a per-run counter and 16 random bytes, as 32 lower-case hex digits.
// The random bytes keep one user on two devices in one second apart.
#include <functional>
#include <string>

namespace vantor {

class UniqueIDModule {
 public:
  struct Sources {
    std::function<double()> deviceSeconds;         // Unix seconds
    std::function<double()> millisecondsSinceStart;
    std::function<std::string()> userName;         // `_user`'s name; "" while nobody is loaded
    std::function<std::string()> randomHex;        // 16 random bytes as hex text
  };
  UniqueIDModule();
  explicit UniqueIDModule(Sources sources);

  std::string get();
  // The text the latest id was made from (for traces and tests).
  const std::string& lastInput() const { return lastInput_; }
  long long counter() const { return counter_; }

  // Hooks left empty keep their current source.
  void setSources(Sources sources);

 private:
  Sources sources_;
  long long counter_ = 0;
  std::string lastInput_;
};

// In the current app context (modules/AppContext.h).
extern UniqueIDModule& UniqueID;

}  // namespace vantor
