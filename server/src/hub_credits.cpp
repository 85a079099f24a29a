// Credits, purchases, statistics, and the hub's side of pictures.
#include "hub.h"

#include <algorithm>

#include "hub_detail.h"
#include "log.h"
#include "platform/identity.h"

namespace vantor::server {

using namespace hub_detail;

namespace {
// A device resends an unconfirmed purchase on every connection, perhaps long
// after it was made; the transaction identifier, not the age, stops repeats.
constexpr long long kReceiptMaxAge = 400LL * 24 * 3600;
}  // namespace

void Hub::creditEvent(Session& s, const Value& m) {
  std::string type = getString(m, "creditType");
  std::string claim = getString(m, "claimID");
  if (claim.empty()) claim = type;
  Value r = {{"creditType", type}, {"claimID", claim}, {"credits", 0}, {"pro", 0}};
  Account* a = account(s.account);
  long long credits = 0, proDays = 0;
  if (type == "twitter" || type == "fbLike") credits = 100;
  else if (type.rfind("rate_", 0) == 0 && type.size() > 5 && type.size() < 16) credits = 200;
  else if (type == "referredBy") {
    credits = kReferralCredits;
    proDays = kReferralProDays;
  }
  if (!a || credits == 0) {
    r["result"] = 0;
    r["error"] = 1;
    reply(s, "creditEvent", r);
    return;
  }
  Account* referrer = nullptr;
  if (type == "referredBy") {
    referrer = account(lowerAscii(claim));
    // A referral pays once a tourney was finished, and not for oneself.
    if (!referrer || referrer == a || a->won + a->lost < 1 || referrer->referralsUsed >= kMaxReferrals) {
      r["result"] = 0;
      reply(s, "creditEvent", r);
      return;
    }
  }
  // The hub is the only writer, and this is served only once every claim of
  // the account made so far is committed (serveReaders): the store knows them.
  if (store_.claimed(a->lower, type)) {
    r["result"] = 2;
    reply(s, "creditEvent", r);
    return;
  }
  write([account = a->lower, type, claim, at = now()](Store& st) {
    bool duplicate = false;
    st.claimCredit(account, type, claim, at, &duplicate);
  });
  touch("c:" + a->lower);
  auto grant = [this](Account& who, long long chips, long long days) {
    addChips(who.credits, chips);
    if (days > 0 && who.pro != 1) who.pro = std::max(who.pro, now()) + days * kProDay;
    saveAccount(who);
  };
  grant(*a, credits, proDays);
  if (referrer) {
    a->referredBy = referrer->name;
    saveAccount(*a);
    referrer->referralsUsed += 1;
    grant(*referrer, kReferralCredits, kReferralProDays);
    // The referrer hears of it as a held notice, also when offline.
    std::string id = hexOf(randomBytes(16));
    Value notice = {{"_name", "creditEvent"}, {"_id", id}, {"result", 1}, {"error", 0}, {"creditType", "referrals"},
                    {"claimID", a->name}, {"credits", kReferralCredits}, {"pro", kReferralProDays}};
    Delivery d{notice.dump(), id, "", "creditEvent", 0, true, {}};
    d.seq = addVersion(id, MessageRow{"creditEvent", "", "", "", d.body, ""});
    {
      write([channel = "u:" + referrer->lower, id, seq = d.seq](Store& st) { st.address(channel, id, seq); });
      auto it = channels_.find("u:" + referrer->lower);
      if (it != channels_.end())
        for (auto sid : it->second)
          if (Session* rs = session(sid)) deliver(*rs, d, nullptr);
    }
  }
  r["result"] = 1;
  r["credits"] = credits;
  r["pro"] = proDays;
  reply(s, "creditEvent", r);
}

Value Hub::products() const {
  Value chips = Value::object(), subscriptions = Value::object();
  const std::pair<const char*, long long> packs[] = {{"chips.1000", 1000}, {"chips.5000", 5000}, {"chips.25000", 25000}};
  int order = 1;
  for (const auto& [id, amount] : packs)
    chips[id] = {{"order", order++}, {"amount", amount}, {"extraText", ""}, {"inactive", 0}, {"disabled", 0}};
  subscriptions["subscription.1"] = {{"order", 1}, {"days", 30}, {"extraText", ""}, {"inactive", 0}, {"disabled", 0}};
  subscriptions["subscription.12"] = {{"order", 2}, {"days", 365}, {"extraText", ""}, {"inactive", 0}, {"disabled", 0}};
  return Value{{"chips", chips}, {"subscriptions", subscriptions}};
}

void Hub::purchase(Session& s, const Value& m) {
  Account* a = account(s.account);
  const Value& params = m.contains("params") ? m["params"] : Value();
  std::string product = getString(params, "productIdentifier");
  std::string identifier = getString(params, "identifier");
  auto refuse = [&](const char* why) {
    logLine("purchase of " + logSafe(product, 60) + " by " + s.name + " refused: " + why);
    reply(s, "purchase", Value{{"result", 0}, {"msg", why}});
  };
  if (!a || product.empty() || identifier.empty() || getString(params, "state") != "purchased") {
    reply(s, "purchase", Value{{"result", 0}});
    return;
  }
  // Only the store's signature makes a receipt: the client's word grants nothing.
  const std::string receipt = getString(params, "receipt");
  platform::StoreReceipt r;
  if (options_.storeKey.empty() ||
      platform::checkIdentity(platform::kStoreIdentity, receipt, getString(params, "signature"), options_.storeKey,
                              now(), kReceiptMaxAge) != platform::IdentityVerdict::Valid ||
      !platform::parseReceipt(receipt, &r) || r.identifier != identifier || r.productIdentifier != product) {
    refuse("receipt not signed by the store");
    return;
  }
  if (r.environment != "production") {
    refuse("test receipt");
    return;
  }
  // Served once every earlier write of this purchase is committed (serveReaders).
  // A device resends until it hears the answer, so its own repeat is answered
  // as the first time and grants nothing more; another account's is refused.
  std::string owner;
  long long granted = 0;
  if (store_.purchaseOf(identifier, &owner, &granted)) {
    if (owner != a->lower) {
      refuse("transaction already used");
      return;
    }
    reply(s, "purchase", Value{{"result", 1}, {"amount", granted}});
    return;
  }
  Value list = products();
  long long chips = 0, days = 0;
  for (auto& [key, p] : list["chips"].items())
    if (product.size() >= key.size() && product.compare(product.size() - key.size(), key.size(), key) == 0)
      chips = p["amount"].get<long long>();
  for (auto& [key, p] : list["subscriptions"].items())
    if (product.size() >= key.size() && product.compare(product.size() - key.size(), key.size(), key) == 0)
      days = p["days"].get<long long>();
  if (chips == 0 && days == 0) {
    refuse("unknown product");
    return;
  }
  write([identifier, account = a->lower, product, amount = chips ? chips : days, at = now()](Store& st) {
    bool duplicate = false;
    st.addPurchase(identifier, account, product, amount, at, &duplicate);
  });
  touch("p:" + identifier);
  addChips(a->credits, chips);
  if (days > 0 && a->pro != 1) a->pro = std::max(a->pro, now()) + days * kProDay;
  saveAccount(*a);
  reply(s, "purchase", Value{{"result", 1}, {"amount", chips ? chips : days}});
}

void Hub::playerStats(Session& s, const Value& m) {
  std::string player = getString(m, "player");
  Account* a = account(lowerAscii(player));
  if (!a) {
    reply(s, "playerStats", Value{{"result", 0}, {"name_lower", lowerAscii(player)}});
    return;
  }
  reply(s, "playerStats", Value{{"name_lower", a->lower}, {"credits", a->credits}, {"cost", a->cost},
                                {"profit", a->profit}, {"pro", a->pro}, {"won", a->won}, {"lost", a->lost}});
}

void Hub::matchupStats(Session& s, const Value& m) {
  std::string p1 = lowerAscii(getString(m, "p1")), p2 = lowerAscii(getString(m, "p2"));
  if (!account(p1) || !account(p2) || p1 == p2) {
    reply(s, "matchupStats", Value{{"result", 0}, {"error", 1}});
    return;
  }
  Value players = {{p1, {{"won", 0}, {"tablesWon", 0}, {"profit", 0}}}, {p2, {{"won", 0}, {"tablesWon", 0}, {"profit", 0}}}};
  long long cost = 0;
  std::vector<std::string> tids;
  // Only the pair's own settled tourneys, kept as they settle: no walk over all of them.
  auto pair = settledPairs_.find(pairKey(p1, p2));
  for (const auto& tid : pair == settledPairs_.end() ? std::vector<std::string>() : pair->second) {
    const Tourney* t = tourney(tid);
    if (!t || !t->settled || !isPlayer(*t, p1) || !isPlayer(*t, p2)) continue;
    tids.push_back(tid);
    long long stake = stakeOf(*t).value_or(0), pot = 0, profit = 0;
    if (__builtin_mul_overflow(stake, 2, &pot)) pot = 0;
    if (!addChips(cost, stake)) continue;
    if (players.contains(t->winner)) {
      players[t->winner]["won"] = players[t->winner]["won"].get<long long>() + 1;
      profit = players[t->winner]["profit"].get<long long>();
      if (addChips(profit, pot)) players[t->winner]["profit"] = profit;
    }
  }
  for (const auto& [who, n] : store_.tablesWon(tids))
    if (players.contains(who)) players[who]["tablesWon"] = n;
  reply(s, "matchupStats", Value{{"players_lower", players}, {"cost", cost}});
}

std::string Hub::pairKey(const std::string& a, const std::string& b) {
  return a < b ? a + '\n' + b : b + '\n' + a;
}

void Hub::addSettled(const Tourney& t) {
  std::set<std::string> pairs;
  for (const auto& a : t.players)
    for (const auto& b : t.players)
      if (a < b && isPlayer(t, a) && isPlayer(t, b)) pairs.insert(pairKey(a, b));
  for (const auto& k : pairs) settledPairs_[k].push_back(t.tid);
}

// ---------------------------------------------------------------------------
// Pictures

Hub::UploadCheck Hub::uploadCheck(const std::string& user) {
  UploadCheck c;
  Account* a = account(lowerAscii(user));
  if (!a) return c;
  c.known = true;
  c.lower = a->lower;
  c.password = PasswordHash{a->salt, a->hash, a->iterations};
  c.gcId = a->gcId;
  c.fbId = a->fbId;
  return c;
}

void Hub::setImageTime(const std::string& lower) {
  if (Account* a = account(lower)) {
    a->imageTime = now();
    saveAccount(*a);
  }
}

}  // namespace vantor::server
