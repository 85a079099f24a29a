#include "store.h"

#include <chrono>

#include "log.h"

namespace vantor::server {

Store::~Store() { close(); }

using platform::Value;
using platform::sql::Statement;
// Text the statement steps on right away, bound without a copy.
using Borrowed = Statement::Borrowed;
using Blob = Statement::Blob;

std::string joinJson(const std::vector<std::string>& list) { return Value(list).dump(); }

std::vector<std::string> splitJson(const std::string& text) {
  std::vector<std::string> out;
  Value v = platform::parseJson(text);
  if (!v.is_array()) return out;
  for (const auto& e : v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

namespace {
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts(
  lower TEXT PRIMARY KEY, name TEXT NOT NULL, salt BLOB, hash BLOB, iterations INTEGER,
  email TEXT, gc_id TEXT, gc_alias TEXT, fb_id TEXT, fb_name TEXT,
  credits INTEGER, cost INTEGER, profit INTEGER, won INTEGER, lost INTEGER, pro INTEGER, beta INTEGER,
  last_bonus_day INTEGER, referred_by TEXT, referrals_used INTEGER, image_time INTEGER, created INTEGER);
CREATE TABLE IF NOT EXISTS devices(
  uiid TEXT PRIMARY KEY, channel TEXT, last_seen INTEGER, push_device TEXT, push_player TEXT,
  device_type TEXT, info TEXT, badge TEXT);
CREATE INDEX IF NOT EXISTS devices_channel ON devices(channel);
CREATE TABLE IF NOT EXISTS messages(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, msg_id TEXT NOT NULL, kind TEXT, tid TEXT, sender TEXT,
  subject TEXT, body TEXT NOT NULL, time INTEGER, origin TEXT);
CREATE INDEX IF NOT EXISTS messages_id ON messages(msg_id);
CREATE TABLE IF NOT EXISTS inbox(channel TEXT, msg_id TEXT, seq INTEGER, PRIMARY KEY(channel, msg_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS acks(msg_id TEXT, uiid TEXT, seq INTEGER, name TEXT, PRIMARY KEY(msg_id, uiid)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tourneys(
  tid TEXT PRIMARY KEY, creator TEXT, players TEXT, names TEXT, random INTEGER, open INTEGER, matched TEXT,
  bet INTEGER, gcount INTEGER, gametype INTEGER, structure INTEGER, accepted INTEGER, closed INTEGER,
  settled INTEGER, charged TEXT, deleted TEXT, created INTEGER, winner TEXT);
CREATE TABLE IF NOT EXISTS games(gid TEXT PRIMARY KEY, tid TEXT, winner TEXT);
CREATE INDEX IF NOT EXISTS games_tid ON games(tid);
CREATE TABLE IF NOT EXISTS friends(owner TEXT, friend TEXT, PRIMARY KEY(owner, friend)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS credit_claims(account TEXT, kind TEXT, claim TEXT, time INTEGER, PRIMARY KEY(account, kind));
CREATE TABLE IF NOT EXISTS pushes(seq INTEGER PRIMARY KEY AUTOINCREMENT, to_user TEXT, token TEXT, msg TEXT,
  note_type TEXT, time INTEGER);
CREATE TABLE IF NOT EXISTS mails(seq INTEGER PRIMARY KEY AUTOINCREMENT, to_address TEXT, subject TEXT, body TEXT, time INTEGER);
CREATE TABLE IF NOT EXISTS client_errors(seq INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT, tid TEXT, txt TEXT, time INTEGER);
CREATE TABLE IF NOT EXISTS purchases(identifier TEXT PRIMARY KEY, account TEXT, product TEXT, amount INTEGER, time INTEGER);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER);
)SQL";
}  // namespace

namespace {
// Tuning both connections share.
void tune(platform::sql::Database& db) {
  sqlite3_busy_timeout(db.handle(), 5000);
  // Room for the many small allocations of a busy connection.
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_LOOKASIDE, nullptr, 512, 2048);
  // A modest page cache: the file is mapped (the writer) or read afresh after
  // every commit anyway (the reader), and each commit walks the whole cache
  // (128 MB of it cost the writer a fifth of its time).
  db.exec("PRAGMA cache_size=-16384");
  db.exec("PRAGMA mmap_size=1073741824");
  db.exec("PRAGMA temp_store=MEMORY");
}

}  // namespace

bool Store::open(const std::string& path, std::string* error) {
  int rc = db_.open(path);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + path + ": " + db_.errorMessage();
    return false;
  }
  tune(db_);
  // WAL with NORMAL sync: a commit survives a killed process; batches keep it fast.
  db_.exec("PRAGMA journal_mode=WAL");
  db_.exec("PRAGMA synchronous=NORMAL");
  db_.exec("PRAGMA foreign_keys=OFF");
  db_.exec("PRAGMA wal_autocheckpoint=0");
  rc = db_.exec(kSchema);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot make the schema: " + db_.errorMessage();
    return false;
  }
  // Receipts and the sending device were once kept by device id alone; they
  // are kept by device id and channel now (the one the device had then).
  rc = db_.exec(
      "BEGIN; INSERT OR IGNORE INTO meta(key, value) VALUES('device_keys', 0);"
      "UPDATE acks SET uiid = uiid || '|' || COALESCE((SELECT channel FROM devices d WHERE d.uiid = acks.uiid), '') "
      "WHERE (SELECT value FROM meta WHERE key='device_keys') = 0;"
      "UPDATE messages SET origin = origin || '|' || COALESCE((SELECT channel FROM devices d WHERE d.uiid = "
      "messages.origin), '') WHERE origin <> '' AND (SELECT value FROM meta WHERE key='device_keys') = 0;"
      "UPDATE meta SET value = 1 WHERE key='device_keys'; COMMIT;");
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot bring the receipts up to date: " + db_.errorMessage();
    return false;
  }
  rc = read_.open(path, SQLITE_OPEN_READWRITE);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + path + " for reading: " + read_.errorMessage();
    db_.close();
    return false;
  }
  tune(read_);
  // No mapping here: every commit by the writer makes a reading connection
  // drop its mapping, and unmapping costs every thread of the process.
  read_.exec("PRAGMA mmap_size=0");
  sqlite3_wal_hook(db_.handle(), &Store::onLogWritten, this);
  closing_ = false;
  copyWanted_ = false;
  copiedAt_ = 0;
  logCommits_ = 0;
  copyAfterCommits_ = 0;
  checkpointer_ = std::thread([this, path] { checkpointLoop(path); });
  return true;
}

