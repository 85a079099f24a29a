#pragma once
// The tourney manager: the player's tourneys and tables in memory between
// the local store and the screens. It answers every question about a
// tourney, creates and answers tourneys, takes the tourney and game rows the
// server relays, and ends tables and tourneys.
//
// Everything outside the store is reached through `GameManagerServices`,
// the app's modules unless a test gives fakes.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "modules/ComAppServices.h"
#include "modules/Popup.h"
#include "modules/game/Game.h"
#include "modules/game/Housekeeping.h"
#include "modules/game/MyTurn.h"
#include "platform/events.h"
#include "platform/value.h"

namespace vantor {

// What the manager reaches outside the store, in small interfaces by who
// gives them; a test replaces one with a fake.

// The bank, the levels, the premium status, the clocks, ids and the user.
class ManagerAccount {
 public:
  virtual ~ManagerAccount() = default;
  virtual long long balance() = 0;
  virtual bool spend(long long amount) = 0;
  virtual int currentLevel(double balance) = 0;
  virtual bool premiumActive() = 0;
  // Read only: comparing and stamping tourney and table rows never runs
  // the server clock ahead.
  virtual std::optional<long long> serverTime() = 0;
  virtual std::optional<double> realServerTime() = 0;
  virtual double deviceSeconds() = 0;
  virtual std::string uniqueId() = 0;
  virtual std::string userName() = 0;
};

// The screens: popups, scenes, the wait indicator, the status overlay, the
// lobby's tourney rows and the table screen.
class ManagerScreens {
 public:
  virtual ~ManagerScreens() = default;
  virtual void dismissPopup(const std::string& id) = 0;
  virtual std::string currentScene() = 0;
  virtual bool sceneExists(const std::string& scene) = 0;
  // The wait indicator: shown now, `start` runs 100 ms later.
  virtual void showWait(std::function<void()> start) = 0;
  virtual void statusUpdate(const std::string& text, bool hideSoon) = 0;
  virtual void deleteTourneyRow(const std::string& tid) = 0;
  virtual void updateMainSceneTourneyRows() = 0;  // not on the table screen
  virtual void renderTourneyRows() = 0;
  virtual std::string tableInFocus() = 0;
  virtual void randomGameUpdate(const std::string& tid, const std::vector<std::string>& players, long long number) = 0;
  virtual void sendNewPicRequest(const std::string& name) = 0;
};

// The frame: timers, sounds, analytics, the stopwatch, the console, the
// debug switches, and the services each table made here starts from.
class ManagerFrame {
 public:
  virtual ~ManagerFrame() = default;
  virtual void after(int ms, std::function<void()> fn) = 0;
  virtual void playSound(const std::string& group, const std::string& name) = 0;
  virtual void analyticsEvent(const std::string& category, const std::string& action, const std::string& label,
                              double value, const platform::Value& dimensions) = 0;
  virtual void analyticsError(const std::string& description) = 0;
  virtual void stopwatchStart(const std::string& name) = 0;
  virtual void console(const std::string& line) = 0;
  virtual bool debugSwitch(const std::string& name) = 0;
  // The manager gives each table its own `tourney` over these.
  virtual GameServices gameServices() = 0;
};

// The app's: `Bank`, `Levels`, `vantorStatus`, `Time`, `UniqueID`, `_user`;
// the platform's timers, `Sound_`, analytics, `_stopwatch`, the console,
// `_debug` and the app context's table services. Open for a test to change
// one operation.
class AppManagerAccount : public ManagerAccount {
 public:
  long long balance() override;
  bool spend(long long amount) override;
  int currentLevel(double balance) override;
  bool premiumActive() override;
  std::optional<long long> serverTime() override;
  std::optional<double> realServerTime() override;
  double deviceSeconds() override;
  std::string uniqueId() override;
  std::string userName() override;
};
class AppManagerFrame : public ManagerFrame {
 public:
  void after(int ms, std::function<void()> fn) override;
  void playSound(const std::string& group, const std::string& name) override;
  void analyticsEvent(const std::string& category, const std::string& action, const std::string& label, double value,
                      const platform::Value& dimensions) override;
  void analyticsError(const std::string& description) override;
  void stopwatchStart(const std::string& name) override;
  void console(const std::string& line) override;
  bool debugSwitch(const std::string& name) override;
  GameServices gameServices() override;
};
// The wait indicator is `loadScreen`, the status overlay `StatusPopup`, a
// popup's dismissal the popup queue's "dismissPopup" event, the scenes the
// scene manager's. Until the lobby and the table screen are built every other
// operation notes once on the console of a development build that it ran, and
// does nothing (no table is in focus).
class AppManagerScreens : public ManagerScreens {
 public:
  void dismissPopup(const std::string& id) override;
  std::string currentScene() override;
  bool sceneExists(const std::string& scene) override;
  void showWait(std::function<void()> start) override;
  void statusUpdate(const std::string& text, bool hideSoon) override;
  void deleteTourneyRow(const std::string& tid) override;
  void updateMainSceneTourneyRows() override;
  void renderTourneyRows() override;
  std::string tableInFocus() override;
  void randomGameUpdate(const std::string& tid, const std::vector<std::string>& players, long long number) override;
  void sendNewPicRequest(const std::string& name) override;
};

// None is null but `link` (none: the app context's).
struct GameManagerServices {
  std::shared_ptr<ManagerAccount> account = std::make_shared<AppManagerAccount>();
  std::shared_ptr<ManagerScreens> screens = std::make_shared<AppManagerScreens>();
  std::shared_ptr<ManagerFrame> frame = std::make_shared<AppManagerFrame>();
  std::shared_ptr<Link> link;
};

class GameManager {
 public:
  static constexpr const char* kTableScene = "scenes.scene_gameView";
  static constexpr const char* kLobbyScene = "scenes.scene_main";
  // How long the creator's device waits for the other device's tourney end.
  static constexpr int kLateTourneyEndMs = 3000;

