#pragma once
// The server's state in one SQLite file. Every statement binds its values;
// prepared statements are kept for the life of the store. Two connections:
// the writing one is used by one thread at a time (the hub's database writer,
// inside the batch transaction it opens), the reading one by the hub thread,
// which sees what was committed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sqlite.h"
#include "platform/value.h"

namespace vantor::server {

struct Account {
  std::string name;   // as spelled at sign-up
  std::string lower;  // key
  std::string salt, hash;
  int iterations = 0;
  std::string email;
  std::string gcId, gcAlias, fbId, fbName;
  long long credits = 0, cost = 0, profit = 0, won = 0, lost = 0;
  long long pro = 0;  // expiry in server seconds, 1 for lifetime, 0 for none
  bool beta = false;
  long long lastBonusDay = 0;
  std::string referredBy;
  long long referralsUsed = 0;
  long long imageTime = 0;
  long long created = 0;
};

struct Tourney {
  std::string tid;
  std::string creator;               // lower-case name
  std::vector<std::string> players;  // lower-case names; "_random" for an open seat
  std::vector<std::string> names;    // as spelled
  bool random = false;
  bool open = false;     // an unmatched random seat that can be joined
  std::string matched;   // lower-case name of the player who took the seat
  long long bet = 0, gcount = 0, gametype = 0, structure = 0;
  bool accepted = false, closed = false, settled = false;
  std::string winner;  // lower-case name once settled
  std::vector<std::string> charged;  // lower-case names whose buy-in was taken
  std::vector<std::string> deleted;  // names as spelled
  long long created = 0;
};

struct StoredMessage {
  long long seq = 0;
  std::string id, kind, tid;
  std::string body;  // compact JSON of the relayed message, without server additions
  long long time = 0;  // server seconds when it was stored (filled by messagesFrom)
};

struct DeviceRecord {
  std::string uiid, channel;
  std::string pushDevice, pushPlayer;
};

struct MessageRow {
  std::string kind, tid, sender, subject, body;
  std::string origin;  // the device ("id|channel") that sent it, which has it already
};

class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // Opens (creating when missing) and brings the schema up; false with a reason.
  bool open(const std::string& path, std::string* error);
  void close();
  platform::sql::Database& db() { return db_; }

  // The batch transaction, with its statements kept prepared. A failed
  // commit is rolled back so the next batch starts clean.
  bool begin();
  bool commit();
  void rollback();

  // Accounts and the rest are loaded whole at start-up; the hub keeps them in memory.
  std::vector<Account> loadAccounts();
  bool saveAccount(const Account& a);
  std::vector<Tourney> loadTourneys();
  bool saveTourney(const Tourney& t);
  std::vector<DeviceRecord> loadDevices();

  bool saveDevice(const std::string& uiid, const std::string& channel, long long now);
  bool setDeviceField(const std::string& uiid, const char* column, const std::string& value);
  bool setDevicePush(const std::string& uiid, const std::string& deviceId, const std::string& playerId,
                     const std::string& deviceType);

  // Messages: versions, who they are addressed to, and who acknowledged which version.
  std::optional<StoredMessage> currentVersion(const std::string& msgId);
  // Every stored message id (once per version), for the hub's filter of known ids.
  long long messageCount();
  void eachMessageId(const std::function<void(std::string_view)>& f);
  // The highest version number ever given (also of versions since dropped).
  long long lastSeq();
  // Stores a version under the number the caller gave it (above lastSeq()).
  bool addVersion(long long seq, const std::string& msgId, const MessageRow& row, long long now);
  bool address(const std::string& channel, const std::string& msgId, long long seq);
  // `device`: the device id and the channel it acknowledged on ("id|channel"),
  // as MessageRow::origin. `name`: the user a row reached, for the
  // delivered-to list; "" for others.
  bool acknowledge(const std::string& device, const std::string& msgId, long long seq, const std::string& name);
  // Users whose devices acknowledged this version of the message.
  std::vector<std::string> deliveredNames(const std::string& msgId, long long seq);
  // The versions held for a device above `afterSeq`, in order (the replay reads them one by one).
  std::vector<long long> pendingSeqs(const std::string& device, const std::string& channel, long long afterSeq);
  std::optional<StoredMessage> messageAt(long long seq);
  // Drops the versions stored at or before `before` (server seconds) that no
  // device still waits for: every device of each channel holding it confirmed
  // it, or no channel holds it any more. Returns how many (writing side).
  long long prune(long long before);
  std::vector<StoredMessage> addressedTo(const std::string& channel);
  // Drops what a channel holds of one kind, matched on tid, _id or subject.
  int forget(const std::string& channel, const std::string& kind, const std::string& field, const std::string& value);
  // Drops the held copies of one sender's messages of a kind about a subject, from every channel.
  int forgetSentBy(const std::string& sender, const std::string& kind, const std::string& subject);
  int forgetChannel(const std::string& channel);

