#pragma once
// The game logic: sessions, channels, relaying, holding and replaying
// messages, tourneys, accounts, credits and statistics. It runs on one thread
// of its own; the network threads hand it events with opened/received/closed.
// Work is done in batches: what a batch writes is handed to a database
// writer thread, which commits it (with other batches waiting then) in one
// transaction, and what the batch wants to send goes out only after that
// commit, so a receipt never confirms a row that was not stored. The hub
// never waits on a write: it keeps in memory what it needs to decide (the
// accounts, tourneys, devices and the versions not yet committed), and a
// message that must read the store waits for a later round until what it
// depends on is committed (hub_limits.cpp).
#include <asio/thread_pool.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "id_filter.h"
#include "client_limits.h"
#include "link.h"
#include "passwords.h"
#include "platform/value.h"
#include "store.h"

namespace vantor::server {

// The buy-ins per table of the app's bankroll levels (its reference rows,
// resources/defaultIcon.sql) and the tourney lengths it offers: a tourney
// takes no others.
inline const std::set<long long> kTourneyBuyIns = {10, 20, 50, 100, 200, 250, 500, 1000, 2500, 5000, 10000, 25000};
inline const std::set<long long> kTourneyTables = {3, 5, 7};

struct HubOptions {
  int pbkdf2Iterations = 100000;
  // The outside networks' public keys (PEM) for their identity assertions;
  // empty: no log-in or link through that network is accepted.
  std::string gameNetworkKey, socialNetworkKey;
  long long startingCredits = 1000;
  // The store's public key (PEM) for its receipts; empty: nothing is granted.
  std::string storeKey;
  int workerThreads = 2;
  // Seconds a player to act may stay idle before the opponent wins by time-out.
  // Only tests shorten it (--test-turn-limit); no client can change it.
  long long turnTimeLimit = 259200;
  Limits limits;
};

class Hub {
 public:
  Hub(Store& store, HubOptions options);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  void start();
  // Handles what is queued, closes every session and ends the thread.
  void stop();

  // Called by the network threads.
  void opened(std::shared_ptr<Link> link);
  // `bytes`: the frame's size, given back to the link once the message is handled.
  void received(std::shared_ptr<Link> link, platform::Value message, std::size_t bytes = 0);
  void closed(std::shared_ptr<Link> link);

  // Runs a task on the hub thread (inside a batch).
  void post(std::function<void()> task);
  // Runs a task on the hub thread and waits for it; false when the hub has stopped.
  bool runSync(std::function<void()> task);

  // For the picture endpoint (hub thread only).
  struct UploadCheck {
    bool known = false;
    std::string lower;
    PasswordHash password;
    std::string gcId, fbId;
  };
  UploadCheck uploadCheck(const std::string& user);
  void setImageTime(const std::string& lower);
  // Password guesses (hub thread only): how long a check for this account from
  // this address and device must wait (0: it may run now, and counts as begun),
  // and its outcome.
  long long guessWait(const std::string& lower, const std::string& address, const std::string& uiid);
  void guessDone(const std::string& lower, const std::string& address, bool ok);
  // A check that was allowed and then never ran.
  void guessCancelled(const std::string& lower, const std::string& address);
  const HubOptions& options() const { return options_; }

  // Whole server seconds, never going backwards, also across restarts.
  long long now();