  GameManager();
  GameManagerServices services;
  // Hands the link's manager calls to this object and listens for the end
  // of each sync.
  void installDefaults();
  // Lets go of the app-wide listener that `installDefaults` added.
  void unload();

  // ---- Fields
  std::map<std::string, platform::Value> tournaments;
  std::map<std::string, std::unique_ptr<Game>> games;
  std::vector<int> tourneyLengths{3, 5, 7};

  // ---- Loading
  void refreshTournamentsFromDb();
  std::map<std::string, platform::Value> getTournaments(const std::optional<std::vector<std::string>>& ids = {});
  void addGames(const std::optional<std::vector<std::string>>& ids = {});
  const std::vector<platform::Value>& getGameTypes();  // position = game type id; [0] unused
  // The one structure map of the run, shared with `Blinds`; a reload refills it in place.
  std::shared_ptr<BlindStructures> getBlindStructures(bool reload = false);
  Game* game(const std::string& gid);

  // ---- Lists and queries
  std::vector<platform::Value> getSortedTournaments();
  std::vector<std::string> getTournamentGameIDs(const std::string& tid);
  std::vector<std::string> getOpponents();
  std::pair<std::string, bool> getTourneyName(const std::string& tid);
  std::string getTourneyStructureName(const std::string& tid, bool shortName);
  std::string getGameName(long long gameType, long long structure, bool shortName);
  std::vector<std::string> getTourneyPlayers(const std::string& tid);
  long long getTourneyStartTime(const std::string& tid);
  std::optional<long long> getTourneyEndTime(const std::string& tid);
  long long getTourneyNumber(const std::string& tid);
  long long getTourneyBuyin(const std::string& tid);
  long long getTourneyGameCount(const std::string& tid);
  std::optional<std::string> getTourneyOponentName(const std::string& tid);
  std::optional<std::string> getTourneyWinner(const std::string& tid);
  std::optional<std::string> getTourneySurrenderer(const std::string& tid);
  bool getTourneyisNew(const std::string& tid);
  bool getIsPlayable(const std::string& tid);
  bool isAccepted(const std::string& tid);
  bool isRandom(const std::string& tid);
  bool isUnacceptedRandom(const std::string& tid);
  bool isPendingAcceptanceFromMe(const platform::Value& accepted, const platform::Value& creator,
                                 const platform::Value& declined);
  void notifyMyTurn(const std::string& gid);
  int setBadgeCount();

  // ---- Creating and answering
  bool canCreateRandom();
  bool canCreateTourney();
  bool canAffordTourney(long long bet, long long gameCount);
  // False after a refusal popup; else the creation runs behind the wait indicator.
  bool createTourney(const std::string& opponent, long long bet, long long gameCount, long long gameType,
                     long long structure, bool random);
  void newTournamentRequest(const std::string& opponent, const std::string& tid, long long gameType,
                            long long structure, long long gameCount, long long bet, bool acceptAtOnce);
  bool showNewTournamentRequest(const std::string& tid);
  void checkForPendingTournamentRequests();
  void tournamentAccept(const std::string& tid);
  void tournamentDecline(const std::string& tid);
  bool tournamentCancelled(const std::string& tid);
  bool deleteTourney(const std::string& tid);
  void deleteMarkedTourneys();
  void openTourney(const std::string& tid, bool isNew = false, bool newRandomGame = false, int delayMs = 0);

  // ---- Incoming rows
  bool incomingTourney(const platform::Value& row, bool request, bool isNew);
  bool incomingGame(const platform::Value& row, bool isNew);
  void markGamesAndTourneyAsNotNew(const std::string& tid);
  // A finished tourney's held messages are dropped on the server only once
  // every table has its closing rows here: rows of the opponent's last moves
  // may still be on their way when the tourney row arrives.
  void actionStored(const platform::Value& actionRecord);
  void onSyncComplete(const platform::Value& event);
  const std::set<std::string>& cleanupWaiting() const { return cleanupWaiting_; }
  // The opponent's ends of tables and tourneys that this device's own rows
  // do not bear out yet, by message id. Each waits unacknowledged (the server
  // offers it again after the next log-in) and is tried again whenever an
  // action of its tourney is stored.
  struct HeldEnd {
    platform::Value message;
    bool request = false;
    bool isNew = false;
  };
  const std::map<std::string, HeldEnd>& heldEnds() const { return heldEnds_; }

