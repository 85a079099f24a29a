// Subscribe and replay; relay, receipts and holding.
#include "hub.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "hub_detail.h"
#include "log.h"
#include "platform/framing.h"

namespace vantor::server {

using namespace hub_detail;

void Hub::failSubscribe(Session& s, const std::string& result, const std::string& msg) {
  Value c = {{"_name", "connected"}, {"result", result}, {"_time", now()}};
  if (!msg.empty()) c["msg"] = msg;
  emit(s, c);
  logLine("subscribe from " + s.link->peer() + " failed: " + result);
}

void Hub::subscribe(Session& s, const Value& m) {
  auto uiidIt = m.find("uiid");
  if (uiidIt == m.end() || !uiidIt->is_string() || !validDeviceId(uiidIt->get<std::string>())) {
    failSubscribe(s, "bad subscribe", "The device id is missing or not valid.");
    return;
  }
  s.uiid = uiidIt->get<std::string>();
  auto loginIt = m.find("login");
  if (loginIt == m.end() || !platform::isPresent(*loginIt)) {
    // A device id that an account logged in with stays that account's: a
    // session without the log-in neither takes its place nor its records.
    auto d = devices_.find(s.uiid);
    if (d != devices_.end() && d->second.channel.rfind("u:", 0) == 0) {
      failSubscribe(s, "bad subscribe", "This device id belongs to an account: log in with it.");
      return;
    }
    finishSubscribe(s, "d:" + s.uiid, s.uiid, nullptr);
    return;
  }
  const Value& login = *loginIt;
  if (!login.is_object()) {
    failSubscribe(s, "bad subscribe", "The log-in record is not valid.");
    return;
  }
  Account* a = account(lowerAscii(getString(login, "name")));
  if (!a) {
    failSubscribe(s, "no user", "There is no account with that name.");
    return;
  }
  std::string pw = getString(login, "pw");
  if (!pw.empty()) {
    if (long long wait = guessWait(a->lower, s.link->address(), s.uiid)) {
      failSubscribe(s, "try later",
                    "Too many wrong passwords; try again in " + std::to_string((wait + 999) / 1000) + " seconds.");
      return;
    }
    PasswordHash stored{a->salt, a->hash, a->iterations};
    auto known = verified_.find(a->lower);
    if (known != verified_.end() && constantTimeEqual(known->second, quickCheck(pw, stored))) {
      guessDone(a->lower, s.link->address(), true);
      finishSubscribe(s, "u:" + a->lower, a->name, a);
      return;
    }
    // The slow hash runs on a worker; messages that arrive meanwhile wait.
    std::string lower = a->lower, address = s.link->address();
    const bool queued = offload(s, [this, pw, stored, lower, address]() -> std::function<void(Session&)> {
      bool ok = verifyPassword(pw, stored);
      std::string check = ok ? quickCheck(pw, stored) : "";
      return [this, ok, check, lower, address, storedHash = stored.hash](Session& s) mutable {
        s.verifying = false;
        Account* a = account(lower);
        guessDone(lower, address, ok);
        // A password changed meanwhile makes this check stale.
        if (!a || a->hash != storedHash) ok = false;
        if (ok) {
          verified_[lower] = check;
          finishSubscribe(s, "u:" + lower, a->name, a);
        } else {
          failSubscribe(s, "wrong password", "");
        }
        drain(s.link->id(), false);
      };
    });
    if (!queued) {
      guessCancelled(lower, address);
      failSubscribe(s, "try later", "Too many log-in checks at once; try again.");
      return;
    }
    s.verifying = true;
    return;
  }
  Account* byId = accountByNetworkId(login);
  if (byId && byId == a) {
    finishSubscribe(s, "u:" + a->lower, a->name, a);
    return;
  }
  failSubscribe(s, "wrong password", "");
}

void Hub::finishSubscribe(Session& s, const std::string& channel, const std::string& name, Account* a) {
  // The same device on a new connection: the old one is told to stop.
  auto old = deviceSessions_.find(s.uiid);
  if (old != deviceSessions_.end() && old->second != s.link->id()) {
    if (Session* o = session(old->second)) {
      emit(*o, Value{{"_name", "disconnected"}, {"_time", now()}});
      outbox_.push_back({o->link, std::string(), true});
      logLine("device " + s.uiid + " connected again; older connection from " + o->link->peer() + " closed");
      dropSession(old->second);
    }
  }
  s.subscribed = true;
  s.link->subscribed();
  s.channel = channel;
  s.name = name;
  s.account = a ? a->lower : "";
  s.key = s.uiid + "|" + channel;
  channels_[channel].push_back(s.link->id());
  deviceSessions_[s.uiid] = s.link->id();
  DeviceRecord& device = devices_[s.uiid];
  if (device.uiid.empty()) device.uiid = s.uiid;
  if (device.channel.rfind("u:", 0) == 0 && device.channel != channel) {
    // Another account proved itself on this device id and takes it over: the
    // push ids were the former owner's, and its new owner registers its own.
    logLine("device " + s.uiid + " moves from " + device.channel.substr(2) + " to " + s.name);
    device.pushDevice.clear();
    device.pushPlayer.clear();
    write([uiid = s.uiid](Store& st) { st.setDevicePush(uiid, "", "", ""); });
  }
  if (device.channel != channel) {
    if (!device.channel.empty()) {
      auto was = channelDevices_.find(device.channel);
      if (was != channelDevices_.end()) {
        was->second.erase(s.uiid);
        if (was->second.empty()) channelDevices_.erase(was);
      }
    }
    device.channel = channel;
    channelDevices_[channel].insert(s.uiid);
  }
  write([uiid = s.uiid, channel, at = now()](Store& st) { st.saveDevice(uiid, channel, at); });

  Value c = {{"_name", "connected"}, {"result", 1}, {"_time", now()}};
  if (a) {
    long long today = now() / kProDay;
    long long bonus = 0;
    if (a->lastBonusDay != today) {
      bool pro = a->pro == 1 || a->pro > now();
      bonus = pro ? kDailyProBonus : kDailyBonus;
      if (!addChips(a->credits, bonus)) bonus = 0;
      a->lastBonusDay = today;
      saveAccount(*a);
    }
    c["credits"] = a->credits;
    c["stats"] = {{"cost", a->cost}, {"profit", a->profit}};
    c["pro"] = a->pro;
    c["bonusCredits"] = bonusCredits(*a);
    if (bonus > 0) c["bonus"] = bonus;
    if (a->beta) c["b"] = 1;
  }
  emit(s, c);
  logLine("subscribed " + s.link->peer() + " as " + (a ? "user " + a->name : "device " + s.uiid));
  replay(s);
}

// The held messages go out a chunk at a time: the next once the client has
// read the last (its frames are written) and confirmed most of what it got,
// so a long backlog never piles up in the connection's write queue. Until
// the replay is through, nothing is delivered to the session live: what
// arrives meanwhile is held, and sent after "syncComplete" the same way.
void Hub::replay(Session& s) {
  caughtUp();
  s.replayList = store_.pendingSeqs(s.key, s.channel, 0);
  s.replayAt = 0;
  s.replayTotal = static_cast<long long>(s.replayList.size());
  s.replayCount = 0;
  s.replayUpTo = lastSeq_;
  s.replayUnacked = 0;
  s.replaying = s.replaySyncing = true;
  s.replayAwaitWrite = s.replayStalled = false;
  replayMore(s);
}

void Hub::replayMore(Session& s) {
  if (!s.replaying || s.replayAwaitWrite) return;
  const Limits& l = options_.limits;
  if (s.replayUnacked >= std::max(1LL, l.replayWindow) &&
      std::chrono::steady_clock::now() - s.replayWrittenAt < std::chrono::milliseconds(l.replayReceiptWaitMs)) {
    s.replayStalled = true;
    return;
  }
  s.replayStalled = false;
  // The versions listed are committed: reading them needs no wait for the writer.
  constexpr std::size_t kChunkBytes = 1u << 20;
  std::size_t bytes = 0;
  const long long chunk = std::max(1LL, l.replayChunk);
  replayDelivery_ = true;
  for (long long n = 0; n < chunk && bytes < kChunkBytes && s.replayAt < s.replayList.size(); ++n) {
    auto p = store_.messageAt(s.replayList[s.replayAt++]);
    if (s.replaySyncing) ++s.replayCount;
    if (!p) continue;  // dropped since the replay began
    bytes += p->body.size();
    Delivery d{std::move(p->body), p->id, p->tid, p->kind, p->seq, false, {}};
    Value syncing = {{"count", s.replayCount}, {"total", s.replayTotal}};
    deliver(s, d, s.replaySyncing ? &syncing : nullptr);
    ++s.replayUnacked;
  }
  replayDelivery_ = false;
  if (s.replayAt >= s.replayList.size()) {
    if (s.replaySyncing) {
      s.replaySyncing = false;
      emit(s, Value{{"_name", "syncComplete"}, {"total", s.replayTotal}, {"error", 0}, {"_time", now()}});
    }
    // What was held for this device while the replay ran.
    caughtUp();
    s.replayList = store_.pendingSeqs(s.key, s.channel, s.replayUpTo);
    s.replayAt = 0;
    s.replayUpTo = lastSeq_;
    if (s.replayList.empty()) {
      s.replaying = false;
      s.replayList.shrink_to_fit();
      return;
    }
  }
  s.replayAwaitWrite = true;
  outbox_.push_back({s.link, std::string(), false, [this, id = s.link->id()] {
                       post([this, id] {
                         Session* s = session(id);
                         if (!s) return;
                         s->replayAwaitWrite = false;
                         s->replayWrittenAt = std::chrono::steady_clock::now();
                         replayMore(*s);
                       });
                     }});
}

// ---------------------------------------------------------------------------
// Relay, receipts and holding

std::string Hub::channelFor(const std::string& name, const Tourney* t) {
  if (name == "_random") {
    if (!t) return "";
    if (!t->matched.empty()) return "u:" + t->matched;
    return t->open ? "r:" + t->tid : "";
  }
  std::string lower = lowerAscii(name);
  if (accounts_.count(lower)) return "u:" + lower;
  if (devices_.count(name)) return "d:" + name;
  return "";
}

// Drops what a client may not pass on: server fields, its own "from" (set
// from the session), its device id, and a popup's buttons.
void Hub::cleanRelayed(Value& m) {
  for (const char* k : {"_time", "_syncing", "_deliveredTo", "result", "error", "deleted", "uiid", "from"}) m.erase(k);
  auto name = m.find("_name");
  if (name != m.end() && *name == "popup") {
    m.erase("buttonLabel");
    m.erase("buttonFunc");
  }
}

void Hub::relay(Session& s, Value& m, const std::string& kind) {
  const Value& to = m["to"];
  if (!to.is_array() || to.empty() || to.size() > kMaxRecipients) {
    logLine("\"" + kind + "\" from " + s.name + " refused: bad recipient list");
    return;
  }
  const bool row = kRows.count(kind) > 0;
  const bool held = kind != "onTable";
  std::string id = getString(m, "_id");
  if (held && (id.empty() || id.size() > kMaxIdLength)) {
    logLine("\"" + kind + "\" from " + s.name + " refused: no valid _id");
    return;
  }
  Tourney* t = nullptr;
  std::string tid = getString(m, "tid");
  if (kind == "tourney" && tid.empty()) tid = id;
  if (row) {
    if (s.account.empty() || tid.empty() || tid.size() > kMaxIdLength) {
      logLine("\"" + kind + "\" from " + s.name + " refused: no log-in or no tourney id");
      return;
    }
    t = tourney(tid);
    if (!t && kind == "tourney") t = createTourney(s, m, tid);
    if (!t) {
      logLine("\"" + kind + "\" from " + s.name + " refused: unknown or invalid tourney " + logSafe(tid, 40));
      return;
    }
    if (!isPlayer(*t, s.account)) {
      logLine("\"" + kind + "\" from " + s.name + " refused: not a player of tourney " + logSafe(tid, 40));
      return;
    }
    if (kind == "tourney" && !stakesCovered(*t, m)) {
      logLine("\"tourney\" from " + s.name + " refused: a stake beyond a balance in tourney " + logSafe(tid, 40));
      return;
    }
  } else if (!tid.empty()) {
    t = tourney(tid);
  }
  if (kind == "chat") {
    auto txt = m.find("txt");
    if (txt != m.end() && txt->is_string() &&
        txt->get_ref<const std::string&>().size() > static_cast<std::size_t>(options_.limits.chatBytes)) {
      logLine("\"chat\" from " + s.name + " refused: text over " + std::to_string(options_.limits.chatBytes) + " bytes");
      return;
    }
  }

  // Recipients: named channels; rows only reach the tourney's players.
  std::vector<std::string> targets;
  std::set<std::string> allowedLower;
  for (const auto& n : to) {
    if (!n.is_string()) continue;
    std::string nm = n.get<std::string>();
    if (row) {
      std::string l = nm == "_random" ? "_random" : lowerAscii(nm);
      if (!contains(t->players, l) && !(l == "_random" && !t->matched.empty())) continue;
    }
    std::string ch = channelFor(nm, row ? t : nullptr);
    if (ch.empty() || contains(targets, ch)) continue;
    // What one may hold for a user who shares no tourney or friendship with the sender is bounded.
    if (held && !row && ch != s.channel && !(ch.rfind("u:", 0) == 0 && related(ch.substr(2), s.account)) &&
        !strangerAllowed(ch, preparedBody_ ? preparedBody_->size() : m.dump().size())) {
      logLine("\"" + kind + "\" from " + s.name + " not held for " + ch.substr(2) +
              ": too much held for that user from strangers");
      continue;
    }
    targets.push_back(ch);
    if (ch.rfind("u:", 0) == 0) allowedLower.insert(ch.substr(2));
  }

  // What goes on: the sender's fields, "from" from the session, no server
  // fields a client may have put in, and not the sender's device id.
  std::string body;
  const std::string* prepared = std::exchange(preparedBody_, nullptr);
  if (prepared) {
    const std::string& rest = *prepared;
    body = "{\"from\":" + Value(s.name).dump(-1, ' ', false, Value::error_handler_t::replace);
    body += rest.size() > 2 ? "," + rest.substr(1) : std::string("}");
  } else {
    cleanRelayed(m);
  }
  m["from"] = s.name;
  if (!prepared) body = m.dump(-1, ' ', false, Value::error_handler_t::replace);
  if (row) applyRow(*t, m, kind);

  // Nothing is stored for names that do not exist (rows always reach the tourney's players).
  if (held && !row && targets.empty()) {
    logLine("\"" + kind + "\" from " + s.name + " not stored: no existing recipient");
    return;
  }
  long long seq = 0;
  bool fresh = false;
  if (held) {
    auto current = currentVersion(id);
    if (current && current->body == body && current->kind == kind) {
      seq = current->seq;  // the same row again: the same version
    } else {
      if (current && current->kind != kind) {
        logLine("\"" + kind + "\" from " + s.name + " refused: _id already used by another kind");
        return;
      }
      MessageRow r{kind, tid, s.name, "", body, s.key};
      if (kind == "newProfilePic" || kind == "friendAddedYou") r.subject = lowerAscii(getString(m, "name"));
      seq = addVersion(id, std::move(r));
      fresh = true;
    }
    for (const auto& ch : targets) {
      write([ch, id, seq](Store& st) { st.address(ch, id, seq); });
      if (ch.rfind("r:", 0) == 0) touch(ch);
    }
    // The device that made a version has it; a repeat may come from another device.
    if (!fresh) write([key = s.key, id, seq](Store& st) { st.acknowledge(key, id, seq, ""); });
  }

  Delivery d{std::move(body), id, tid, kind, seq, fresh, {}};
  for (const auto& ch : targets) {
    auto it = channels_.find(ch);
    if (it == channels_.end()) continue;
    for (auto sid : it->second) {
      if (sid == s.link->id()) continue;
      if (Session* r = session(sid)) deliver(*r, d, nullptr);
    }
  }
  if (row) {
    // Made as text: this goes out for every row, and its fields are plain.
    emitText(s, "{\"_name\":\"rcpt\",\"rcpt\":\"" + kind + "\",\"_id\":" +
                    Value(id).dump(-1, ' ', false, Value::error_handler_t::replace) + "}");
  }
  if (m.contains("notify")) notifyPush(s.name, m["notify"], allowedLower);
}

void Hub::deliver(Session& r, Delivery& d, const Value* syncing) {
  // During its replay a session gets only what the replay sends; the rest is held for it.
  if (r.replaying && !replayDelivery_) return;
  const bool row = kRows.count(d.kind) > 0;
  Value extras = {{"_time", now()}};
  const bool plainExtras = !syncing && (!row || !d.seq || d.fresh);
  if (row && !plainExtras) {
    std::vector<std::string> names;
    // From what is committed: a receipt still on its way to the store may be missing.
    if (d.seq && !d.fresh) names = store_.deliveredNames(d.id, d.seq);
    extras["_deliveredTo"] = names;
  }
  if (syncing) extras["_syncing"] = *syncing;
  Tourney* t = tourney(d.tid);
  const bool deletedList = t && d.kind == "tourney" && !t->deleted.empty();
  const bool seatTaken = t && !t->matched.empty() && d.body.find("\"_random\"") != std::string::npos;
  if (deletedList || seatTaken) {
    // The rare case of a message that changed since it was stored.
    Value m = platform::parseJson(d.body);
    if (!m.is_object()) return;
    if (deletedList) m["deleted"] = t->deleted;
    if (seatTaken && m["to"].is_array()) {
      // A seat taken since the message was stored: name the player who took it.
      Account* who = account(t->matched);
      for (auto& n : m["to"])
        if (n == "_random" && who) n = who->name;
    }
    for (auto& [k, v] : extras.items()) m[k] = v;
    if (row && plainExtras) m["_deliveredTo"] = Value::array();
    emit(r, std::move(m));
  } else {
    // Usually the stored text goes out as it is, with the additions put first.
    if (d.escaped.empty()) d.escaped = platform::framing::escapeMarkers(d.body);
    // The common case (a fresh row or a plain message, live) is made as text.
    std::string head = plainExtras ? (row ? "{\"_deliveredTo\":[],\"_time\":" : "{\"_time\":") + std::to_string(now()) + "}"
                                   : platform::framing::escapeMarkers(extras.dump());
    std::string frame;
    frame.reserve(head.size() + d.escaped.size() + 30);
    frame += platform::framing::kStartMarker;
    frame.append(head, 0, head.size() - 1);
    if (d.escaped.size() > 2) {
      frame += ',';
      frame.append(d.escaped, 1, std::string::npos);
    } else {
      frame += '}';
    }
    frame += platform::framing::kEndMarker;
    outbox_.push_back({r.link, std::move(frame), false});
  }
  if (d.seq) r.sent[d.id].push_back({d.seq, row});
}

void Hub::receipt(Session& s, const Value& m) {
  std::string id = getString(m, "_id");
  auto it = s.sent.find(id);
  if (it == s.sent.end() || it->second.empty()) return;  // nothing of that id was written to this connection
  // Receipts come back in the order the messages were written, so the
  // oldest version written is the one this receipt is for.
  Session::Sent sent = it->second.front();
  it->second.erase(it->second.begin());
  if (it->second.empty()) s.sent.erase(it);
  if (s.replaying && s.replayUnacked > 0 && --s.replayUnacked <= options_.limits.replayWindow / 2 && s.replayStalled)
    replayMore(s);
  write([key = s.key, id = std::move(id), seq = sent.seq, name = sent.row ? s.name : std::string()](Store& st) {
    st.acknowledge(key, id, seq, name);
  });
}

void Hub::notifyPush(const std::string& fromName, const Value& notify, const std::set<std::string>& allowedLower) {
  if (!notify.is_object()) return;
  std::string to = lowerAscii(getString(notify, "to"));
  // Push texts go only to a player the message itself is addressed to.
  if (!allowedLower.count(to) || to == lowerAscii(fromName)) return;
  push(to, getString(notify, "msg").substr(0, 512), getString(notify, "noteType").substr(0, 64));
}

void Hub::push(const std::string& toLower, const std::string& msg, const std::string& noteType) {
  auto it = channelDevices_.find("u:" + toLower);
  if (it == channelDevices_.end()) return;
  for (const auto& uiid : it->second) {
    auto d = devices_.find(uiid);
    if (d == devices_.end()) continue;
    const std::string& token = d->second.pushPlayer.empty() ? d->second.pushDevice : d->second.pushPlayer;
    if (token.empty()) continue;
    write([toLower, token, msg, noteType, at = now()](Store& st) { st.addPush(toLower, token, msg, noteType, at); });
  }
}

}  // namespace vantor::server