 private:
  using Write = std::function<void(Store&)>;
  struct Session {
    std::shared_ptr<Link> link;
    bool subscribed = false;
    bool verifying = false;
    std::string uiid;
    std::string channel;  // "u:<lower name>" or "d:<device id>"
    std::string name;     // what "from" says: the account name, or the device id
    std::string account;  // lower-case account name; empty for a device channel
    // Whose receipts these are: device id and channel, so what one account
    // acknowledged on a device never counts for another on the same device.
    std::string key;
    struct Sent {
      long long seq;
      bool row;
    };
    // Versions written, per _id, oldest first (nearly always just one).
    std::unordered_map<std::string, std::vector<Sent>> sent;
    bool listensPublic = false;
    // Arrived while the log-in was being checked, or behind a message that
    // waits for its turn to read the store; handled in order.
    struct Parked {
      platform::Value message;
      std::string body;  // prepared relay text
      std::size_t bytes = 0;
    };
    std::deque<Parked> waiting;
    bool enlisted = false;  // in readers_
    bool readRefused = false;  // the enlisted read is over the session's budget: refused in its turn
    std::uint64_t readyAt = 0;  // the batch holding what it wrote before its read
    std::uint64_t lastWrite = 0;  // the batch holding its latest write
    // A read that decides a write, waiting for the writes under its key: the
    // newest of them when it first had to wait.
    bool keyWaiting = false;
    std::uint64_t keyBatch = 0;
    long long readsStart = 0, readsUsed = 0;  // store reads in the current window (steady milliseconds)
    long long refuseAt = 0;  // past the budget: steady milliseconds of its next refusal
    // Password hashing: jobs of this session wait here, one runs at a time.
    std::deque<std::function<std::function<void(Session&)>()>> hashJobs;
    bool hashRunning = false;
    // Paced replay: the versions still to send, and how far the client read and confirmed.
    bool replaying = false, replaySyncing = false, replayAwaitWrite = false, replayStalled = false;
    std::vector<long long> replayList;
    std::size_t replayAt = 0;
    long long replayTotal = 0, replayCount = 0, replayUpTo = 0, replayUnacked = 0;
    std::chrono::steady_clock::time_point replayWrittenAt{};
  };
  struct Outgoing {
    std::shared_ptr<Link> link;
    std::string frame;  // whole frame, made here so the hub frees what it made; empty for none
    bool closeAfter = false;
    std::function<void()> afterWritten = {};  // run once the frames before it are written
  };
  // One message on its way to devices: its stored text and what it is.
  struct Delivery {
    std::string body;  // compact JSON without the server's additions
    std::string id, tid, kind;
    long long seq = 0;
    bool fresh = false;           // made just now: nobody has received it yet
    std::string escaped;          // body with the markers escaped, made on first use
  };

  void run();
  void runBatch(std::function<void()>* begin, std::function<void()>* end);
  // Queues a write for the batch being handled; the writer runs it in order.
  template <typename F>
  void write(F&& f) {
    writes_.emplace_back(std::forward<F>(f));
    ++writesMade_;
  }
  // After handling for session `id`: when that wrote, its reads wait for this batch's commit.
  void noteWrites(std::uint64_t id, std::uint64_t madeBefore);
  // Hands the writes and frames made so far (and tasks to free) to the writer.
  void submit(std::vector<std::function<void()>>&& tasks);
  // Before reading the store: hands over what was written so far and waits until it is committed.
  void caughtUp();
  // Drops the remembered versions of batches through the writer (the store has them now).
  void forgetWritten();
  void writerLoop();
  // The newest version of a message id: uncommitted ones from memory, others from the store.
  std::optional<StoredMessage> currentVersion(const std::string& id);
  // Numbers and queues a new version; returns its number.
  long long addVersion(const std::string& id, MessageRow row);
  static void flushOutbox(std::vector<Outgoing>& outbox);
  void handOff(std::vector<Outgoing>&& out, std::vector<std::function<void()>>&& tasks, std::vector<Write>&& writes);
  void afterLoop();

  Session* session(std::uint64_t id);
  void emit(Session& s, platform::Value message);
  void emitText(Session& s, const std::string& json);
  void reply(Session& s, const std::string& name, platform::Value fields);
  void dropSession(std::uint64_t id);