int Store::onLogWritten(void* self, sqlite3*, const char*, int frames) {
  auto* store = static_cast<Store*>(self);
  store->logFrames_ = frames;
  ++store->logCommits_;
  return SQLITE_OK;
}

void Store::holdCopiesForLogStart() {
  // The commit that may start the log over can be one under way now (its
  // count may come just after this) or the next one: past both, it is done.
  copyAfterCommits_ = logCommits_.load() + 2;
}

void Store::keepLogShort() {
  long long frames = logFrames_.load();
  if (frames < copiedAt_) copiedAt_ = 0;  // the log started over
  if (frames - copiedAt_ >= limits_.copyFrames) {
    copiedAt_ = frames;
    {
      std::lock_guard<std::mutex> lock(checkpointMutex_);
      copyWanted_ = true;
    }
    checkpointWake_.notify_one();
  }
}

bool Store::restartLogIfLong(bool quiet) {
  long long frames = logFrames_.load();
  auto now = std::chrono::steady_clock::now();
  {
    // Once wanted, the copying thread finishes the pass it is in and waits:
    // what is left to copy here is what was committed since, and no other
    // checkpoint is in the way.
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    if (!restartWanted_) {
      if (frames < (quiet ? limits_.quietRestartFrames : limits_.restartFrames) || now < nextRestart_) return false;
      restartWanted_ = true;
      checkpointWake_.notify_one();
    }
    if (!copierParked_) return false;
  }
  // Copies the rest (with the disk syncs a checkpoint always makes), then lets
  // the next commit write the log from its start. It waits for nobody: when a
  // reader is in the way, it is tried again a little later.
  sqlite3_busy_timeout(db_.handle(), 0);
  int rc = sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  sqlite3_busy_timeout(db_.handle(), 5000);
  {
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    // Also when it failed: it may have copied the whole log all the same.
    holdCopiesForLogStart();
    restartWanted_ = false;
  }
  checkpointWake_.notify_one();
  if (rc != SQLITE_OK) {
    nextRestart_ = now + std::chrono::milliseconds(100);
    return false;
  }
  logFrames_ = 0;
  copiedAt_ = 0;
  return true;
}

