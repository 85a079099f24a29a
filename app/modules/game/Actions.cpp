/*
 * Actions travel here from a caller's row to memory, the store and the link. insertAction caches a
 * row and may add it to a batch; writeBatch stores that batch, and only then do the packets held
 * for its rows enter the send queue, which a 5 ms timer empties one by one. Between beginMove and
 * endMove writing is put off, so a move's rows are stored together or withdrawn together. Reads go
 * through getAction, which loads a game's stored rows on demand. The functions at the top convert
 * pots and rows between text, store and message forms.
 */
#include "modules/game/Actions.h"

#include "modules/Link.h"

#include <cmath>

namespace vantor {

using platform::Value;


// Writes no spaces, which is the exact form parsePlainPot reads back without the JSON parser.
std::string potText(const PotPairs& pot) {
  std::string s = "[";
  for (size_t r = 0; r < pot.size(); ++r) {
    if (r) s += ",";
    s += "[" + platform::numberText(static_cast<double>(pot[r][0])) + "," +
         platform::numberText(static_cast<double>(pot[r][1])) + "]";
  }
  return s + "]";
}

// Accepts only four pairs of numbers; any other shape gives nullopt. Fractions are rounded with
// halves away from zero, so 2.5 becomes 3.
std::optional<PotPairs> potFromValue(const Value& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  PotPairs p{};
  for (size_t r = 0; r < 4; ++r) {
    if (!v[r].is_array() || v[r].size() != 2 || !v[r][0].is_number() || !v[r][1].is_number()) return std::nullopt;
    p[r][0] = static_cast<long long>(std::llround(v[r][0].get<double>()));
    p[r][1] = static_cast<long long>(std::llround(v[r][1].get<double>()));
  }
  return p;
}

// A text passes through unchecked, even if it is no pot. A list of four pairs is normalised by
// potText, null becomes "", and any other value is kept as its JSON dump so nothing received is
// lost.
std::string potTextFromValue(const Value& pot) {
  if (pot.is_string()) return pot.get<std::string>();
  if (auto p = potFromValue(pot)) return potText(*p);
  if (pot.is_null()) return "";
  return pot.dump();
}

// The plain form every device writes, read without building a JSON tree
// (a replay reads one per row); anything else goes through the JSON parser.
static std::optional<PotPairs> parsePlainPot(const std::string& t) {
  PotPairs p{};
  size_t i = 0;
  auto expect = [&](char c) {
    if (i < t.size() && t[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  // Reads an optional minus and at least one digit from the current position. A lone "-" or an
  // empty place returns false, which makes the whole plain parse give up.
  auto number = [&](long long& out) {
    size_t start = i;
    bool neg = expect('-');
    long long v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
    if (i == start + (neg ? 1 : 0)) return false;
    out = neg ? -v : v;
    return true;
  };
  if (!expect('[')) return std::nullopt;
  for (size_t r = 0; r < 4; ++r) {
    if (r && !expect(',')) return std::nullopt;
    if (!expect('[') || !number(p[r][0]) || !expect(',') || !number(p[r][1]) || !expect(']')) return std::nullopt;
  }
  // Text left over after the last bracket also counts as not plain.
  if (!expect(']') || i != t.size()) return std::nullopt;
  return p;
}

// A pot with spaces, such as "[[20, 10],[0,0],[0,0],[0,0]]", fails the plain reader at the space
// and is then read as JSON. Text that is neither gives nullopt.
std::optional<PotPairs> parsePot(const std::string& text) {
  if (auto plain = parsePlainPot(text)) return plain;
  Value v = platform::parseJson(text);
  if (v.is_discarded()) return std::nullopt;
  return potFromValue(v);
}

// Text that does not parse is handed back as a string value, so a message still carries what the
// row held.
Value potList(const std::string& text) {
  Value v = platform::parseJson(text);
  return v.is_discarded() ? Value(text) : v;
}

namespace {

// Keeps "absent" apart from zero: a missing key, a null or an unreadable text gives nullopt, while
// 0 and "0" give 0. Numbers held as text are accepted too.
std::optional<long long> optInt(const Value& rec, const char* key) {
  if (!rec.is_object() || !rec.contains(key)) return std::nullopt;
  const Value& v = rec[key];
  if (v.is_number()) return static_cast<long long>(std::llround(v.get<double>()));
  if (v.is_string()) {
    try {
      // stoll throws on text without a leading number or out of range; the catch turns both into
      // an absent value.
      return std::stoll(v.get<std::string>());
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Value optValue(const std::optional<long long>& v) { return v ? Value(*v) : Value(); }

}  // namespace

// Absent amounts are written as null here, so the key set is the same for every row, unlike in
// toMessage.
Value actionRecord::toValue() const {
  return Value{{"id", id},           {"hand", hand},         {"gameid", gameid},
               {"tid", tid},         {"actioncounter", actioncounter},
               {"position", position}, {"action", action},   {"amount", optValue(amount)},
               {"round", round},     {"p1chips", optValue(p1chips)},
               {"p2chips", optValue(p2chips)},
               {"pot", pot},         {"cards", cards},       {"nextturn", nextturn},
               {"status", status},   {"isnew", isnew},       {"k", k},
               {"stime", stime}};
}

namespace {
// The one table both lookups below search, so a new kind needs its entry here. The kind `returned`
// has the row name "return", a C++ keyword that cannot be an enumerator.
constexpr std::pair<ActionKind, const char*> kKindNames[] = {
    {ActionKind::sb, "sb"},       {ActionKind::bb, "bb"},       {ActionKind::deal, "deal"},
    {ActionKind::check, "check"}, {ActionKind::call, "call"},   {ActionKind::bet, "bet"},
    {ActionKind::fold, "fold"},   {ActionKind::win, "win"},     {ActionKind::returned, "return"},
    {ActionKind::handEnd, "handEnd"}, {ActionKind::gameWin, "gameWin"}};
}  // namespace

ActionKind actionKind(std::string_view name) {
  for (const auto& [k, n] : kKindNames)
    if (name == n) return k;
  return ActionKind::unknown;
}

const char* actionKindName(ActionKind kind) {
  for (const auto& [k, n] : kKindNames)
    if (k == kind) return n;
  return "";
}

// Accepts the pot as text or list through potTextFromValue, so the record holds it as text either
// way.
actionRecord actionRecord::fromValue(const Value& row) {
  actionRecord r;
  r.id = platform::getString(row, "id");
  r.hand = static_cast<int>(platform::getInt(row, "hand"));
  r.gameid = platform::getString(row, "gameid");
  r.tid = platform::getString(row, "tid");
  r.actioncounter = static_cast<int>(platform::getInt(row, "actioncounter"));
  r.position = static_cast<int>(platform::getInt(row, "position"));
  r.action = platform::getString(row, "action");
  r.amount = optInt(row, "amount");
  r.round = static_cast<int>(platform::getInt(row, "round"));
  r.p1chips = optInt(row, "p1chips");
  r.p2chips = optInt(row, "p2chips");
  r.pot = row.contains("pot") ? potTextFromValue(row["pot"]) : "";
  r.cards = platform::getString(row, "cards");
  r.nextturn = static_cast<int>(platform::getInt(row, "nextturn"));
  r.status = static_cast<int>(platform::getInt(row, "status"));
  r.isnew = static_cast<int>(platform::getInt(row, "isnew"));
  r.k = platform::getString(row, "k");
  r.stime = platform::getInt(row, "stime");
  return r;
}

// The status and isnew fields are not put in the message; they stay local to the device.
Value actionRecord::toMessage() const {
  Value m{{"_name", "action"}, {"_id", id}, {"gid", gameid}, {"tid", tid}, {"r", round}, {"h", hand},
          {"a", action},       {"p", position}, {"c", actioncounter}, {"pot", pot}, {"cc", cards},
          {"n", nextturn},     {"k", k},   {"stime", stime}};
  if (amount) m["am"] = *amount;
  if (p1chips) m["p1c"] = *p1chips;
  if (p2chips) m["p2c"] = *p2chips;
  return m;
}

// Since the message carries neither status nor isnew, both keep their default 0 until the caller
// sets them.
actionRecord actionRecord::fromMessage(const Value& msg) {
  actionRecord r;
  r.id = platform::getString(msg, "_id");
  r.gameid = platform::getString(msg, "gid");
  r.tid = platform::getString(msg, "tid");
  r.round = static_cast<int>(platform::getInt(msg, "r"));
  r.hand = static_cast<int>(platform::getInt(msg, "h"));
  r.action = platform::getString(msg, "a");
  r.position = static_cast<int>(platform::getInt(msg, "p"));
  r.actioncounter = static_cast<int>(platform::getInt(msg, "c"));
  r.amount = optInt(msg, "am");
  r.p1chips = optInt(msg, "p1c");
  r.p2chips = optInt(msg, "p2c");
  r.pot = msg.contains("pot") ? potTextFromValue(msg["pot"]) : "";
  r.cards = platform::getString(msg, "cc");
  r.nextturn = static_cast<int>(platform::getInt(msg, "n"));
  r.k = platform::getString(msg, "k");
  r.stime = platform::getInt(msg, "stime");
  return r;
}

// Hand and counter are padded to two digits: game "g7", hand 3, counter 12 gives "g70312". Numbers
// of three digits are kept whole.
std::string ActionsModule::createActionID(const std::string& gameId, int hand, int counter) {
  auto two = [](int n) {
    std::string s = std::to_string(n);
    return s.size() == 1 ? "0" + s : s;
  };
  return gameId + two(hand) + two(counter);
}

// Outside a move the turn tracker hears of a queued row at once; inside one it is told by
// writeBatch, after the row is stored. The id is returned whether or not the write succeeded.
std::string ActionsModule::insertAction(bool queue, bool write, std::optional<actionPacket> packet,
                                        actionRecord rec) {
  std::string id = rec.id;
  // A row with the same game, hand and counter is replaced in the cache.
  cache_[rec.gameid][rec.hand][rec.actioncounter] = rec;
  // The packet waits under the row's id and is released only when a batch containing that id is
  // stored.
  if (packet) waiting_[id] = std::move(*packet);
  if (queue) {
    batch_.push_back(rec);
    if (inMove_) {
      moveIds_.insert(id);
    } else {
      turns->addNewestAction(rec);
    }
  }
  if (write && !inMove_) writeBatch();
  return id;
}

bool ActionsModule::writeBatch() {
  if (batch_.empty()) return true;
  // On failure the batch and the waiting packets stay as they are, so a later write takes the same
  // rows again.
  bool ok = store->insertActions(batch_);
  if (!ok) {
    log("Inserting actions went wrong");
    return false;
  }
  // The batch is emptied before the callbacks run, so a row inserted from one of them lands in the
  // new batch and does not disturb this loop.
  std::vector<actionRecord> done;
  done.swap(batch_);
  for (const auto& rec : done) {
    // Only the move's rows are announced here; the others were announced when they were inserted.
    if (moveIds_.count(rec.id)) turns->addNewestAction(rec);
    auto w = waiting_.find(rec.id);
    if (w != waiting_.end()) {
      queue_.push_back(std::move(w->second));
      waiting_.erase(w);
      startSender();
    }
  }
  moveIds_.clear();
  return true;
}

void ActionsModule::beginMove() {
  inMove_ = true;
  moveIds_.clear();
}

bool ActionsModule::endMove(bool commit) {
  inMove_ = false;
  // With commit false nothing is written and the move goes straight to being withdrawn.
  if (commit && writeBatch()) return true;
  // The move is refused: its rows leave the batch, the cache and the packets.
  std::vector<actionRecord> kept;
  for (auto& rec : batch_) {
    // Rows queued before the move began are not in moveIds_ and remain pending for the next write.
    if (!moveIds_.count(rec.id)) {
      kept.push_back(std::move(rec));
      continue;
    }
    waiting_.erase(rec.id);
    auto g = cache_.find(rec.gameid);
    if (g != cache_.end()) {
      auto h = g->second.find(rec.hand);
      if (h != g->second.end()) {
        h->second.erase(rec.actioncounter);
        if (h->second.empty()) g->second.erase(h);
      }
    }
  }
  batch_.swap(kept);
  moveIds_.clear();
  return false;
}

// The flag keeps a single timer chain running: a packet queued while it is set is picked up by the
// next sendNext.
void ActionsModule::startSender() {
  if (sending_) return;
  sending_ = true;
  sendNext();
}

void ActionsModule::sendPacket(actionPacket& p) {
  // Rows hold the pot as text, but it goes out as a list of pairs.
  if (p.data.contains("pot") && p.data["pot"].is_string()) p.data["pot"] = potList(p.data["pot"].get<std::string>());
  (link ? *link : contextLink()).send(p.data, p.to);
}

void ActionsModule::sendNext() {
  // The timer that led here has fired, so its handle must not be cancelled later.
  sendTimer_ = 0;
  if (queue_.empty()) {
    sending_ = false;
    log("Action send queue empty");
    return;
  }
  actionPacket p = std::move(queue_.front());
  queue_.pop_front();
  sendPacket(p);
  // Set even after the last packet; the following call finds the queue empty and ends the chain.
  sendTimer_ = timers->startTimer(5, [this] { sendNext(); });
}

// Sends the rest in order without pauses. The timer is cancelled first so that it does not start
// another round afterwards.
void ActionsModule::sendAllInQueue() {
  sending_ = false;
  if (sendTimer_) timers->cancelTimer(sendTimer_);
  sendTimer_ = 0;
  while (!queue_.empty()) {
    actionPacket p = std::move(queue_.front());
    queue_.pop_front();
    sendPacket(p);
  }
}

// The mark is the lowest hand loaded so far. After loading from hand 5, a request for hand 7
// returns at once, while hand 3 reads the store again from 3.
void ActionsModule::init(const std::string& gameId, int fromHand) {
  auto mark = loaded_.find(gameId);
  if (mark != loaded_.end() && mark->second <= fromHand) return;
  // With both flags false and no packet, insertAction only fills the cache.
  for (auto& rec : store->getActions(gameId, fromHand)) insertAction(false, false, std::nullopt, rec);
  loaded_[gameId] = fromHand;
}

// Returns null when the row is unknown. The pointer leads into the cache and ends with the row,
// for example when endMove withdraws it.
const actionRecord* ActionsModule::getAction(const std::string& gameId, int hand, int counter) {
  init(gameId, hand);
  auto g = cache_.find(gameId);
  if (g == cache_.end()) {
    log("No actions for game " + gameId);
    return nullptr;
  }
  auto h = g->second.find(hand);
  if (h == g->second.end()) return nullptr;
  auto c = h->second.find(counter);
  return c == h->second.end() ? nullptr : &c->second;
}

// Works on cached rows only and does not load any; the cache, the turn tracker and the store are
// then changed together.
void ActionsModule::markActionAsNotNew(const std::string& gameId, int hand, int counter) {
  auto g = cache_.find(gameId);
  if (g == cache_.end()) return log("Cant mark action as not new, no gameID");
  auto h = g->second.find(hand);
  if (h == g->second.end()) return log("Cant mark action as not new, no hand number");
  auto c = h->second.find(counter);
  if (c == h->second.end()) return log("Cant mark action as not new, no action number");
  c->second.isnew = 0;
  turns->setNotNew(gameId, c->second.id);
  store->markActionsAsNotNewID(c->second.id);
}

// The timer's callback holds `this`, so it must be cancelled before the module goes away. Queued
// packets are kept, not sent.
void ActionsModule::release() {
  if (sendTimer_) timers->cancelTimer(sendTimer_);
  sendTimer_ = 0;
  sending_ = false;
}

}  // namespace vantor