  void handle(Session& s, platform::Value& message);
  void handleRequest(Session& s, const std::string& name, platform::Value& message);
  void subscribe(Session& s, const platform::Value& message);
  void finishSubscribe(Session& s, const std::string& channel, const std::string& name, Account* account);
  void failSubscribe(Session& s, const std::string& result, const std::string& msg);
  void replay(Session& s);
  void replayMore(Session& s);
  // Handles what a session has parked, up to a message that needs the store
  // (unless `readTurn`), which enlists it for the next round.
  void drain(std::uint64_t id, bool readTurn);
  void handleParked(Session& s, Session::Parked& p);
  bool needsStore(const Session& s, const platform::Value& m) const;
  // False when the session has used up its store reads for the window (and counts this one otherwise).
  bool readAllowed(Session& s, const std::string& name);
  void serveReaders();
  // What a read that decides a write depends on: the key its writes are noted
  // under (the account's claims, a purchase, an open seat's channel).
  std::string readKey(const Session& s, const platform::Value& m) const;
  // The newest batch not yet through the writer that wrote under the key (0: none).
  std::uint64_t pendingBatch(const std::string& key) const;
  // Notes a write under a key for the batch being handled.
  void touch(const std::string& key);
  bool related(const std::string& lower, const std::string& otherLower) const;
  bool strangerAllowed(const std::string& targetKey, std::size_t bytes);
  void maybePrune();
  void relay(Session& s, platform::Value& message, const std::string& kind);
  static void cleanRelayed(platform::Value& message);
  void deliver(Session& to, Delivery& d, const platform::Value* syncing);
  void receipt(Session& s, const platform::Value& message);
  void notifyPush(const std::string& fromName, const platform::Value& notify,
                  const std::set<std::string>& allowedLower);
  void push(const std::string& toLower, const std::string& msg, const std::string& noteType);

  // Tourneys.
  Tourney* tourney(const std::string& tid);
  Tourney* createTourney(Session& s, const platform::Value& message, const std::string& tid);
  bool isPlayer(const Tourney& t, const std::string& lower) const;
  void applyRow(Tourney& t, const platform::Value& message, const std::string& kind);
  // False when an acceptance would take a stake beyond a player's balance.
  bool stakesCovered(const Tourney& t, const platform::Value& message);
  // Tourney ends (ends.cpp): whether a row's end pays the pot, and the
  // loser's confirmation of an end that the winner's device wrote.
  bool endBacked(const Tourney& t, const platform::Value& row, const std::string& winnerLower);
  bool timeOutConfirmed(const Tourney& t, const std::string& winnerLower);
  void confirmEnd(Session& s, const platform::Value& message);
  void charge(Tourney& t, const std::string& lower);
  void refund(Tourney& t, const std::string& lower);
  void settle(Tourney& t, const std::string& winnerLower);
  void closeOffer(Tourney& t);
  platform::Value offerEntry(const Tourney& t) const;
  void streamPublic(const platform::Value& entry);
  void changeRandom(Session& s, const platform::Value& message);

  // Accounts.
  Account* account(const std::string& lower);
  void saveAccount(const Account& a);
  void saveTourney(const Tourney& t);
  std::string channelFor(const std::string& name, const Tourney* t);
  platform::Value bonusCredits(const Account& a) const;
  void newUser(Session& s, const platform::Value& message);
  void login(Session& s, const platform::Value& message);
  void changePassword(Session& s, const platform::Value& message);
  bool linkIdFrom(const platform::Value& message, const char* idKey, const char* secretKey, std::string* id);
  Account* accountByNetworkId(const platform::Value& message);
  void creditEvent(Session& s, const platform::Value& message);
  void purchase(Session& s, const platform::Value& message);
  void playerStats(Session& s, const platform::Value& message);
  void matchupStats(Session& s, const platform::Value& message);
  platform::Value products() const;

  // Runs work on a worker thread, then `then` on the hub thread for the same
  // session if it still exists.
  // False when the session has too many checks waiting already.
  bool offload(Session& s, std::function<std::function<void(Session&)>()> work);
  void pumpHashes();

  Store& store_;
  HubOptions options_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> queue_;
  bool stopping_ = false;
  bool running_ = false;
  std::unique_ptr<asio::thread_pool> workers_;
  struct Committed {
    std::vector<Outgoing> out;
    std::vector<std::function<void()>> tasks;
    std::vector<Write> writes;  // run already: only to be freed
  };
  struct WriteBatch {
    std::uint64_t number = 0;
    std::vector<Write> writes;
    std::vector<Outgoing> out;
    std::vector<std::function<void()>> tasks;
  };
  std::thread writer_;
  std::mutex writeMutex_;
  std::condition_variable writeWake_, writtenWake_;
  std::vector<WriteBatch> writeQueue_;
  bool writerStop_ = false;
  std::atomic<std::uint64_t> written_{0};  // batches through the writer (committed or not)
  std::thread after_;
  std::mutex afterMutex_;
  std::condition_variable afterWake_;
  std::vector<Committed> afterQueue_;
  bool afterStop_ = false;

