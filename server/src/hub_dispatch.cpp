// Dispatch: what each message and request a session sends leads to.
#include "hub.h"

#include <algorithm>
#include <chrono>

#include "hub_detail.h"
#include "log.h"

namespace vantor::server {

using namespace hub_detail;

void Hub::handle(Session& s, Value& m) {
  if (!m.is_object()) return;
  auto nameIt = m.find("_name");
  if (nameIt == m.end() || !nameIt->is_string()) {
    logLine("message without _name from " + (s.subscribed ? s.name : s.link->peer()) + " ignored");
    return;
  }
  const std::string name = nameIt->get<std::string>();
  // A replay waiting for receipts that do not come goes on once a while has passed.
  if (s.replayStalled && std::chrono::steady_clock::now() - s.replayWrittenAt >=
                             std::chrono::milliseconds(options_.limits.replayReceiptWaitMs)) {
    s.replayStalled = false;
    replayMore(s);
  }
  if (name == "subscribe") {
    if (s.subscribed) {
      logLine("second subscribe from " + s.name + " ignored");
      return;
    }
    subscribe(s, m);
    return;
  }
  if (!s.subscribed) {
    logLine("\"" + logSafe(name, 40) + "\" before subscribe from " + s.link->peer() + " ignored");
    return;
  }
  if (s.account.empty() && !kBeforeLogIn.count(name)) {
    logLine("\"" + logSafe(name, 40) + "\" from device " + s.name + " refused: not logged in");
    // A request hears so; nothing that reads as a message from a player or the server goes back.
    if (!m.contains("to") && !kRelayed.count(name) && name != "connected" && name != "syncComplete" &&
        name != "disconnected")
      reply(s, name, Value{{"result", 0}, {"error", 1}, {"msg", "log in first"}});
    return;
  }
  if (m.contains("to")) {
    if (!kRelayed.count(name)) {
      logLine("refused to relay \"" + logSafe(name, 40) + "\" from " + s.name);
      return;
    }
    relay(s, m, name);
    return;
  }
  handleRequest(s, name, m);
}

void Hub::handleRequest(Session& s, const std::string& name, Value& m) {
  if (name == "ping") {
    Value pong = {{"_name", "pong"}};
    if (m.contains("_time")) pong["_time"] = m["_time"];
    emit(s, pong);
  } else if (name == "pong") {
    // The connection layer counts any data as a sign of life.
  } else if (name == "rcpt") {
    receipt(s, m);
  } else if (name == "setAsDeleted") {
    std::string kind = getString(m, "name"), field = getString(m, "field"), param = getString(m, "param");
    if (kind.empty() || param.empty() || (field != "tid" && field != "_id" && field != "name")) return;
    write([channel = s.channel, kind, field, param](Store& st) { st.forget(channel, kind, field, param); });
    // Notes about one's own picture that others have not taken yet are dropped too.
    if (kind == "newProfilePic" && field == "name" && !s.account.empty() && lowerAscii(param) == s.account) {
      write([name = s.name, kind, subject = lowerAscii(param)](Store& st) { st.forgetSentBy(name, kind, subject); });
      touch("r:*");  // from every channel, open seats among them
    }
  } else if (name == "addToField") {
    Tourney* t = tourney(getString(m, "rowID"));
    if (!t || getString(m, "field") != "deleted" || s.account.empty()) return;
    if (lowerAscii(getString(m, "add")) != s.account || !isPlayer(*t, s.account)) {
      logLine("addToField refused for " + s.name);
      return;
    }
    if (!contains(t->deleted, s.name)) t->deleted.push_back(s.name);
    saveTourney(*t);
  } else if (name == "confirmEnd") {
    confirmEnd(s, m);
  } else if (name == "publicRemove") {
    Tourney* t = tourney(getString(m, "tourneyID"));
    if (t && t->creator == s.account && t->open) {
      // A withdrawn offer was never played: the creator has the buy-in back.
      closeOffer(*t);
      t->closed = true;
      for (auto p : std::vector<std::string>(t->charged)) refund(*t, p);
      saveTourney(*t);
    }
  } else if (name == "changeRandom") {
    changeRandom(s, m);
  } else if (name == "getPublic") {
    s.listensPublic = true;
    bool any = false;
    for (const auto& [tid, t] : tourneys_) {
      if (!t.open) continue;
      Value entry = offerEntry(t);
      emit(s, entry);
      any = true;
    }
    if (!any) emit(s, Value{{"_name", "getPublic"}, {"result", 0}});
  } else if (name == "stopRandom") {
    s.listensPublic = false;
  } else if (name == "userExists") {
    std::string n = trimmed(getString(m, "name"));
    Account* a = account(lowerAscii(n));
    Value r = {{"result", a ? 1 : 0}};
    r["name"] = a ? a->name : n;
    reply(s, name, r);
  } else if (name == "newUser") {
    newUser(s, m);
  } else if (name == "login") {
    login(s, m);
  } else if (name == "resetPassword") {
    std::string search = trimmed(getString(m, "searchString"));
    Account* a = nullptr;
    bool byMail = search.find('@') != std::string::npos;
    if (byMail) {
      for (auto& [k, acc] : accounts_)
        if (!acc.email.empty() && lowerAscii(acc.email) == lowerAscii(search)) a = &acc;
    } else {
      a = account(lowerAscii(search));
    }
    std::string result;
    const Limits& l = options_.limits;
    if (!withinWindow(resetAddresses_, s.link->address(), 1, l.resetsPerAddress, l.resetIntervalMs)) {
      reply(s, name, Value{{"result", "try later"}, {"msg", "Too many password reset requests; try again later."}});
      return;
    }
    if (!a) result = byMail ? "email not found" : "user not found";
    else if (a->email.empty()) result = "email not registered";
    else {
      // No mail service here: the request is recorded for the operator to
      // send, once per account in a while however often it is asked.
      if (withinWindow(resetAccounts_, a->lower, 1, 1, l.resetIntervalMs))
        write([to = a->email, body = "A password reset was asked for the account " + a->name + ".", at = now()](Store& st) {
          st.addMail(to, "Password reset", body, at);
        });
      result = "password reset";
    }
    reply(s, name, Value{{"result", result}});
  } else if (name == "changePassword") {
    changePassword(s, m);
  } else if (name == "changeEmail") {
    Account* a = account(s.account);
    if (!a || lowerAscii(getString(m, "name")) != s.account) {
      reply(s, name, Value{{"result", 0}});
      return;
    }
    a->email = trimmed(getString(m, "newEmail"));
    saveAccount(*a);
    reply(s, name, Value::object());
  } else if (name == "getEmail") {
    Account* a = account(s.account);
    if (!a || lowerAscii(getString(m, "name")) != s.account) {
      reply(s, name, Value{{"result", 0}});
      return;
    }
    reply(s, name, Value{{"email", a->email}});
  } else if (name == "addFacebookInfo" || name == "addGameCenterInfo") {
    Account* a = account(s.account);
    bool fb = name == "addFacebookInfo";
    std::string id;
    if (!a || !linkIdFrom(m, fb ? "facebookID" : "gameCenterID", fb ? "facebookSecret" : "gameCenterSecret", &id)) {
      logLine(name + " refused for " + s.name);
      return;
    }
    auto& index = fb ? fbIndex_ : gcIndex_;
    auto owner = index.find(id);
    if (owner != index.end() && owner->second != a->lower) {
      logLine(name + ": that id belongs to another account; refused for " + s.name);
      return;
    }
    if (fb) {
      if (!a->fbId.empty()) fbIndex_.erase(a->fbId);
      a->fbId = id;
      a->fbName = getString(m, "facebookName");
    } else {
      if (!a->gcId.empty()) gcIndex_.erase(a->gcId);
      a->gcId = id;
      a->gcAlias = getString(m, "gameCenterAlias");
    }
    index[id] = a->lower;
    saveAccount(*a);
  } else if (name == "facebookUserExists") {
    auto it = fbIndex_.find(trimmed(getString(m, "facebookID")));
    Account* a = it == fbIndex_.end() ? nullptr : account(it->second);
    Value r = {{"result", a ? 1 : 0}};
    if (a) r["name"] = a->name;
    reply(s, name, r);
  } else if (name == "getFriends") {
    if (s.account.empty()) {
      reply(s, name, Value{{"result", 0}, {"error", 1}});
      return;
    }
    // Served in a round, once its session's earlier writes are committed.
    reply(s, name, Value{{"names", store_.friendsOf(s.account)}});
  } else if (name == "addFriend" || name == "deleteFriend") {
    Account* f = account(lowerAscii(getString(m, "name")));
    if (s.account.empty() || !f) return;
    bool add = name == "addFriend";
    if (add) friends_[s.account].insert(f->lower);
    else if (auto it = friends_.find(s.account); it != friends_.end()) it->second.erase(f->lower);
    write([add, owner = s.account, other = f->name](Store& st) {
      if (add) st.addFriend(owner, other);
      else st.deleteFriend(owner, other);
    });
  } else if (name == "getGameCenterFriends" || name == "getFacebookFriends") {
    auto& index = name == "getGameCenterFriends" ? gcIndex_ : fbIndex_;
    Value names = Value::array();
    const Value& ids = m.contains("IDs") ? m["IDs"] : Value();
    if (ids.is_array()) {
      std::size_t n = 0;
      for (const auto& id : ids) {
        if (++n > 5000) break;
        if (!id.is_string() && !id.is_number()) continue;
        auto it = index.find(id.is_string() ? id.get<std::string>() : platform::scalarText(id));
        if (it != index.end() && it->second != s.account) names.push_back(accounts_[it->second].name);
      }
    }
    reply(s, name, Value{{"names", names}});
  } else if (name == "playerStats") {
    playerStats(s, m);
  } else if (name == "matchupStats") {
    matchupStats(s, m);
  } else if (name == "creditEvent") {
    creditEvent(s, m);
  } else if (name == "getImageTime") {
    std::string n = getString(m, "name");
    Account* a = account(lowerAscii(n));
    emit(s, Value{{"_name", "profilePicTime"}, {"name", a ? a->name : n}, {"imageUploaded", a ? a->imageTime : 0},
                  {"_time", now()}});
  } else if (name == "addDeviceID") {
    std::string token = getString(m, "deviceID").substr(0, 512), player = getString(m, "gameThriveID").substr(0, 512);
    auto d = devices_.find(s.uiid);
    if (d != devices_.end()) {
      d->second.pushDevice = token;
      d->second.pushPlayer = player;
    }
    write([uiid = s.uiid, token, player, type = getString(m, "deviceType").substr(0, 32)](Store& st) {
      st.setDevicePush(uiid, token, player, type);
    });
  } else if (name == "deviceInfo") {
    if (m.contains("deviceInfo"))
      write([uiid = s.uiid, info = platform::compactJson(m["deviceInfo"]).substr(0, 8192)](Store& st) {
        st.setDeviceField(uiid, "info", info);
      });
  } else if (name == "badge") {
    write([uiid = s.uiid, badge = platform::scalarText(m.value("count", Value(0))).substr(0, 32)](Store& st) {
      st.setDeviceField(uiid, "badge", badge);
    });
  } else if (name == "logError") {
    const Limits& l = options_.limits;
    constexpr long long kHourMs = 3600000;
    if (!withinWindow(errorReports_, "n:" + s.name, 1, l.errorReportsPerHour, kHourMs) ||
        !withinWindow(errorReports_, "a:" + s.link->address(), 1, l.errorReportsPerHour, kHourMs))
      return;
    write([from = s.name, tid = getString(m, "tid").substr(0, 128),
           txt = getString(m, "txt").substr(0, static_cast<std::size_t>(l.errorReportBytes)),
           at = now()](Store& st) { st.addClientError(from, tid, txt, at); });
  } else if (name == "notification") {
    // A nudge: a push text for another player, from a logged-in player only.
    Account* to = account(lowerAscii(getString(m, "notifyUser")));
    if (s.account.empty() || !to || to->lower == s.account) return;
    push(to->lower, getString(m, "txt").substr(0, 512), "nudge");
  } else if (name == "connectionTest") {
    Value r = Value::object();
    if (m.contains("_time")) r["clientTime"] = m["_time"];
    reply(s, name, r);
  } else if (name == "getProducts") {
    reply(s, name, Value{{"products", products()}});
  } else if (name == "purchase") {
    purchase(s, m);
  } else if (name == "connected" || name == "syncComplete" || name == "disconnected") {
    logLine("refused \"" + name + "\" from " + s.name + ": the server sends it");
  } else {
    reply(s, name, Value{{"result", 0}, {"error", 1}, {"msg", "unknown request"}});
  }
}

}  // namespace vantor::server
