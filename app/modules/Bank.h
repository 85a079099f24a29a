#pragma once
// The player's chip balance for the running app. The game server owns the
// real balance and sends it with "creditsEvent"; between two such events the
// device keeps its copy up to date itself (buy-ins spent, purchases earned).
// Nothing of the bank is stored on the device.
#include "platform/value.h"

namespace vantor {

class BankModule {
 public:
  // Registers the "creditsEvent" and "bonusEvent" listeners.
  void load();

  void earn(long long amount);
  // Subtracts the amount when it is affordable; false and nothing changed otherwise.
  bool spend(long long amount);
  long long getBalance() const { return balance_; }
  bool canAfford(long long amount) const { return balance_ - amount >= 0; }

  // The listeners' work, also callable directly.
  void creditsEvent(const platform::Value& event);
  void bonusEvent(const platform::Value& event);

 private:
  void announce();
  long long balance_ = 0;
};

// In the current app context (modules/AppContext.h).
extern BankModule& Bank;

}  // namespace vantor
