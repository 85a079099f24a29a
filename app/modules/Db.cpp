// The store's file, its result rule and error report, the statements' plumbing,
// settings and the reference tables.

#include "modules/Db.h"

#include <algorithm>
#include <cmath>

#include "build_settings.h"
#include "config.h"
#include "modules/AppContext.h"
#include "modules/Cryption.h"
#include "modules/I18N.h"
#include "modules/Popup.h"
#include "modules/Time.h"
#include "modules/UniqueID.h"
#include "modules/user/User.h"
#include "platform/analytics.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/digest.h"
#include "platform/files.h"

#include "modules/DbValues.h"

namespace vantor {

using platform::Value;
namespace sql = platform::sql;
using namespace dbdetail;


DbModule::DbModule() : live(build::isLive) {}

DbModule::~DbModule() = default;

void DbModule::console(const std::string& line) {
  if (live) return;
  device->console(line);
}

bool DbModule::tracing() const { return debugStatements || _debug.isSet("database"); }

long long DbModule::ownerOfRows() { return owner->ownerId(); }
std::string DbModule::userName() { return owner->userName(); }
long long DbModule::deviceNow() { return device->deviceSeconds(); }

std::string AppDbOwner::uniqueId() { return UniqueID.get(); }
std::string AppDbOwner::userName() { return _user.name; }
long long AppDbOwner::ownerId() { return _user.id; }

long long AppDbDevice::deviceSeconds() { return static_cast<long long>(std::floor(deviceSecondsNow())); }
std::string AppDbDevice::currentScene() { return platform::runtime().scenes().currentName(); }
void AppDbDevice::openMail(const std::string& to, const std::string& subject, const std::string& body) {
  platform::MailOptions mail;
  mail.to = {to};
  mail.subject = subject;
  mail.body = body;
  platform::native().showMailPopup(mail);
}
void AppDbDevice::analyticsEvent(const std::string& category, const std::string& action) {
  platform::analytics().event(category, action);
}
void AppDbDevice::runLater(int ms, std::function<void()> fn) { platform::timer::performWithDelay(ms, std::move(fn)); }
void AppDbDevice::console(const std::string& line) { platform::console().print(line); }

// ---------------------------------------------------------------- file

bool DbModule::init() {
  auto& files = platform::files();
  using platform::Folder;
  auto path = files.pathFor(databaseName, Folder::Documents);
  if (!path) {
    console("No valid path for the database " + databaseName);
    return false;
  }
  bool firstRun = !files.exists(databaseName, Folder::Documents);
  if (firstRun) {
    // The copy lands under a temporary name and is renamed when complete,
    // so a broken copy never passes for the store on the next start.
    auto data = files.read(databaseName, Folder::Resource);
    if (!data || !files.writeAtomic(databaseName, Folder::Documents, *data)) {
      console("Could not copy the prepared database; trying again at the next start");
      return true;
    }
    files.setKeepOutOfBackup(databaseName, Folder::Documents);
    device->analyticsEvent("New user", "First run");
  }
  // Never created here: a missing file must not turn into an empty store.
  // One thread uses the connection: no locking inside SQLite.
  int rc = db_.open(*path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (rc != SQLITE_OK) {
    console("Could not open the database, result " + std::to_string(rc));
    return firstRun;
  }
  // A committed move survives an app crash in WAL with synchronous NORMAL.
  db_.exec("PRAGMA journal_mode=WAL");
  db_.exec("PRAGMA synchronous=NORMAL");
  bool needsId = firstRun || read("SELECT uiid FROM uiid LIMIT 1").empty();
  if (needsId) {
    std::string id = owner->uniqueId();
    write("init", "INSERT INTO uiid (uiid) VALUES (?)", {id});
  }
  return firstRun;
}

void DbModule::closeDb() {
  if (db_.isOpen()) db_.close();
}

void DbModule::deleteDb() {
  closeDb();
  auto& files = platform::files();
  files.remove(databaseName, platform::Folder::Documents);
  files.remove(databaseName + "-wal", platform::Folder::Documents);
  files.remove(databaseName + "-shm", platform::Folder::Documents);
}

bool DbModule::isDbFailure(int rc) {
  int primary = rc & 0xff;
  if (primary == SQLITE_OK || primary == SQLITE_DONE || primary == SQLITE_ROW) return false;
  // Only "already there" passes; other constraint failures are failures.
  return !sql::isDuplicateKey(rc);
}

void DbModule::reportDbError(int rc, const std::string& statement) {
  const std::string rule(55, '-');
  console(rule);
  console("DATABASE ERROR result " + std::to_string(rc) + " " + statement);
  console(rule);
  long long now = deviceNow();
  if (lastReport_ && now - *lastReport_ < 10) {
    console("Already called report DB function, ignoring");
    return;
  }
  lastReport_ = now;
  const std::string name = userName();
  // The statement goes without its bound values: they may hold secrets.
  std::string text = "User " + name + " DB result: " + std::to_string(rc) + " Query: " + statement;
  std::string enciphered = Cryption::enCrypt(text);
  const Value report{{"_name", "logError"}, {"txt", "Client error: " + enciphered}};
  (link ? *link : contextLink()).send(report, std::nullopt);
  if (live) return;
  if (device->currentScene() == kGameView) popupQueue().gotoScene(kMain, sceneOptions());
  PopupOptions popup;
  popup.id = "dbError";
  popup.title = _l.get("database_error_title");
  popup.text = _l.get("database_error_msg");
  popup.buttons.push_back({"Continue", nullptr});
  std::shared_ptr<DbDevice> mail = device;
  std::string to = supportMailAddress;
  popup.buttons.push_back({"Report", [mail, to, name, enciphered] {
                             mail->openMail(to, "Vantor error",
                                    "Help! My poker name is " + name + " and there is a problem with my game! " +
                                        "Please take a look at this gibberish to help me: " + enciphered);
                           }});
  popupQueue().show(popup);
}

void DbModule::vacuum(std::function<void(bool)> callback) {
  if (vacuumAttempts_ >= 10) {
    console("Give up on vacuuming!!!");
    if (callback) callback(false);
    return;
  }
  ++vacuumAttempts_;
  int rc = db_.exec("VACUUM");
  if (rc == SQLITE_OK) {
    console("Vacuum successful");
    if (callback) callback(true);
    return;
  }
  console("Trying again in 1 sec");
  device->runLater(1000, [this, callback] { vacuum(callback); });
}

// ---------------------------------------------------------------- statements

int DbModule::runStatement(std::string_view text, const std::vector<Value>& values, std::string* shown) {
  if (tracing()) console(std::string(text));
  sql::Statement st = db_.prepare(text);
  if (shown) *shown = st.ok() ? st.sqlText() : std::string(text);
  if (!st.ok()) return st.prepareResult();
  int rc = st.bindAll(values);
  if (rc != SQLITE_OK) return rc;
  while ((rc = st.step()) == SQLITE_ROW) {
  }
  return rc;
}

bool DbModule::write(const char* op, std::string_view text, const std::vector<Value>& values) {
  std::string shown;
  int rc = runStatement(text, values, &shown);
  if (!isDbFailure(rc)) return true;
  reportDbError(rc, shown);
  console(std::string("Database write failed in ") + op + ": " + shown);
  return false;
}

void DbModule::writeUntested(const char* op, std::string_view text, const std::vector<Value>& values) {
  int rc = runStatement(text, values, nullptr);
  if (tracing()) console(std::string(op) + " result " + std::to_string(rc));
}

std::vector<Value> DbModule::read(std::string_view text, const std::vector<Value>& values) {
  if (tracing()) console(std::string(text));
  std::vector<Value> rows;
  if (!db_.isOpen()) return rows;
  sql::Statement st = db_.prepare(text);
  if (!st.ok() || st.bindAll(values) != SQLITE_OK) return rows;
  // Column names are taken once and the fields put in key order, so each
  // row is built without searching its own record: a table's hands of
  // actions come back in a few milliseconds.
  std::vector<std::pair<std::string, int>> columns;
  for (int i = 0, n = st.columnCount(); i < n; ++i) columns.emplace_back(st.columnName(i), i);
  // A name given twice keeps its last column, as a record filled in order would.
  std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  columns.erase(std::unique(columns.begin(), columns.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                columns.end());
  while (st.step() == SQLITE_ROW) {
    Value row(Value::value_t::object);
    auto& fields = row.get_ref<Value::object_t&>();
    for (const auto& [name, i] : columns) fields.emplace_hint(fields.end(), name, st.columnValue(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---------------------------------------------------------------- settings

std::optional<std::string> DbModule::getSetting(std::string_view name) {
  auto rows = read("SELECT value FROM settings WHERE name = ? LIMIT 1", {std::string(name)});
  if (rows.empty() || !rows[0]["value"].is_string()) return std::nullopt;
  return rows[0]["value"].get<std::string>();
}

bool DbModule::createSettingIfNotExist(std::string_view name) {
  if (!read("SELECT name FROM settings WHERE name = ? LIMIT 1", {std::string(name)}).empty()) return true;
  write("createSettingIfNotExist", "INSERT INTO settings (name) VALUES (?)", {std::string(name)});
  return false;
}

bool DbModule::setSetting(std::string_view name, const Value& value) {
  createSettingIfNotExist(name);
  Value text;
  if (value.is_string()) text = value;
  else if (value.is_boolean()) text = value.get<bool>() ? "1" : "0";
  else if (value.is_number()) text = platform::numberText(value.get<double>());
  else if (!value.is_null() && !value.is_discarded()) text = platform::compactJson(value);
  return write("setSetting", "UPDATE settings SET value = ? WHERE name = ?", {text, std::string(name)});
}

std::map<long long, Value> DbModule::getStructures() {
  std::map<long long, Value> out;
  for (auto& row : read("SELECT * FROM structure")) {
    row["blinds"] = Value::array();
    out[platform::getInt(row, "id")] = row;
  }
  return out;
}

std::optional<long long> DbModule::getStartingChips(long long structureId) {
  auto rows = read("SELECT startingchips FROM structure WHERE id = ?", {structureId});
  if (rows.empty() || rows[0]["startingchips"].is_null()) return std::nullopt;
  return platform::getInt(rows[0], "startingchips");
}

std::vector<Value> DbModule::getBlinds(long long structureId) {
  std::vector<Value> out;
  long long startHand = 1;
  for (const auto& row :
       read("SELECT sb, bb, hands FROM blinds WHERE structureid = ? ORDER BY sb ASC", {structureId})) {
    out.push_back(Value{{"sb", row["sb"]}, {"bb", row["bb"]}, {"startHand", startHand}});
    startHand += platform::getInt(row, "hands");
  }
  return out;
}

std::vector<Value> DbModule::getGameTypes() { return read("SELECT * FROM gametypes ORDER BY orderby ASC"); }

std::map<int, Value> DbModule::getLevels() {
  std::map<int, Value> out;
  auto rows = read(
      "SELECT levels.number AS number, levels.name AS name, levels.minimum AS minimum, buyins.buyin AS buyin "
      "FROM levels LEFT JOIN buyins ON buyins.level = levels.number ORDER BY levels.number, buyins.rowid");
  for (const auto& row : rows) {
    int number = static_cast<int>(platform::getInt(row, "number"));
    if (number > maxLevels) continue;
    auto it = out.find(number);
    if (it == out.end())
      it = out.emplace(number, Value{{"name", row["name"]}, {"minimum", row["minimum"]}, {"buyins", Value::array()}})
               .first;
    if (!row["buyin"].is_null()) it->second["buyins"].push_back(row["buyin"]);
  }
  return out;
}

std::optional<int> DbModule::getCurrentLevel(double balance) {
  auto above = read("SELECT number FROM levels WHERE minimum > ? ORDER BY number ASC LIMIT 1", {balance});
  if (!above.empty()) {
    int level = static_cast<int>(platform::getInt(above[0], "number")) - 1;
    return level > maxLevels ? maxLevels : level;
  }
  if (!read("SELECT number FROM levels LIMIT 1").empty()) return maxLevels;
  return std::nullopt;
}

std::map<std::string, std::string> DbModule::cardAchievements() {
  std::map<std::string, std::string> out;
  for (const auto& row : read("SELECT id, cards FROM achievementscards WHERE unlocked = 0"))
    out[platform::getString(row, "cards")] = platform::getString(row, "id");
  return out;
}

void DbModule::enableDeepStack() {
  int rc = runStatement("UPDATE structure SET available = 1 WHERE name = ?", {"deepStack"}, nullptr);
  console("Enable deep stack result " + std::to_string(rc));
}

}  // namespace vantor
