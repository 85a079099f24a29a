#pragma once
// The local store: the one connection to the SQLite file in the documents
// folder, the rule that judges every write, the error report sent to the
// game server, and every operation on the tables.
//
// Writes are judged by `isDbFailure`: success, or a primary-key/unique
// violation ("already there"), is done; anything else is reported and the
// operation gives false (or nothing, where it has no result). Reads give
// what matches and report nothing. Every value is a bound parameter.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config.h"
#include "platform/sqlite.h"
#include "platform/value.h"

namespace vantor {

// The local account row with the device id; false (none) for an empty or
// missing password digest or linked id.
struct DbUser {
  std::string name;
  long long id = 0;
  std::string uiid;
  std::optional<std::string> pw;
  std::optional<std::string> gameCenter;
  std::optional<std::string> facebook;
};

// Whose rows the store writes: the local account and the id source.
class DbOwner {
 public:
  virtual ~DbOwner() = default;
  virtual std::string uniqueId() = 0;  // a new 32-hex-digit id
  virtual std::string userName() = 0;  // name of the local user, "" when none
  virtual long long ownerId() = 0;     // id of the local user, the owner of stored rows
};

// The device around the store: its clock, the current scene, the mail
// popup, analytics, timers and the console (silent in live builds).
class DbDevice {
 public:
  virtual ~DbDevice() = default;
  virtual long long deviceSeconds() = 0;  // whole seconds
  virtual std::string currentScene() = 0;
  virtual void openMail(const std::string& to, const std::string& subject, const std::string& body) = 0;
  virtual void analyticsEvent(const std::string& category, const std::string& action) = 0;
  virtual void runLater(int ms, std::function<void()> fn) = 0;  // one-shot timer
  virtual void console(const std::string& line) = 0;
};

// The app's: `UniqueID` and `_user`; the app's device clock, the platform's scene
// manager, mail popup, analytics, timers and console. Open for a test to
// change one operation.
class AppDbOwner : public DbOwner {
 public:
  std::string uniqueId() override;
  std::string userName() override;
  long long ownerId() override;
};
class AppDbDevice : public DbDevice {
 public:
  long long deviceSeconds() override;
  std::string currentScene() override;
  void openMail(const std::string& to, const std::string& subject, const std::string& body) override;
  void analyticsEvent(const std::string& category, const std::string& action) override;
  void runLater(int ms, std::function<void()> fn) override;
  void console(const std::string& line) override;
};

class Link;

class DbModule {
 public:
  DbModule();
  ~DbModule();
  DbModule(const DbModule&) = delete;
  DbModule& operator=(const DbModule&) = delete;

  // Never null; the error report goes through `link`, none: the app
  // context's. Its popup and scene change go to `popupQueue()`.
  std::shared_ptr<DbOwner> owner = std::make_shared<AppDbOwner>();
  std::shared_ptr<DbDevice> device = std::make_shared<AppDbDevice>();
  std::shared_ptr<Link> link;
  std::string databaseName{_databaseName};
  std::string supportMailAddress = "support@vantor.example";
  bool live;                    // a live build: no popup after a report
  bool debugStatements = false;  // statements to the console, as the `database` debug switch does
  int maxLevels = _maxLevels;


  // ---- File, results and error reports
  // Opens the store; true on a first run (the file had to be copied).
  bool init();
  void closeDb();
  void deleteDb();
  bool isOpen() const { return db_.isOpen(); }
  void vacuum(std::function<void(bool)> callback);
  int vacuumAttempts() const { return vacuumAttempts_; }
  // False for success and for "already there"; true for every other result.
  static bool isDbFailure(int rc);
  // The statement text is sent without its bound values.
  void reportDbError(int rc, const std::string& statement);
  // The connection itself, for the version migration.
  platform::sql::Database& connection() { return db_; }

  // ---- Settings and reference tables
  std::optional<std::string> getSetting(std::string_view name);
  // Numbers are stored in their shortest decimal form, texts unchanged.
  bool setSetting(std::string_view name, const platform::Value& value);
  bool createSettingIfNotExist(std::string_view name);
  std::map<long long, platform::Value> getStructures();
  std::optional<long long> getStartingChips(long long structureId);
  std::vector<platform::Value> getBlinds(long long structureId);  // {sb, bb, startHand}
  std::vector<platform::Value> getGameTypes();
  std::map<int, platform::Value> getLevels();  // {name, minimum, buyins}
  std::optional<int> getCurrentLevel(double balance);
  std::map<std::string, std::string> cardAchievements();  // cards -> id
  void enableDeepStack();