void Store::checkpointLoop(std::string path) {
  nameThread("store-copy");
  platform::sql::Database db;
  if (db.open(path, SQLITE_OPEN_READWRITE) != SQLITE_OK) {
    logLine("store: checkpoints run with commits instead: " + db.errorMessage());
    db_.exec("PRAGMA wal_autocheckpoint=1000");
    return;
  }
  sqlite3_busy_timeout(db.handle(), 1000);
  // Once the whole log is copied, the writer's next commit starts it over
  // from its beginning. A copy that begins on this connection while that
  // commit does so can miss the restart (the SQLite in use has that race):
  // it then records stale frames as copied, and a later restart drops pages
  // that were never copied, a run of them lost from the file. So after each
  // copy of the whole log, and after each restart by the writer, no copy
  // begins here until the writer has committed twice more.
  // A connection finds the log on its first read; before that a checkpoint does nothing.
  db.exec("SELECT count(*) FROM sqlite_master");
  // A checkpoint syncs the database file only when it copied the whole log,
  // which under steady writing never happens: unsynced pages then pile up,
  // and the writer's restart of the log has to sync all of them at once. The
  // pages are synced here after each pass instead (through SQLite's own file:
  // a second descriptor of it, once closed, would drop the process's locks).
  sqlite3_file* file = nullptr;
  sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file);
  std::unique_lock<std::mutex> lock(checkpointMutex_);
  while (!closing_) {
    checkpointWake_.wait_for(lock, std::chrono::seconds(1),
                             [this] { return closing_ || copyWanted_ || restartWanted_; });
    if (restartWanted_) {
      // The writer restarts the log: no copying meanwhile.
      copierParked_ = true;
      checkpointWake_.wait(lock, [this] { return closing_ || !restartWanted_; });
      copierParked_ = false;
      continue;
    }
    copyWanted_ = false;
    if (logCommits_.load() < copyAfterCommits_) continue;  // the log may be starting over
    lock.unlock();
    int logged = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (file && file->pMethods) file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    lock.lock();
    if (rc != SQLITE_OK || copied >= logged) holdCopiesForLogStart();
  }
}

