// Tourneys: creation, rows, stakes, settling and the open offers.
#include "hub.h"

#include <algorithm>
#include <utility>

#include "hub_detail.h"
#include "log.h"

namespace vantor::server {

using namespace hub_detail;

// An empty or unknown id gives nullptr, so callers test before use. Otherwise the pointer is to
// the entry in tourneys_ itself: changes made through it stay in memory, and reach the store only
// with saveTourney.
Tourney* Hub::tourney(const std::string& tid) {
  if (tid.empty()) return nullptr;
  auto it = tourneys_.find(tid);
  return it == tourneys_.end() ? nullptr : &it->second;
}

// An open seat sits in the player list as "_random", so without the explicit test that word would
// pass as a player, for instance as a row's winner.
bool Hub::isPlayer(const Tourney& t, const std::string& lower) const {
  return !lower.empty() && lower != "_random" && contains(t.players, lower);
}

// Each nullptr here makes relay refuse the row, and nothing is stored or charged before the last
// check has passed.
Tourney* Hub::createTourney(Session& s, const Value& m, const std::string& tid) {
  std::vector<std::string> names = namesIn(m.contains("players") ? m["players"] : Value());
  if (names.size() != 2) return nullptr;
  std::vector<std::string> lowers;
  for (const auto& n : names) lowers.push_back(n == "_random" ? "_random" : lowerAscii(n));
  // Also turns away two open seats, since both entries are then "_random".
  if (lowers[0] == lowers[1]) return nullptr;
  if (lowerAscii(getString(m, "creator")) != s.account || !contains(lowers, s.account)) return nullptr;
  for (const auto& l : lowers)
    if (l != "_random" && !accounts_.count(l)) return nullptr;
  long long bet = wholeOr(m, "bet", 0), gcount = wholeOr(m, "gcount", 0);
  if (!kTourneyBuyIns.count(bet) || !kTourneyTables.count(gcount)) return nullptr;
  // A stake beyond the creator's chips is not offered at all.
  Account* creator = account(s.account);
  if (!creator || creator->credits < bet * gcount) return nullptr;

  Tourney t;
  t.tid = tid;
  t.creator = s.account;
  t.players = lowers;
  // Names take the account's own spelling, not the client's. They stay index for index with the
  // players, which changeRandom relies on when it fills the seat.
  for (std::size_t i = 0; i < names.size(); ++i) t.names.push_back(lowers[i] == "_random" ? "_random" : accounts_[lowers[i]].name);
  t.random = contains(lowers, std::string("_random"));
  t.open = t.random;
  t.bet = bet;
  t.gcount = gcount;
  t.gametype = wholeOr(m, "gametype", 0);
  t.structure = wholeOr(m, "structure", 0);
  t.created = now();
  auto& stored = tourneys_[tid] = std::move(t);
  addPartners(stored);
  // A charge that succeeds also saves the tourney, so there is no separate save here.
  charge(stored, s.account);
  if (stored.open) streamPublic(offerEntry(stored));
  return &stored;
}

// Runs after relay's checks on the player and the stakes. The three tourney steps go in order and
// see each other's changes: one row that carries both an acceptance and a backed winner is
// accepted, charged and settled in a single call.
void Hub::applyRow(Tourney& t, const Value& m, const std::string& kind) {
  if (kind == "game") {
    std::string gid = getString(m, "gid");
    if (gid.empty()) gid = getString(m, "_id");
    write([gid, tid = t.tid, winner = getString(m, "winner")](Store& st) { st.saveGame(gid, tid, winner); });
    return;
  }
  if (kind != "tourney") return;
  bool changed = false;
  const bool accepted = flag(m, "accepted"), declined = flag(m, "declined"), cancelled = flag(m, "cancelled"),
             timedout = flag(m, "timedout");
  // With "accepted" and "declined" both set, this is skipped and the next step closes the tourney;
  // with "accepted" and "timedout", the acceptance wins, as the next step then finds t.accepted
  // set.
  if (!t.accepted && !t.closed && accepted && !declined && !cancelled) {
    t.accepted = true;
    for (const auto& p : t.players)
      if (p != "_random" && !contains(t.charged, p)) charge(t, p);
    changed = true;
  }
  if (!t.accepted && !t.closed && (declined || cancelled || timedout)) {
    // Never played: the creator has the buy-in back.
    t.closed = true;
    if (t.open) closeOffer(t);
    // Loops over a copy because refund erases from t.charged, which would invalidate the iterators
    // of a loop over the list itself.
    for (auto p : std::vector<std::string>(t.charged)) refund(t, p);
    changed = true;
  }
  std::string winner = lowerAscii(getString(m, "winner"));
  // t.settled keeps a repeated final row from paying the pot twice.
  if (t.accepted && !t.settled && winner.size() > 1 && isPlayer(t, winner) && endBacked(t, m, winner)) {
    settle(t, winner);
    changed = true;
  }
  if (changed) saveTourney(t);
}

// Changes nothing, so relay can refuse the row before applyRow acts on it. The flags tested must
// match the acceptance test in applyRow, or chips could be taken without this check.
bool Hub::stakesCovered(const Tourney& t, const Value& m) {
  // Only an acceptance takes chips now: from each player not charged yet.
  if (t.accepted || t.closed || !flag(m, "accepted") || flag(m, "declined") || flag(m, "cancelled")) return true;
  auto stake = stakeOf(t);
  if (!stake) return false;
  for (const auto& p : t.players) {
    if (p == "_random" || contains(t.charged, p)) continue;
    Account* a = account(p);
    if (!a || a->credits < *stake) return false;
  }
  return true;
}

// Does nothing for a player already in t.charged, so a stake is taken once. The sums are done on
// copies and kept only if both fit: 5000 credits with a stake of 3000 become 2000 and cost grows
// by 3000, while 2000 credits would give -1000 and leave the account as it was.
void Hub::charge(Tourney& t, const std::string& lower) {
  Account* a = account(lower);
  if (!a || contains(t.charged, lower)) return;
  auto buyIn = stakeOf(t);
  long long credits = a->credits, cost = a->cost;
  if (!buyIn || !addChips(credits, -*buyIn) || credits < 0 || !addChips(cost, *buyIn)) {
    logLine("tourney " + t.tid + ": the stake of " + a->name + " cannot be taken");
    return;
  }
  a->credits = credits;
  a->cost = cost;
  t.charged.push_back(lower);
  saveAccount(*a);
  saveTourney(t);
}

// Saves the account but not the tourney: the caller must save the shortened t.charged, as applyRow
// does.
void Hub::refund(Tourney& t, const std::string& lower) {
  Account* a = account(lower);
  auto it = std::find(t.charged.begin(), t.charged.end(), lower);
  if (!a || it == t.charged.end()) return;
  // Only what was taken (so it fitted) goes back.
  auto buyIn = stakeOf(t);
  long long credits = a->credits, cost = a->cost;
  if (!buyIn || !addChips(credits, *buyIn) || !addChips(cost, -*buyIn)) {
    logLine("tourney " + t.tid + ": the stake of " + a->name + " cannot be given back");
    return;
  }
  a->credits = credits;
  a->cost = cost;
  t.charged.erase(it);
  saveAccount(*a);
}

void Hub::settle(Tourney& t, const std::string& winnerLower) {
  auto stake = stakeOf(t);
  long long pot = 0;
  // The builtin stores the wrapped product even when it overflows, hence the reset to 0 below.
  if (!stake || __builtin_mul_overflow(*stake, static_cast<long long>(t.charged.size()), &pot)) {
    logLine("tourney " + t.tid + ": the pot does not add up; nothing paid");
    pot = 0;
  }
  // With a stake of 3000 and two players charged the pot is 6000. The winner's profit grows by the
  // whole 6000; his own 3000 is already counted in cost. Wins and losses are counted even when
  // nothing is paid.
  for (const auto& p : t.players) {
    Account* a = account(p);
    if (!a) continue;
    if (p == winnerLower) {
      long long credits = a->credits, profit = a->profit;
      if (addChips(credits, pot) && addChips(profit, pot)) {
        a->credits = credits;
        a->profit = profit;
      } else {
        logLine("tourney " + t.tid + ": the pot does not fit the balance of " + a->name + "; nothing paid");
      }
      a->won += 1;
    } else {
      a->lost += 1;
    }
    saveAccount(*a);
  }
  t.settled = true;
  t.winner = winnerLower;
  addSettled(t);
}

Value Hub::offerEntry(const Tourney& t) const {
  Value players = Value::array();
  for (const auto& n : t.names) players.push_back({{"name", n}});
  return Value{{"_name", "getPublic"}, {"tid", t.tid},       {"players", players}, {"gcount", t.gcount},
               {"gametype", t.gametype}, {"structure", t.structure}, {"bet", t.bet}};
}

void Hub::streamPublic(const Value& entry) {
  for (auto& [id, s] : sessions_)
    if (s.listensPublic) emit(s, entry);
}

// Leaves saving to the caller. The early return means listeners get one removal for an offer,
// however often this is called.
void Hub::closeOffer(Tourney& t) {
  if (!t.open) return;
  t.open = false;
  write([channel = "r:" + t.tid](Store& st) { st.forgetChannel(channel); });
  touch("r:" + t.tid);
  streamPublic(Value{{"_name", "getPublic"}, {"remove", t.tid}});
}

void Hub::changeRandom(Session& s, const Value& m) {
  Tourney* t = tourney(getString(m, "param"));
  std::string newTo = lowerAscii(getString(m, "newTo"));
  if (t && !s.account.empty() && t->creator == s.account) {
    // The creator's device confirming who took the seat: the messages were
    // readdressed when the seat was taken, and no answer is expected.
    if (t->matched != newTo) logLine("changeRandom from creator " + s.name + " names another player; ignored");
    return;
  }
  // The reason goes to the log only; the client just gets result 0.
  auto refuse = [&](const char* why) {
    logLine(std::string("join refused for ") + s.name + ": " + why);
    reply(s, "changeRandom", Value{{"result", 0}});
  };
  // Must come first, as the checks after it dereference t.
  if (getString(m, "field") != "tid" || !t) return refuse("no such tourney");
  if (s.account.empty() || newTo != s.account) return refuse("a player can only seat himself");
  if (!t->open || t->closed) return refuse("the seat is taken");
  auto stake = stakeOf(*t);
  Account* joiner = account(s.account);
  // Only checks the balance. The joiner is not in t.charged yet, so the stake is taken when an
  // accepting row reaches applyRow.
  if (!stake || !joiner || joiner->credits < *stake) return refuse("the stake is beyond the balance");

  // The one winner of a join race: the first join handled takes the seat.
  t->open = false;
  // From here channelFor routes "_random" to this account, and deliver puts the player's name in
  // its place in stored messages.
  t->matched = s.account;
  for (std::size_t i = 0; i < t->players.size(); ++i)
    if (t->players[i] == "_random") {
      t->players[i] = s.account;
      t->names[i] = s.name;
    }
  addPartners(*t);
  // Served once every write to the seat's channel is committed (serveReaders).
  auto held = store_.addressedTo("r:" + t->tid);
  // Queued ahead of forgetChannel, so the messages have their new addressee before the seat's
  // channel goes.
  for (const auto& h : held) write([channel = s.channel, id = h.id, seq = h.seq](Store& st) { st.address(channel, id, seq); });
  write([channel = "r:" + t->tid](Store& st) { st.forgetChannel(channel); });
  touch("r:" + t->tid);
  saveTourney(*t);
  reply(s, "changeRandom", Value{{"result", 1}, {"tid", t->tid}});
  streamPublic(Value{{"_name", "getPublic"}, {"remove", t->tid}});
  if (!flag(m, "skipNotify")) push(t->creator, s.name + " joined your tournament!", "joined");
  logLine("user " + s.name + " took the open seat of tourney " + t->tid);

  // What the seat holds goes to the new player's devices now.
  auto it = channels_.find(s.channel);
  if (it == channels_.end()) return;
  // Includes the joining connection itself. A session still in its replay is passed over by
  // deliver and gets these later, through the addresses written above.
  for (auto sid : it->second) {
    Session* r = session(sid);
    if (!r) continue;
    for (const auto& h : held) {
      // Not marked fresh, so deliver looks up who already has a row instead of sending an empty
      // "_deliveredTo".
      Delivery d{h.body, h.id, h.tid, h.kind, h.seq, false, {}};
      deliver(*r, d, nullptr);
    }
  }
}

}  // namespace vantor::server