  // ---- Tourneys
  // Fields of the record: id, players (list), creator, bet, name, gametype,
  // structure, status, accepted, declined, winner, isnew, started, ended,
  // tcount, gcount, israndom, surrendered, timedout, cancelled.
  bool insertTourney(const platform::Value& t);
  std::map<std::string, platform::Value> getTourneys(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  std::optional<platform::Value> getTournamentRow(std::string_view id);
  std::vector<platform::Value> getWaitingTournamentRequests();
  std::vector<std::string> getDeleteTournaments();
  bool markTournamentAsDeleted(std::string_view id);
  bool setAsAccepted(std::string_view id);
  bool setAsDeclined(std::string_view id);
  bool setAsCancelled(std::string_view id);
  bool setNotPlayable(std::string_view id);
  bool setTourneyEnd(std::string_view id, std::string_view key, const platform::Value& winner,
                     const platform::Value& ended, const platform::Value& surrendered, bool timedout);
  bool markGamesAndTourneyAsNotNew(const std::optional<std::string>& tid);
  bool deleteTournament(std::string_view tid);

  // ---- Games
  // Fields: id, tid, bet, hand, name, players (list), gametype, structureid,
  // ended, winner, surrendered, timedout, status, isnew.
  bool insertGame(const platform::Value& g);
  std::vector<platform::Value> getGames(const std::optional<std::vector<std::string>>& ids = std::nullopt);
  std::optional<platform::Value> getGameRow(std::string_view id);
  std::vector<std::string> getGameIDsFromTournament(std::string_view tid);
  std::vector<std::string> getIDOfUnFinishedGamed(std::string_view tid);
  bool setEndGame(std::string_view id, std::string_view key, const platform::Value& winner,
                  const platform::Value& surrendered, const platform::Value& timedout,
                  const platform::Value& ended);
  void updateGameHand(std::string_view id, long long hand);
  void updateRandomInGameRows(std::string_view tid, std::string_view name);
  bool markGameAsHidden(std::string_view id);
  bool unhideAllGames();
  void deleteAllGames();

  // ---- Actions
  // Fields: id, hand, gameid, tid, actioncounter, position, action, amount,
  // round, p1chips, p2chips, pot (list or text), cards, nextturn, status,
  // isnew, k, stime. One transaction: all rows or none.
  bool insertActions(const std::vector<platform::Value>& actions);
  std::vector<platform::Value> getActions(std::string_view gameId, bool onlyNew = false,
                                          std::optional<long long> firstHand = std::nullopt);
  std::vector<platform::Value> getAllNewestActions();
  long long getLatestUnseenHandNo(std::string_view gameId);
  bool markActionsAsNotNewIDs(const std::vector<std::string>& ids);
  bool markActionsAsNotNewID(std::string_view id);
  void deleteAllActions();

  // ---- Rows of all three kinds
  std::vector<platform::Value> getUndelivered();
  void markAsDelivered(std::string_view kind, std::string_view id);

  // ---- Tourney counts
  long long getTourneyCount(const std::optional<std::string>& player);
  bool incrementTourneyCount(std::string_view player);
  bool setTourneyCount(std::string_view player, long long count);

  // ---- Account
  void makeUser(std::string_view name, const std::optional<std::string>& password,
                const std::optional<std::string>& gameCenterId, const std::optional<std::string>& facebookId);
  DbUser getUser();
  bool updatePassword(std::string_view name, std::string_view digest);
  bool addFacebook(std::string_view id);
  bool addGameCenter(std::string_view id);

  // ---- Friends
  void addFriend(std::string_view name, const platform::Value& ownerId);
  bool deleteFriend(std::string_view name, long long ownerId);
  // Letter case ignored; only rows of that owner count.
  bool friendExists(std::string_view name, long long ownerId);
  std::map<std::string, platform::Value> getFriends(long long ownerId);  // name -> {imageUpdated}
  void deleteFriends();

  // ---- Pictures
  bool setImageGetTime(std::string_view user, long long serverTime);
  std::optional<long long> getImageGetTime(std::string_view user);
  // The picture file of a player: the name + ".jpg"; none unless the name
  // holds only the characters a sign-up accepts (ASCII letters and digits).
  static std::optional<std::string> pictureFileName(std::string_view user);

  // ---- Nudges
  std::vector<platform::Value> getNudgeTimes();
  bool addNudgeTime(std::string_view user, long long deviceTime);
  void deleteNudgeTimes(std::string_view user);

  // ---- Chat
  bool addChatMsgs(std::string_view text, std::string_view from, std::string_view to,
                   std::string_view tourneyId, long long ownerId, const platform::Value& serverTime);
  std::vector<platform::Value> getChatMsgs(std::string_view tourneyId, long long ownerId,
                                           std::optional<int> limit = std::nullopt);
  std::vector<std::string> getwaitingChatMessages(long long ownerId);
  bool markChatAsViewed(std::string_view tourneyId, long long ownerId);
  void deleteAllChat();

  // ---- Tutorial marks
  void createTutorialTable();
  bool isSeenTutorial(std::string_view id, std::string_view level);
  void setTutorialAsSeen(std::string_view id, std::string_view level);
  void clearTutorial();

 private:
  // A tested write: true when done by the result rule, false after a report.
  bool write(const char* op, std::string_view sql, const std::vector<platform::Value>& values);
  // A write whose result is not tested (still reported when it fails).
  void writeUntested(const char* op, std::string_view sql, const std::vector<platform::Value>& values);
  int runStatement(std::string_view sql, const std::vector<platform::Value>& values, std::string* text);
  std::vector<platform::Value> read(std::string_view sql, const std::vector<platform::Value>& values = {});
  void console(const std::string& line);
  bool tracing() const;
  long long ownerOfRows();
  std::string userName();
  long long deviceNow();
  void vacuumStep(std::function<void(bool)> callback);

  platform::sql::Database db_;
  std::optional<long long> lastReport_;
  int vacuumAttempts_ = 0;
};

// In the current app context (modules/AppContext.h).
extern DbModule& Db;

}  // namespace vantor