void Store::close() {
  {
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    closing_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  endReading();
  cache_.clear();
  readCache_.clear();
  read_.close();
  if (db_.isOpen()) sqlite3_wal_checkpoint_v2(db_.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  db_.close();
}

Statement& Store::stmt(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    it = cache_.emplace(sql, db_.prepare(sql)).first;
    if (!it->second.ok()) logLine("store error: cannot prepare a statement: " + db_.errorMessage());
  }
  Statement& s = it->second;
  s.reset();
  if (s.ok()) sqlite3_clear_bindings(s.handle());
  return s;
}

Statement& Store::readStmt(const char* sql) {
  if (!reading_) reading_ = read_.exec("BEGIN") == SQLITE_OK;
  auto it = readCache_.find(sql);
  if (it == readCache_.end()) {
    it = readCache_.emplace(sql, read_.prepare(sql)).first;
    if (!it->second.ok()) logLine("store error: cannot prepare a query: " + read_.errorMessage());
  }
  Statement& s = it->second;
  s.reset();
  if (s.ok()) sqlite3_clear_bindings(s.handle());
  return s;
}

bool Store::done(Statement& s, int rc) {
  bool ok = platform::sql::isSuccess(rc);
  if (!ok) {
    lastError_ = db_.errorMessage();
    logLine("store error " + std::to_string(rc) + ": " + lastError_);
  }
  s.reset();
  return ok;
}

void Store::endReading() {
  if (!reading_) return;
  reading_ = false;
  read_.exec("COMMIT");
}

bool Store::begin() {
  Statement& s = stmt("BEGIN");
  return done(s, s.step());
}

bool Store::commit() {
  Statement& s = stmt("COMMIT");
  if (done(s, s.step())) return true;
  rollback();
  return false;
}

void Store::rollback() {
  if (!db_.inTransaction()) return;
  Statement& s = stmt("ROLLBACK");
  done(s, s.step());
}

std::vector<Account> Store::loadAccounts() {
  std::vector<Account> out;
  Statement s = read_.prepare(
      "SELECT lower, name, salt, hash, iterations, email, gc_id, gc_alias, fb_id, fb_name, credits, cost, profit, "
      "won, lost, pro, beta, last_bonus_day, referred_by, referrals_used, image_time, created FROM accounts");
  while (s.step() == SQLITE_ROW) {
    Account a;
    a.lower = s.getText(0);
    a.name = s.getText(1);
    a.salt = s.getText(2);
    a.hash = s.getText(3);
    a.iterations = static_cast<int>(s.getInt(4));
    a.email = s.getText(5);
    a.gcId = s.getText(6);
    a.gcAlias = s.getText(7);
    a.fbId = s.getText(8);
    a.fbName = s.getText(9);
    a.credits = s.getInt(10);
    a.cost = s.getInt(11);
    a.profit = s.getInt(12);
    a.won = s.getInt(13);
    a.lost = s.getInt(14);
    a.pro = s.getInt(15);
    a.beta = s.getInt(16) != 0;
    a.lastBonusDay = s.getInt(17);
    a.referredBy = s.getText(18);
    a.referralsUsed = s.getInt(19);
    a.imageTime = s.getInt(20);
    a.created = s.getInt(21);
    out.push_back(std::move(a));
  }
  return out;
}

bool Store::saveAccount(const Account& a) {
  Statement& s = stmt(
      "INSERT OR REPLACE INTO accounts(lower, name, salt, hash, iterations, email, gc_id, gc_alias, fb_id, fb_name, "
      "credits, cost, profit, won, lost, pro, beta, last_bonus_day, referred_by, referrals_used, image_time, created) "
      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.bindEach(a.lower, a.name, Blob{a.salt}, Blob{a.hash}, a.iterations, a.email, a.gcId, a.gcAlias, a.fbId, a.fbName,
             a.credits, a.cost, a.profit, a.won, a.lost, a.pro, a.beta ? 1 : 0, a.lastBonusDay, a.referredBy,
             a.referralsUsed, a.imageTime, a.created);
  return done(s, s.step());
}

std::vector<Tourney> Store::loadTourneys() {
  std::vector<Tourney> out;
  Statement s = read_.prepare(
      "SELECT tid, creator, players, names, random, open, matched, bet, gcount, gametype, structure, accepted, "
      "closed, settled, charged, deleted, created, winner FROM tourneys");
  while (s.step() == SQLITE_ROW) {
    Tourney t;
    t.tid = s.getText(0);
    t.creator = s.getText(1);
    t.players = splitJson(s.getText(2));
    t.names = splitJson(s.getText(3));
    t.random = s.getInt(4) != 0;
    t.open = s.getInt(5) != 0;
    t.matched = s.getText(6);
    t.bet = s.getInt(7);
    t.gcount = s.getInt(8);
    t.gametype = s.getInt(9);
    t.structure = s.getInt(10);
    t.accepted = s.getInt(11) != 0;
    t.closed = s.getInt(12) != 0;
    t.settled = s.getInt(13) != 0;
    t.charged = splitJson(s.getText(14));
    t.deleted = splitJson(s.getText(15));
    t.created = s.getInt(16);
    t.winner = s.getText(17);
    out.push_back(std::move(t));
  }
  return out;
}

bool Store::saveTourney(const Tourney& t) {
  Statement& s = stmt(
      "INSERT OR REPLACE INTO tourneys(tid, creator, players, names, random, open, matched, bet, gcount, gametype, "
      "structure, accepted, closed, settled, charged, deleted, created, winner) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.bindEach(t.tid, t.creator, joinJson(t.players), joinJson(t.names), t.random ? 1 : 0, t.open ? 1 : 0, t.matched,
             t.bet, t.gcount, t.gametype, t.structure, t.accepted ? 1 : 0, t.closed ? 1 : 0, t.settled ? 1 : 0,
             joinJson(t.charged), joinJson(t.deleted), t.created, t.winner);
  return done(s, s.step());
}

std::vector<DeviceRecord> Store::loadDevices() {
  std::vector<DeviceRecord> out;
  Statement s = read_.prepare("SELECT uiid, channel, push_device, push_player FROM devices");
  while (s.step() == SQLITE_ROW) out.push_back(DeviceRecord{s.getText(0), s.getText(1), s.getText(2), s.getText(3)});
  return out;
}

bool Store::saveDevice(const std::string& uiid, const std::string& channel, long long now) {
  Statement& s = stmt(
      "INSERT INTO devices(uiid, channel, last_seen) VALUES(?,?,?) "
      "ON CONFLICT(uiid) DO UPDATE SET channel=excluded.channel, last_seen=excluded.last_seen");
  s.bindEach(uiid, channel, now);
  return done(s, s.step());
}

bool Store::setDeviceField(const std::string& uiid, const char* column, const std::string& value) {
  // The column comes from the hub's own code, never from a message.
  const char* sql = nullptr;
  if (std::string_view(column) == "info") sql = "UPDATE devices SET info=? WHERE uiid=?";
  else if (std::string_view(column) == "badge") sql = "UPDATE devices SET badge=? WHERE uiid=?";
  if (!sql) return false;
  Statement& s = stmt(sql);
  s.bindEach(value, uiid);
  return done(s, s.step());
}

bool Store::setDevicePush(const std::string& uiid, const std::string& deviceId, const std::string& playerId,
                          const std::string& deviceType) {
  Statement& s = stmt("UPDATE devices SET push_device=?, push_player=?, device_type=? WHERE uiid=?");
  s.bindEach(deviceId, playerId, deviceType, uiid);
  return done(s, s.step());
}

std::optional<StoredMessage> Store::currentVersion(const std::string& msgId) {
  Statement& s = readStmt("SELECT seq, kind, tid, body FROM messages WHERE msg_id=? ORDER BY seq DESC LIMIT 1");
  s.bindEach(Borrowed{msgId});
  std::optional<StoredMessage> out;
  if (s.step() == SQLITE_ROW) out = StoredMessage{s.getInt(0), msgId, s.getText(1), s.getText(2), s.getText(3)};
  s.reset();
  return out;
}

long long Store::messageCount() {
  Statement& s = readStmt("SELECT count(*) FROM messages");
  long long v = s.step() == SQLITE_ROW ? s.getInt(0) : 0;
  s.reset();
  return v;
}

void Store::eachMessageId(const std::function<void(std::string_view)>& f) {
  Statement& s = readStmt("SELECT msg_id FROM messages");
  while (s.step() == SQLITE_ROW) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0));
    f(std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s.handle(), 0))));
  }
  s.reset();
}

