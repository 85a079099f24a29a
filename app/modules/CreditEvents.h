#pragma once
// One-time chip bonuses claimed from the game server (following the game,
// rating the app, being referred, referring others) and the bonus record
// that every successful log-in brings. The server decides what is granted;
// the chip balance itself follows the server through the bank.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "modules/AccountServices.h"
#include "platform/value.h"

namespace vantor {

class CreditEventsModule {
 public:

  // Through the on-connect queue: {_name "creditEvent", creditType, claimID};
  // the claim id defaults to the credit type.
  void sendCreditRequest(const std::string& creditType, const std::optional<std::string>& claimID = std::nullopt,
                         MessageCallback callback = nullptr);
  // Every "creditEvent" from the server, after its receipt.
  void incomingCreditEvent(const platform::Value& message);
  void setBonuses(const platform::Value& bonusCredits) { bonusCredits_ = bonusCredits; }
  const platform::Value& bonuses() const { return bonusCredits_; }

  // `used` and `max` of the referrals; 0 for each that is absent.
  std::pair<long long, long long> referralsUsed() const;
  // `credits` and `pro` of the referrals: 0 and none without them.
  std::pair<platform::Value, platform::Value> getReferralBonusAmount() const;
  bool hasBeenReferred() const;
  // Claims the referred-by bonus 3 s later, once the player has a referrer
  // and has seen a finished tourney.
  void sendReferredByCreditClaim();

 private:
  const platform::Value* referrals() const;
  platform::Value bonusCredits_;
};

// In the current app context (modules/AppContext.h).
extern CreditEventsModule& CreditEvents;

}  // namespace vantor
