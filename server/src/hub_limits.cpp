// Limits: fair turns at the store, password guesses, strangers, pruning.
#include "hub.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "hub_detail.h"
#include "log.h"

namespace vantor::server {

using namespace hub_detail;

bool Hub::needsStore(const Session& s, const Value& m) const {
  auto nameIt = m.find("_name");
  if (nameIt == m.end() || !nameIt->is_string()) return false;
  const std::string& name = nameIt->get_ref<const std::string&>();
  if (name == "subscribe") return !s.subscribed;  // the replay reads
  if (!s.subscribed) return false;
  if (m.contains("to")) {
    // A row sent again reads who had it before.
    if (!kRows.count(name)) return false;
    std::string id = getString(m, "_id");
    return !id.empty() && (versions_.count(id) || ids_.mayHave(id));
  }
  return kStoreReads.count(name) > 0;
}

void Hub::handleParked(Session& s, Session::Parked& p) {
  auto link = s.link;
  preparedBody_ = p.body.empty() ? nullptr : &p.body;
  const std::uint64_t made = writesMade_;
  try {
    handle(s, p.message);
  } catch (const std::exception& e) {
    logLine(std::string("error while handling a message: ") + e.what());
  }
  preparedBody_ = nullptr;
  noteWrites(link->id(), made);
  link->handled(p.bytes);
}

void Hub::drain(std::uint64_t id, bool readTurn) {
  for (;;) {
    Session* s = session(id);
    if (!s || s->verifying || s->waiting.empty()) return;
    // The verdict on the budget belongs to the read served in this turn.
    const bool refused = readTurn && std::exchange(s->readRefused, false);
    if (needsStore(*s, s->waiting.front().message)) {
      if (!readTurn) {
        if (!s->enlisted) {
          const Value& m = s->waiting.front().message;
          const std::string name = getString(m, "_name");
          s->enlisted = true;
          s->readRefused = kStoreReads.count(name) && !readAllowed(*s, name);
          // Only its own earlier writes must be committed before it reads.
          s->readyAt = s->lastWrite;
          s->keyWaiting = false;
          readers_.push_back(id);
        }
        return;
      }
      readTurn = false;
      if (refused) {
        // Refused in its turn, as a read would have been answered: a client
        // that writes and reads by turns stays paced by the commits.
        Session::Parked p = std::move(s->waiting.front());
        s->waiting.pop_front();
        reply(*s, getString(p.message, "_name"),
              Value{{"result", 0}, {"error", 1}, {"msg", "Too many requests; try again later."}});
        s->link->handled(p.bytes);
        continue;
      }
    }
    Session::Parked p = std::move(s->waiting.front());
    s->waiting.pop_front();
    handleParked(*s, p);
  }
}

bool Hub::readAllowed(Session& s, const std::string& name) {
  const Limits& l = options_.limits;
  const long long t = steadyMs();
  if (s.readsUsed == 0 || t - s.readsStart >= l.storeReadsMs) {
    s.readsStart = t;
    s.readsUsed = 0;
  }
  if (s.readsUsed >= l.storeReads) {
    if (s.readsUsed++ == l.storeReads)
      logLine("\"" + logSafe(name, 40) + "\" from " + s.name + " refused: over " + std::to_string(l.storeReads) +
              " store reads in " + std::to_string(l.storeReadsMs) + " ms");
    return false;
  }
  ++s.readsUsed;
  return true;
}

std::string Hub::readKey(const Session& s, const Value& m) const {
  const std::string name = getString(m, "_name");
  if (name == "creditEvent") return "c:" + s.account;
  if (name == "purchase") return "p:" + getString(m.contains("params") ? m["params"] : Value(), "identifier");
  if (name == "changeRandom") return "r:" + getString(m, "param");
  return "";
}

std::uint64_t Hub::pendingBatch(const std::string& key) const {
  if (key.empty()) return 0;
  auto batchOf = [this](const std::string& k) -> std::uint64_t {
    auto it = touched_.find(k);
    return it == touched_.end() ? 0 : it->second;
  };
  // What drops held messages from every channel counts for each open seat.
  return key.rfind("r:", 0) == 0 ? std::max(batchOf(key), batchOf("r:*")) : batchOf(key);
}

void Hub::touch(const std::string& key) {
  const std::uint64_t batch = submitted_ + 1;  // the number the batch being handled will get
  auto [it, fresh] = touched_.try_emplace(key, batch);
  if (!fresh && it->second == batch) return;  // noted for this batch already: one entry to forget
  it->second = batch;
  touchOrder_.emplace_back(batch, key);
}

// One round: each session waiting to read the store gets one read; the rest
// waits for the next round. The hub does not wait for the writer here: a read
// waits for a later round (the writer wakes the hub after each commit) until
// what it depends on is committed. A read that only answers (friends,
// statistics, a repeated row) depends on its session's earlier writes; one that
// decides a write (credits, purchases, a seat join) also on every write under
// its key (the account's claims, the purchase, the seat's channel), from any
// session. Only when that key is written again while it waits (it might wait
// for ever), and for the replay of a subscribe, which needs everything
// committed, does the hub wait for the writer, in timed rounds at most every
// `read-round-ms`, one wait serving all of them.
void Hub::serveReaders() {
  if (readers_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  std::uint64_t through = written_.load();
  const bool writerIdle = through >= submitted_;
  const bool timedTurn = now - lastRound_ >= std::chrono::milliseconds(options_.limits.readRoundMs);
  const long long nowMs = steadyMs();
  std::vector<std::uint64_t> round;
  round.swap(readers_);
  strictWaiting_ = false;
  refusalDue_ = 0;
  store_.endReading();  // what is read next is read afresh
  for (auto id : round) {
    Session* s = session(id);
    if (!s) continue;
    s->enlisted = false;
    if (s->waiting.empty()) continue;
    const Value& m = s->waiting.front().message;
    const std::string name = getString(m, "_name");
    bool ready = s->readyAt <= through;
    bool wait = false;  // served only after the hub waited for the writer
    if (s->readRefused) {
      // Nothing is read; past its budget a session is answered once per
      // `read-round-ms`, and what it sent behind waits (its connection is then
      // read no further), so a flood costs others nothing, its writes included.
      if (nowMs < s->refuseAt) {
        ready = false;
        refusalDue_ = refusalDue_ ? std::min(refusalDue_, s->refuseAt) : s->refuseAt;
      } else if (ready) {
        s->refuseAt = nowMs + options_.limits.readRoundMs;
      }
    } else if (name == "subscribe") {
      ready = writerIdle || timedTurn;
      wait = true;
    } else if (kStrictReads.count(name)) {
      const std::uint64_t pending = pendingBatch(readKey(*s, m));
      if (pending > through) ready = false;
      if (!ready && !s->keyWaiting) {
        s->keyWaiting = true;
        s->keyBatch = pending;
      } else if (!ready && pending > through && pending > s->keyBatch) {
        // Written again while it waits: it might wait for ever.
        ready = timedTurn;
        wait = true;
      }
    }
    if (!ready) {
      strictWaiting_ = strictWaiting_ || wait;
      s->enlisted = true;
      readers_.push_back(id);
      continue;
    }
    if (wait && through < submitted_ + (writes_.empty() ? 0 : 1)) {
      caughtUp();
      through = written_.load();
      lastRound_ = now;
    }
    drain(id, true);
  }
}

bool Hub::withinWindow(std::unordered_map<std::string, Window>& map, const std::string& key, long long amount,
                       long long cap, long long ms) {
  const long long t = steadyMs();
  if (map.size() > 100000) {
    // Keys of windows long over are forgotten.
    for (auto it = map.begin(); it != map.end();)
      it = t - it->second.start >= ms ? map.erase(it) : std::next(it);
  }
  Window& w = map[key];
  if (w.used == 0 || t - w.start >= ms) w = Window{t, 0};
  if (w.used + amount > cap) return false;
  w.used += amount;
  return true;
}

long long Hub::guessWait(const std::string& lower, const std::string& address, const std::string& uiid) {
  const Limits& l = options_.limits;
  const long long t = steadyMs();
  auto delayAfter = [&](long long failures, long long free) {
    const long long steps = std::min<long long>(std::max(0LL, failures - free), 20);
    return std::min(l.guessDelayMaxMs, l.guessDelayMs << steps);
  };
  // `strict`: checks running at once count as guesses (an account has one
  // owner; an address may have many users logging in at the same time).
  auto waitOf = [&](std::unordered_map<std::string, Guesses>& map, const std::string& key, long long free,
                    bool strict) {
    auto it = map.find(key);
    if (it == map.end()) return 0LL;
    Guesses& g = it->second;
    if (g.pending == 0 && t - g.touched >= l.guessForgetMs) {
      map.erase(it);
      return 0LL;
    }
    if (g.failures + (strict ? g.pending : 0) < free) return 0LL;
    if (t < g.next) return g.next - t;
    // Past the free guesses: one at a time, each after a delay.
    if (strict && g.pending > 0) return std::max(1LL, l.guessDelayMs);
    return 0LL;
  };
  long long wait = waitOf(guessAddresses_, address, l.guessesPerAddress, false);
  // A device that logged in to this account before is not held up by others' guesses at it.
  auto d = devices_.find(uiid);
  const bool knownDevice = d != devices_.end() && d->second.channel == "u:" + lower;
  if (!knownDevice) wait = std::max(wait, waitOf(guessAccounts_, lower, l.guessesPerAccount, true));
  if (wait > 0) return wait;
  for (auto [map, key, free] : {std::tuple{&guessAddresses_, &address, l.guessesPerAddress},
                                std::tuple{&guessAccounts_, &lower, l.guessesPerAccount}}) {
    Guesses& g = (*map)[*key];
    if (g.failures == 0 && g.pending == 0) g.touched = t;
    ++g.pending;
    // Past the free guesses the next one waits, whatever this one's outcome.
    if (g.failures >= free) g.next = t + delayAfter(g.failures, free);
  }
  return 0;
}

void Hub::guessDone(const std::string& lower, const std::string& address, bool ok) {
  const Limits& l = options_.limits;
  const long long t = steadyMs();
  auto settle = [&](std::unordered_map<std::string, Guesses>& map, const std::string& key, long long free) {
    Guesses& g = map[key];
    if (g.pending > 0) --g.pending;
    // A right password does not clear the count (the owner logging in would
    // give a guesser fresh free guesses); only time does.
    if (ok) return;
    g.touched = t;
    ++g.failures;
    if (g.failures >= free) {
      const long long steps = std::min<long long>(g.failures - free, 20);
      g.next = t + std::min(l.guessDelayMaxMs, l.guessDelayMs << steps);
    }
  };
  settle(guessAddresses_, address, l.guessesPerAddress);
  settle(guessAccounts_, lower, l.guessesPerAccount);
  for (auto* map : {&guessAddresses_, &guessAccounts_})
    if (map->size() > 100000)
      for (auto it = map->begin(); it != map->end();)
        it = it->second.pending == 0 && t - it->second.touched >= l.guessForgetMs ? map->erase(it) : std::next(it);
}

void Hub::guessCancelled(const std::string& lower, const std::string& address) {
  for (auto* g : {&guessAddresses_[address], &guessAccounts_[lower]})
    if (g->pending > 0) --g->pending;
}

void Hub::addPartners(const Tourney& t) {
  for (const auto& a : t.players)
    for (const auto& b : t.players)
      if (a != b && a != "_random" && b != "_random") partners_[a].insert(b);
}

bool Hub::related(const std::string& lower, const std::string& otherLower) const {
  if (otherLower.empty()) return false;
  if (lower == otherLower) return true;
  auto p = partners_.find(lower);
  if (p != partners_.end() && p->second.count(otherLower)) return true;
  auto f = friends_.find(lower);
  return f != friends_.end() && f->second.count(otherLower);
}

bool Hub::strangerAllowed(const std::string& targetKey, std::size_t bytes) {
  constexpr long long kDayMs = 86400000;
  return withinWindow(strangerBytes_, targetKey, static_cast<long long>(bytes), options_.limits.strangerBytesPerDay,
                      kDayMs);
}

// Every so often the versions that every recipient's devices confirmed, and
// those no inbox holds any more, are dropped once older than the retention;
// the filter of known ids is then made again from what is left.
void Hub::maybePrune() {
  const Limits& l = options_.limits;
  if (l.pruneIntervalMs <= 0) return;
  const long long t = steadyMs();
  if (pruneBatch_ && written_.load() >= pruneBatch_) {
    pruneBatch_ = 0;
    caughtUp();
    fillIds();
    for (const auto& [id, v] : versions_) ids_.add(id);
  }
  if (nextPruneMs_ == 0) nextPruneMs_ = t + l.pruneIntervalMs;
  if (t < nextPruneMs_ || pruneBatch_) return;
  nextPruneMs_ = t + l.pruneIntervalMs;
  const long long before = now() - l.retentionMs / 1000;
  write([before](Store& st) {
    long long n = st.prune(before);
    if (n > 0) logLine("pruned " + std::to_string(n) + " confirmed messages");
  });
  touch("r:*");
  pruneBatch_ = submitted_ + 1;
}

}  // namespace vantor::server