long long Store::lastSeq() {
  // The counter of the AUTOINCREMENT key outlives deleted rows; the rows count too.
  Statement& s = readStmt(
      "SELECT max(COALESCE((SELECT seq FROM sqlite_sequence WHERE name='messages'), 0), "
      "COALESCE((SELECT max(seq) FROM messages), 0))");
  long long v = 0;
  if (s.step() == SQLITE_ROW) v = s.getInt(0);
  s.reset();
  return v;
}

bool Store::addVersion(long long seq, const std::string& msgId, const MessageRow& row, long long now) {
  Statement& s = stmt(
      "INSERT INTO messages(seq, msg_id, kind, tid, sender, subject, body, time, origin) VALUES(?,?,?,?,?,?,?,?,?)");
  s.bindEach(seq, Borrowed{msgId}, Borrowed{row.kind}, Borrowed{row.tid}, Borrowed{row.sender}, Borrowed{row.subject},
             Borrowed{row.body}, now, Borrowed{row.origin});
  return done(s, s.step());
}

bool Store::address(const std::string& channel, const std::string& msgId, long long seq) {
  Statement& s = stmt(
      "INSERT INTO inbox(channel, msg_id, seq) VALUES(?,?,?) "
      "ON CONFLICT(channel, msg_id) DO UPDATE SET seq=max(seq, excluded.seq)");
  s.bindEach(Borrowed{channel}, Borrowed{msgId}, seq);
  return done(s, s.step());
}

