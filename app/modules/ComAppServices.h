#pragma once
// The message layer's neighbours as the app has them: the local store `Db`,
// the local user `_user`, the text catalogue `_l`, the server clock `Time`,
// `UniqueID` and the stopwatch. Rows that arrive are stored by the store itself until the
// tourney manager, the action log and chat take them over.
#include "modules/ComServices.h"

namespace vantor {

class ComAppServices : public ComServices {
 public:
  std::vector<platform::Value> getUndelivered() override;
  std::optional<platform::Value> getTournamentRow(const std::string& tid) override;
  std::optional<platform::Value> getGameRow(const std::string& gid) override;
  void markAsDelivered(const std::string& kind, const std::string& id) override;
  bool friendExists(const std::string& name) override;

  std::string userName() override;
  std::string uiid() override;
  bool isLoggedIn() override;
  platform::Value loginInfo() override;
  void setBetaTester() override;

  bool hasTournament(const std::string& tid) override;
  std::optional<int> positionInGame(const std::string& gid, long long hand) override;
  bool actionEndsMove(const platform::Value& message) override;
  bool incomingTourney(const platform::Value& message, bool mayShowRequest, bool isNew) override;
  bool incomingGame(const platform::Value& message, bool isNew) override;
  bool insertAction(const platform::Value& actionRecord) override;
  bool chatReceived(const std::string& from, const std::string& partner, const std::string& text,
                    const std::string& tid, double time) override;

  // The pictures go to `ProfileImages`; the rest are stand-ins until the
  // tourney manager and the lobby are built: each notes once on the console of a development
  // build that it ran, and does nothing. The status overlay is `StatusPopup`.
  void sendUserExistsRequest(const std::string& name) override;
  void notifyMyTurn(const std::string& gid) override;
  void checkForPendingTournamentRequests() override;
  void incomingActionOnTable(const std::string& gid) override;
  void updateMainSceneTourneyRows() override;
  void sendNewPicRequest(const std::string& name) override;
  bool isImageUpdated(const std::string& name, double uploaded) override;
  void downloadUserImage(const std::string& name) override;
  void statusUpdate(const std::string& text, bool hideSoon) override;
  void statusHide() override;

  void incomingCreditEvent(const platform::Value& message) override;
  void setBonuses(const platform::Value& bonusCredits) override;

  // Scenes of the platform's scene manager.
  std::string currentScene() override;
  bool sceneExists(const std::string& name) override;
  std::string supportMailAddress() override;
  platform::Value debugSwitch(const std::string& name) override;
  std::string text(const std::string& key, const std::vector<std::string>& args = {}) override;
  std::string uniqueId() override;
  void setServerTime(double serverSeconds) override;
  double realServerTime() override;
  void stopwatchStart(const std::string& name) override;
  double stopwatchStop(const std::string& name) override;

  // The rows as the store takes them.
  static platform::Value tourneyRow(const platform::Value& message, bool isNew);
  static platform::Value gameRow(const platform::Value& message, bool isNew);
};

// The services the link uses when start-up installs no others (the app
// context's).
ComAppServices& comAppServices();

}  // namespace vantor