  // ---- Ends
  struct WinnerResult {
    std::optional<std::string> winner;
    std::map<std::string, int> winsByName;
    int tableCount = 0;
    bool anyNew = false;
  };
  WinnerResult checkTourneyWinner(const std::string& tid);
  bool setEndGame(const std::string& gid, const std::string& winner, const std::optional<std::string>& surrendered = {},
                  std::optional<int> timedout = {});
  bool setTourneyEnd(const std::string& tid, const std::string& winner,
                     const std::optional<std::string>& surrendered = {}, bool timedout = false);
  void setWinForGamesWithNoWin(const std::string& tid, const std::string& winner,
                               const std::optional<std::string>& surrendered = {}, std::optional<int> timedout = {});
  bool surrender(const std::string& tid, const std::string& winner, const std::string& surrenderer);
  // A time-out won by `winner`: the tourney row and every undecided table
  // row in one transaction. False when nothing was stored.
  bool timeOutTourney(const std::string& tid, const std::string& winner, const std::string& idle);

 private:
  const platform::Value* record(const std::string& tid) const;
  platform::Value* record(const std::string& tid);
  std::string user() const;
  void console(const std::string& line) const;
  // A popup in catalogue keys, through the popup queue.
  void popup(std::string id, const std::string& titleKey, const std::string& textKey,
             const std::vector<platform::Value>& args, std::vector<PopupOptions::KeyButton> buttons);
  void analytics(const std::string& c, const std::string& a, const std::string& l, double v = 0,
                 const platform::Value& dims = platform::Value::object());
  void updateRows();
  bool onTableScreen() const;
  void leaveTableFor(const std::string& tid);
  void create(const std::string& opponent, long long bet, long long gameCount, long long gameType,
              long long structure, bool random);
  Game* makeGame(const platform::Value& gameRow);
  GameServices tableServices();
  Link& link() const;
  bool senderMayChange(const platform::Value& row, const std::optional<platform::Value>& stored,
                       const platform::Value& rowPlayers) const;
  // Stores the tourney end and the ends of its undecided tables together.
  bool endWithTables(const std::string& tid, const std::string& winner, const std::optional<std::string>& surrendered,
                     bool timedout, const std::optional<std::string>& tablesSurrendered);
  void applyTableEnd(const std::string& gid, const std::string& winner, long long ended,
                     const std::optional<std::string>& surrendered, std::optional<int> timedout);

  void cleanupWhenClosed(const std::string& tid);
  // The checks of an opponent's claimed end against this device's own rows.
  enum class Claim { take, keepStored, hold };
  Claim tourneyClaim(const platform::Value& m, const std::optional<platform::Value>& stored);
  Claim gameClaim(const platform::Value& m, const std::optional<platform::Value>& stored);
  std::optional<std::string> closingWinner(const std::string& gid) const;
  bool playedOutBy(const std::string& tid, const std::string& winner) const;
  bool idleTooLong(const std::string& tid, const std::string& idle) const;
  void retryHeldEnds(const std::string& tid);
  void endIfNoEndArrives(const std::string& tid);
  bool tablesClosed(const std::string& tid) const;

  std::vector<platform::Value> gameTypes_;
  std::shared_ptr<BlindStructures> blindStructures_ = std::make_shared<BlindStructures>();
  std::set<std::string> cleanupWaiting_;
  std::map<std::string, HeldEnd> heldEnds_;
  bool syncListener_ = false;
  platform::ListenerHandle syncListenerHandle_;
};

// `_gm`: the app's tourney manager.
// In the current app context (modules/AppContext.h).
extern GameManager& _gm;

// The manager's tables and services as the turn tracker reads them.
std::shared_ptr<TurnTables> makeManagerTurnTables();
// The manager's services as the time-out check and the cleaner use them.
std::shared_ptr<Housekeeping> makeManagerHousekeeping();

// The link's calls into the tourney manager, over the app's other services.
class GameManagerComServices : public ComAppServices {
 public:
  bool hasTournament(const std::string& tid) override;
  bool incomingTourney(const platform::Value& message, bool mayShowRequest, bool isNew) override;
  bool incomingGame(const platform::Value& message, bool isNew) override;
  bool insertAction(const platform::Value& actionRecord) override;
  std::optional<int> positionInGame(const std::string& gid, long long hand) override;
  void notifyMyTurn(const std::string& gid) override;
  void checkForPendingTournamentRequests() override;
  void updateMainSceneTourneyRows() override;
};

// The app context's.
GameManagerComServices& gameManagerComServices();

}  // namespace vantor