bool Store::acknowledge(const std::string& device, const std::string& msgId, long long seq, const std::string& name) {
  Statement& s = stmt(
      "INSERT INTO acks(msg_id, uiid, seq, name) VALUES(?,?,?,?) "
      "ON CONFLICT(msg_id, uiid) DO UPDATE SET seq=max(seq, excluded.seq), "
      "name=CASE WHEN excluded.name<>'' THEN excluded.name ELSE name END");
  s.bindEach(Borrowed{msgId}, Borrowed{device}, seq, Borrowed{name});
  return done(s, s.step());
}

std::vector<std::string> Store::deliveredNames(const std::string& msgId, long long seq) {
  std::vector<std::string> out;
  Statement& s = readStmt("SELECT DISTINCT name FROM acks WHERE msg_id=? AND seq>=? AND name<>''");
  s.bindEach(Borrowed{msgId}, seq);
  while (s.step() == SQLITE_ROW) out.push_back(s.getText(0));
  s.reset();
  return out;
}

std::vector<StoredMessage> Store::addressedTo(const std::string& channel) {
  std::vector<StoredMessage> out;
  Statement& s = readStmt(
      "SELECT i.seq, i.msg_id, m.kind, m.tid, m.body FROM inbox i JOIN messages m ON m.seq=i.seq "
      "WHERE i.channel=? ORDER BY i.seq");
  s.bindEach(channel);
  while (s.step() == SQLITE_ROW)
    out.push_back(StoredMessage{s.getInt(0), s.getText(1), s.getText(2), s.getText(3), s.getText(4)});
  s.reset();
  return out;
}

int Store::forget(const std::string& channel, const std::string& kind, const std::string& field,
                  const std::string& value) {
  const char* sql = nullptr;
  if (field == "tid")
    sql = "DELETE FROM inbox WHERE channel=?1 AND seq IN (SELECT seq FROM messages WHERE kind=?2 AND tid=?3)";
  else if (field == "_id")
    sql = "DELETE FROM inbox WHERE channel=?1 AND msg_id=?3 AND seq IN (SELECT seq FROM messages WHERE kind=?2)";
  else if (field == "name")
    sql = "DELETE FROM inbox WHERE channel=?1 AND seq IN (SELECT seq FROM messages WHERE kind=?2 AND subject=?3)";
  if (!sql) return 0;
  Statement& s = stmt(sql);
  s.bindEach(channel, kind, value);
  if (!done(s, s.step())) return 0;
  return db_.changes();
}

int Store::forgetSentBy(const std::string& sender, const std::string& kind, const std::string& subject) {
  Statement& s = stmt(
      "DELETE FROM inbox WHERE seq IN (SELECT seq FROM messages WHERE sender=? AND kind=? AND subject=?)");
  s.bindEach(sender, kind, subject);
  if (!done(s, s.step())) return 0;
  return db_.changes();
}

int Store::forgetChannel(const std::string& channel) {
  Statement& s = stmt("DELETE FROM inbox WHERE channel=?");
  s.bindEach(channel);
  if (!done(s, s.step())) return 0;
  return db_.changes();
}

bool Store::addFriend(const std::string& owner, const std::string& friendName) {
  Statement& s = stmt("INSERT OR IGNORE INTO friends(owner, friend) VALUES(?,?)");
  s.bindEach(owner, friendName);
  return done(s, s.step());
}

bool Store::deleteFriend(const std::string& owner, const std::string& friendName) {
  Statement& s = stmt("DELETE FROM friends WHERE owner=? AND lower(friend)=lower(?)");
  s.bindEach(owner, friendName);
  return done(s, s.step());
}

std::vector<std::string> Store::friendsOf(const std::string& owner) {
  std::vector<std::string> out;
  Statement& s = readStmt("SELECT friend FROM friends WHERE owner=? ORDER BY friend");
  s.bindEach(owner);
  while (s.step() == SQLITE_ROW) out.push_back(s.getText(0));
  s.reset();
  return out;
}

bool Store::claimCredit(const std::string& account, const std::string& kind, const std::string& claim, long long now,
                        bool* duplicate) {
  Statement& s = stmt("INSERT INTO credit_claims(account, kind, claim, time) VALUES(?,?,?,?)");
  s.bindEach(account, kind, claim, now);
  int rc = s.step();
  *duplicate = rc != SQLITE_DONE && platform::sql::isDuplicateKey(db_.extendedErrorCode());
  if (*duplicate) {
    s.reset();
    return false;
  }
  return done(s, rc);
}