  // Hub-thread state.
  std::unordered_map<std::uint64_t, Session> sessions_;
  std::unordered_map<std::string, std::vector<std::uint64_t>> channels_;
  std::unordered_map<std::string, std::uint64_t> deviceSessions_;  // uiid -> session
  std::unordered_map<std::string, Account> accounts_;
  std::unordered_map<std::string, std::string> gcIndex_, fbIndex_;  // network id -> lower name
  std::unordered_map<std::string, Tourney> tourneys_;
  std::unordered_map<std::string, DeviceRecord> devices_;           // uiid -> its record
  std::map<std::string, std::set<std::string>> channelDevices_;      // channel -> uiids
  std::vector<Write> writes_;    // of the batch being handled
  std::uint64_t submitted_ = 0;  // batches handed to the writer
  std::uint64_t writesMade_ = 0;  // writes queued so far
  // Versions of batches not yet through the writer, which the store cannot tell yet.
  struct Version {
    StoredMessage message;
    std::uint64_t batch = 0;
  };
  std::unordered_map<std::string, Version> versions_;
  std::deque<std::pair<std::uint64_t, std::string>> versionOrder_;  // batch, id; oldest first
  // Writes that reads deciding a write depend on, by key, of batches not yet through the writer.
  std::unordered_map<std::string, std::uint64_t> touched_;
  std::deque<std::pair<std::uint64_t, std::string>> touchOrder_;  // batch, key; oldest first
  long long lastSeq_ = 0;
  IdFilter ids_;  // every id with a version, stored or on its way
  void fillIds();
  std::size_t outboxCapacity_ = 64, writesCapacity_ = 64;
  std::unordered_map<std::string, std::string> verified_;  // lower name -> quick check of its digest
  std::vector<Outgoing> outbox_;
  // The relayed text of the message being handled, made on its network thread; null for none.
  const std::string* preparedBody_ = nullptr;
  long long lastTime_ = 0;
  long long storedTime_ = 0;

  // Fair turns: sessions whose next message reads the store get one such read per round.
  std::vector<std::uint64_t> readers_;
  std::chrono::steady_clock::time_point lastRound_{};
  bool strictWaiting_ = false;               // a reader waits for the next timed round
  long long refusalDue_ = 0;                 // steady milliseconds of the next refusal due (0: none waits)
  std::atomic<bool> readersWaiting_{false};  // the writer wakes the hub after its next commit
  std::deque<std::uint64_t> hashTurns_;  // sessions with a password check waiting, in turn
  int hashBusy_ = 0;
  bool replayDelivery_ = false;  // deliver() called by the replay itself
  // Password guesses, reset mails and error reports, counted per key.
  struct Guesses {
    long long failures = 0, pending = 0;
    long long next = 0, touched = 0;  // steady milliseconds
  };
  std::unordered_map<std::string, Guesses> guessAccounts_, guessAddresses_;
  struct Window {
    long long start = 0, used = 0;  // steady milliseconds, amount in this window
  };
  // Counts `amount` against `cap` for `key` in windows of `ms`; false when over.
  static bool withinWindow(std::unordered_map<std::string, Window>& map, const std::string& key, long long amount,
                           long long cap, long long ms);
  std::unordered_map<std::string, Window> resetAccounts_, resetAddresses_, errorReports_, strangerBytes_;
  // Who shares a tourney with whom, and whom each user befriended (lower-case names).
  std::unordered_map<std::string, std::set<std::string>> partners_, friends_;
  void addPartners(const Tourney& t);
  // Settled tourneys of each pair of players, in the order they were settled (match statistics).
  std::unordered_map<std::string, std::vector<std::string>> settledPairs_;
  static std::string pairKey(const std::string& a, const std::string& b);
  void addSettled(const Tourney& t);
  long long nextPruneMs_ = 0;
  std::uint64_t pruneBatch_ = 0;  // the batch holding the last prune; the id filter is rebuilt once it is through
};

}  // namespace vantor::server