  bool addFriend(const std::string& owner, const std::string& friendName);
  bool deleteFriend(const std::string& owner, const std::string& friendName);
  std::vector<std::string> friendsOf(const std::string& owner);
  // Every (owner, friend) pair, for the hub's memory.
  std::vector<std::pair<std::string, std::string>> allFriends();

  // One grant per account and kind: false when it was claimed before.
  bool claimCredit(const std::string& account, const std::string& kind, const std::string& claim, long long now,
                   bool* duplicate);
  bool claimed(const std::string& account, const std::string& kind);
  bool addPush(const std::string& toUser, const std::string& token, const std::string& msg,
               const std::string& noteType, long long now);
  bool addMail(const std::string& to, const std::string& subject, const std::string& body, long long now);
  bool addClientError(const std::string& from, const std::string& tid, const std::string& text, long long now);
  bool addPurchase(const std::string& identifier, const std::string& account, const std::string& product,
                   long long amount, long long now, bool* duplicate);
  // The account and amount a purchase was granted to; false when unknown.
  bool purchaseOf(const std::string& identifier, std::string* account, long long* amount);

  bool saveGame(const std::string& gid, const std::string& tid, const std::string& winner);
  // The game ids of a tourney's game rows.
  std::vector<std::string> gamesOf(const std::string& tid);
  // Every version of the messages whose id begins with `prefix` (a table and
  // its actions), oldest first, with the time each was stored.
  std::vector<StoredMessage> messagesFrom(const std::string& prefix);
  // Tables won by each name in a tourney id set: name lower -> tables.
  std::map<std::string, long long> tablesWon(const std::vector<std::string>& tids);

  long long metaInt(const std::string& key, long long fallback);
  bool setMetaInt(const std::string& key, long long value);

  // Reads share one snapshot of what was committed until this ends it, so a
  // run of them costs one lock on the file; the next read sees the newest commit.
  void endReading();

  // Result of the last failed write, for the log.
  std::string lastError() const { return lastError_; }

  // The log (WAL) is kept short (writing side, between transactions). Pages are
  // copied back by a thread of its own; once the log is long, the writer has it
  // start over from its beginning, which a commit alone does only when the copy
  // has caught up in between. Both copy and restart keep every commit.
  // After each commit: wakes the copying thread when the log has grown.
  void keepLogShort();
  // Has the log start over once it is long (sooner when `quiet`). True when it did.
  bool restartLogIfLong(bool quiet);
  long long logFrames() const { return logFrames_.load(); }
  // Log frames (pages of 4 KB) after which the copying thread is woken, and
  // after which the writer has the log start over: sooner when the server is
  // quiet, at the latest at the last figure (64 MB), so the file stays bounded.
  struct LogLimits {
    long long copyFrames = 512;
    long long quietRestartFrames = 4096;
    long long restartFrames = 16384;
  };
  void setLogLimits(const LogLimits& limits) { limits_ = limits; }

 private:
  platform::sql::Statement& stmt(const char* sql);
  platform::sql::Statement& readStmt(const char* sql);
  bool done(platform::sql::Statement& s, int rc);
  static int onLogWritten(void* self, sqlite3* db, const char* name, int frames);
  void checkpointLoop(std::string path);
  // After a copy of the whole log: no copy until the log may have started over (checkpointMutex_ held).
  void holdCopiesForLogStart();

  platform::sql::Database db_;    // writing
  platform::sql::Database read_;  // reading, on the hub thread
  std::unordered_map<const char*, platform::sql::Statement> cache_, readCache_;
  std::string lastError_;
  std::atomic<long long> logFrames_{0};
  std::atomic<long long> logCommits_{0};  // commits that wrote to the log
  long long copyAfterCommits_ = 0;        // the copying thread waits for this many
  LogLimits limits_;
  long long copiedAt_ = 0;
  std::chrono::steady_clock::time_point nextRestart_{};  // log frames when the copying thread was last woken
  // The log is folded into the database file by a thread of its own, so the
  // commits never wait for a checkpoint's disk sync.
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool closing_ = false;
  bool copyWanted_ = false;
  bool restartWanted_ = false;  // the writer waits to restart the log
  bool copierParked_ = false;   // and the copying thread has stopped for it
  bool reading_ = false;  // a read transaction is open on read_
};

std::string joinJson(const std::vector<std::string>& list);
std::vector<std::string> splitJson(const std::string& text);

}  // namespace vantor::server