bool Store::claimed(const std::string& account, const std::string& kind) {
  Statement& s = readStmt("SELECT 1 FROM credit_claims WHERE account=? AND kind=?");
  s.bindEach(account, kind);
  bool found = s.step() == SQLITE_ROW;
  s.reset();
  return found;
}

bool Store::purchaseOf(const std::string& identifier, std::string* account, long long* amount) {
  Statement& s = readStmt("SELECT account, amount FROM purchases WHERE identifier=?");
  s.bindEach(identifier);
  bool found = s.step() == SQLITE_ROW;
  if (found) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0));
    *account = text ? text : "";
    *amount = s.getInt(1);
  }
  s.reset();
  return found;
}

bool Store::addPush(const std::string& toUser, const std::string& token, const std::string& msg,
                    const std::string& noteType, long long now) {
  Statement& s = stmt("INSERT INTO pushes(to_user, token, msg, note_type, time) VALUES(?,?,?,?,?)");
  s.bindEach(toUser, token, msg, noteType, now);
  return done(s, s.step());
}

bool Store::addMail(const std::string& to, const std::string& subject, const std::string& body, long long now) {
  Statement& s = stmt("INSERT INTO mails(to_address, subject, body, time) VALUES(?,?,?,?)");
  s.bindEach(to, subject, body, now);
  return done(s, s.step());
}

bool Store::addClientError(const std::string& from, const std::string& tid, const std::string& text, long long now) {
  Statement& s = stmt("INSERT INTO client_errors(sender, tid, txt, time) VALUES(?,?,?,?)");
  s.bindEach(from, tid, text, now);
  return done(s, s.step());
}

bool Store::addPurchase(const std::string& identifier, const std::string& account, const std::string& product,
                        long long amount, long long now, bool* duplicate) {
  Statement& s = stmt("INSERT INTO purchases(identifier, account, product, amount, time) VALUES(?,?,?,?,?)");
  s.bindEach(identifier, account, product, amount, now);
  int rc = s.step();
  *duplicate = rc != SQLITE_DONE && platform::sql::isDuplicateKey(db_.extendedErrorCode());
  if (*duplicate) {
    s.reset();
    return false;
  }
  return done(s, rc);
}

bool Store::saveGame(const std::string& gid, const std::string& tid, const std::string& winner) {
  Statement& s = stmt(
      "INSERT INTO games(gid, tid, winner) VALUES(?,?,?) ON CONFLICT(gid) DO UPDATE SET "
      "winner=CASE WHEN excluded.winner<>'' THEN excluded.winner ELSE winner END");
  s.bindEach(gid, tid, winner);
  return done(s, s.step());
}

std::vector<std::string> Store::gamesOf(const std::string& tid) {
  Statement& s = readStmt("SELECT gid FROM games WHERE tid=? ORDER BY gid");
  s.bindEach(tid);
  std::vector<std::string> out;
  while (s.step() == SQLITE_ROW) out.push_back(s.getText(0));
  s.reset();
  return out;
}

std::vector<StoredMessage> Store::messagesFrom(const std::string& prefix) {
  // A range of the id index: ids that begin with the prefix sort right after it.
  Statement& s = readStmt(
      "SELECT seq, msg_id, kind, tid, body, time FROM messages WHERE msg_id>=?1 AND msg_id<?2 ORDER BY seq");
  const std::string upper = prefix + "\xff";  // bound without a copy: it outlives the reads
  s.bindEach(Borrowed{prefix}, Borrowed{upper});
  std::vector<StoredMessage> out;
  while (s.step() == SQLITE_ROW)
    out.push_back(StoredMessage{s.getInt(0), s.getText(1), s.getText(2), s.getText(3), s.getText(4), s.getInt(5)});
  s.reset();
  return out;
}

std::map<std::string, long long> Store::tablesWon(const std::vector<std::string>& tids) {
  std::map<std::string, long long> out;
  Statement& s = readStmt("SELECT lower(winner) FROM games WHERE tid=? AND winner<>''");
  for (const auto& tid : tids) {
    s.reset();
    sqlite3_clear_bindings(s.handle());
    s.bindEach(tid);
    while (s.step() == SQLITE_ROW) out[s.getText(0)]++;
  }
  s.reset();
  return out;
}

long long Store::metaInt(const std::string& key, long long fallback) {
  Statement& s = readStmt("SELECT value FROM meta WHERE key=?");
  s.bindEach(key);
  long long v = fallback;
  if (s.step() == SQLITE_ROW) v = s.getInt(0);
  s.reset();
  return v;
}

bool Store::setMetaInt(const std::string& key, long long value) {
  Statement& s = stmt("INSERT OR REPLACE INTO meta(key, value) VALUES(?,?)");
  s.bindEach(key, value);
  return done(s, s.step());
}

std::vector<long long> Store::pendingSeqs(const std::string& uiid, const std::string& channel, long long afterSeq) {
  std::vector<long long> out;
  Statement& s = readStmt(
      "SELECT i.seq FROM inbox i JOIN messages m ON m.seq=i.seq "
      "LEFT JOIN acks a ON a.msg_id=i.msg_id AND a.uiid=?1 "
      "WHERE i.channel=?2 AND i.seq>?3 AND (a.seq IS NULL OR a.seq < i.seq) AND COALESCE(m.origin,'')<>?1 "
      "ORDER BY i.seq");
  s.bindEach(Borrowed{uiid}, Borrowed{channel}, afterSeq);
  while (s.step() == SQLITE_ROW) out.push_back(s.getInt(0));
  s.reset();
  return out;
}

std::optional<StoredMessage> Store::messageAt(long long seq) {
  Statement& s = readStmt("SELECT msg_id, kind, tid, body FROM messages WHERE seq=?");
  s.bindEach(seq);
  std::optional<StoredMessage> out;
  if (s.step() == SQLITE_ROW) out = StoredMessage{seq, s.getText(0), s.getText(1), s.getText(2), s.getText(3)};
  s.reset();
  return out;
}

std::vector<std::pair<std::string, std::string>> Store::allFriends() {
  std::vector<std::pair<std::string, std::string>> out;
  Statement& s = readStmt("SELECT owner, friend FROM friends");
  while (s.step() == SQLITE_ROW) out.emplace_back(s.getText(0), s.getText(1));
  s.reset();
  return out;
}

long long Store::prune(long long before) {
  // What is still held: a version a device of its channel has not confirmed
  // (or whose channel has no device yet), or one newer than the retention.
  Statement& temp = stmt("CREATE TEMP TABLE IF NOT EXISTS prune_keep(seq INTEGER PRIMARY KEY)");
  if (!done(temp, temp.step())) return 0;
  Statement& clear = stmt("DELETE FROM prune_keep");
  if (!done(clear, clear.step())) return 0;
  Statement& keep = stmt(
      "INSERT OR IGNORE INTO prune_keep(seq) SELECT i.seq FROM inbox i JOIN messages m ON m.seq=i.seq "
      "WHERE m.time>?1 OR NOT EXISTS (SELECT 1 FROM devices d WHERE d.channel=i.channel) "
      "OR EXISTS (SELECT 1 FROM devices d WHERE d.channel=i.channel "
      "AND d.uiid||'|'||d.channel<>COALESCE(m.origin,'') "
      "AND NOT EXISTS (SELECT 1 FROM acks a WHERE a.msg_id=i.msg_id AND a.uiid=d.uiid||'|'||d.channel "
      "AND a.seq>=i.seq))");
  keep.bindEach(before);
  if (!done(keep, keep.step())) return 0;
  Statement& drop = stmt("DELETE FROM messages WHERE time<=?1 AND seq NOT IN (SELECT seq FROM prune_keep)");
  drop.bindEach(before);
  if (!done(drop, drop.step())) return 0;
  const long long dropped = db_.changes();
  if (dropped == 0) return 0;
  Statement& inbox = stmt("DELETE FROM inbox WHERE NOT EXISTS (SELECT 1 FROM messages m WHERE m.seq=inbox.seq)");
  if (!done(inbox, inbox.step())) return dropped;
  Statement& acks = stmt("DELETE FROM acks WHERE NOT EXISTS (SELECT 1 FROM messages m WHERE m.msg_id=acks.msg_id)");
  done(acks, acks.step());
  return dropped;
}

}  // namespace vantor::server
