/*
 * Holds the device's account record and turns account actions into messages to the game server.
 * Sign-up and log-in share one path: a request goes out, a positive reply leads to
 * logUserInLocally, which writes the row, and setUser reads it back into the fields. The store is
 * thus the source of the record, and code that changes it calls setUser afterwards. Replies arrive
 * later through callbacks that capture this, so the User must outlive its pending requests.
 */
#include "modules/user/User.h"

#include <tuple>

#include "config.h"
#include "functions/general.h"
#include "modules/Cryption.h"
#include "modules/Encoding.h"
#include "modules/Db.h"
#include "modules/I18N.h"
#include "platform/digest.h"
#include "platform/text.h"

namespace vantor {


namespace {


using platform::field;

void serverErrorPopup() {
  PopupOptions p;
  p.title = _l.get("server_error_title");
  p.text = _l.get("server_error_msg");
  p.buttons.push_back({_l.get("button_ok"), nullptr, false});
  popupQueue().show(p);
}

}  // namespace

void User::setUser() {
  DbUser row = Db.getUser();
  name = row.name;
  id = row.id;
  uiid = row.uiid;
  pw = row.pw;
  gameCenter = row.gameCenter;
  facebook = row.facebook;
  // Debug ids replace the linked ids in memory after the row is copied; done earlier, the row
  // would overwrite them. Nothing is written back to the store here.
  for (auto [sw, target] : {std::pair{"gameCenterUser", &gameCenter}, std::pair{"facebookUser", &facebook}}) {
    const platform::Value& d = _debug.get(sw);
    if (d.is_object() && d.contains("id")) *target = platform::scalarText(d["id"]);
  }
}

platform::Value User::getLoginInfo() const {
  if (!isLoggedIn()) return platform::Value();
  platform::Value info = {{"name", name}, {"appv", _version}};
  // An account without a stored digest sends false, so the pw key is present either way.
  info["pw"] = pw ? platform::Value(*pw) : platform::Value(false);
  // Only the network itself can vouch for a linked id: each goes with the
  // assertion its connector holds for that same id now, or not at all.
  auto& s = accountServices();
  for (auto [stored, identity, idKey, secretKey] :
       {std::tuple{&gameCenter, s.gameNetwork(), "gameCenterID", "gameCenterSecret"},
        std::tuple{&facebook, s.socialNetwork(), "facebookID", "facebookSecret"}}) {
    // If the stored id is "G1" but the connector is now signed in as "G2", neither the id nor the
    // secret is added; the name and pw still go out.
    if (!*stored || identity.id != **stored || identity.secret.empty()) continue;
    info[idKey] = **stored;
    info[secretKey] = identity.secret;
  }
  return info;
}

std::optional<std::string> User::passwordDigest(const std::optional<std::string>& password) {
  if (!password) return std::nullopt;
  // Trimming comes before the blank check, so "   " gives none, and " abc " gives the same digest
  // as "abc". Changing this would stop existing digests from matching.
  std::string t = trim(*password);
  if (t.empty()) return std::nullopt;
  return platform::md5Hex(t);
}

User::NameCheck User::isUserNameValide(const std::string& userName, bool gameNetwork) const {
  auto& s = accountServices();
  NameCheck r;
  std::string label;
  // Length is tested before characters, so "!" is reported as too short, not as invalid. size()
  // counts bytes, so a UTF-8 character outside ASCII counts as more than one.
  if (userName.size() < 2) {
    label = "Too short. Game Network ";
    r.title = _l.get("username_too_short_title");
    r.text = _l.get("username_too_short_msg");
  } else if (userName.size() > static_cast<size_t>(_maximumUserNameLength)) {
    label = "Too long. Game Network ";
    r.title = _l.get("username_too_long_title");
    r.text = _l.get("username_too_long_msg", {std::to_string(_maximumUserNameLength)});
  } else {
    if (platform::lettersAndDigits(userName)) {
      label = "OK. Game Network ";
      r.valid = true;
    } else {
      label = "Invalid. Game Network ";
      r.title = _l.get("username_invalid_characters_title");
      r.text = _l.get("username_invalid_characters_msg");
    }
  }
  // The label ends in a space and takes the flag as text, for example "OK. Game Network false".
  // The event is sent for refused names too.
  s.analyticsEvent("Log in", "User name validity", label + (gameNetwork ? "true" : "false"));
  return r;
}

void User::sendUserExistsRequest(const std::string& userName, MessageCallback callback) {
  // Trimmed as in makeUser, so the name checked is the name that sign-up would send.
  accountServices().send({{"_name", "userExists"}, {"name", trim(userName)}}, std::move(callback));
}

void User::makeUser(const std::string& userName, const std::optional<std::string>& password,
                    const std::optional<std::string>& email) {
  auto& s = accountServices();
  std::string trimmedName = trim(userName);
  platform::Value msg = {{"_name", "newUser"}, {"name", trimmedName}};
  // Without a usable password the key is left out, not sent empty.
  if (auto digest = passwordDigest(password)) msg["pw"] = *digest;
  if (email) msg["email"] = trim(*email);
  NetworkIdentity gc = s.gameNetwork();
  if (gc.loggedIn) {
    msg["gameCenterID"] = gc.id;
    msg["gameCenterAlias"] = Encoding::utf8_encode(gc.name);
    msg["gameCenterSecret"] = gc.secret;
  }
  NetworkIdentity fb = s.socialNetwork();
  if (fb.loggedIn) {
    msg["facebookID"] = fb.id;
    msg["facebookName"] = Encoding::utf8_encode(fb.name);
    msg["facebookSecret"] = fb.secret;
  }
  s.showWait(_defaultTimeOut);
  // Kept in a member for the reply to read, so a second sign-up started before the first reply
  // would restart the measurement.
  signUpStart_ = s.elapsedMs();
  // Captures the password as typed, not its digest, because logUserInLocally passes the text on
  // and the store does the hashing. The trimmed name is captured so that the local account matches
  // the one requested.
  s.send(msg, [this, trimmedName, password](const platform::Value& reply) {
    auto& sv = accountServices();
    sv.hideWait();
    double ms = sv.elapsedMs() - signUpStart_;
    if (binToBool(field(reply, "result"))) {
      sv.analyticsTiming("New user", "Create user response", ms, "Success");
      logUserInLocally(trimmedName, password, true, field(reply, "credits"));
    } else {
      sv.analyticsTiming("New user", "Create user response", ms, "Fail");
      sv.analyticsError("Error from server creating user");
      serverErrorPopup();
    }
  });
}

void User::logIn(const std::optional<std::string>& userName, const std::optional<std::string>& password,
                 MessageCallback callback) {
  auto& s = accountServices();
  s.showWait(_defaultTimeOut);
  logInStart_ = s.elapsedMs();
  sendLoginRequest(userName, password, [this, password, callback](const platform::Value& reply) {
    auto& sv = accountServices();
    sv.hideWait();
    sv.analyticsTiming("Login", "Server response", sv.elapsedMs() - logInStart_, "");
    platform::Value result = field(reply, "result");
    // Success stores nothing yet: the account becomes local when the player presses yes. The name
    // shown and stored comes from the reply, since the request may have been sent without one.
    if (binToBool(result)) {
      sv.analyticsEvent("Log in", "Server response", "OK");
      std::string accountName = platform::getString(reply, "name");
      PopupOptions p;
      p.title = _l.get("login_autologin_popup_title");
      p.text = _l.get("login_autologin_popup_msg", {accountName});
      p.buttons.push_back({_l.get("button_no"), nullptr, true});
      p.buttons.push_back({_l.get("button_yes"), [this, accountName, password] {
                             logUserInLocally(accountName, password, false, platform::Value());
                           }});
      popupQueue().show(p);
    } else if (result == "no user") {
      sv.analyticsEvent("Log in", "Server response", "No user");
    } else if (result == "wrong password") {
      sv.analyticsEvent("Log in", "Server response", "Wrong password");
    } else if (binToBool(field(reply, "error"))) {
      sv.analyticsEvent("Log in", "Server response", "Error");
      serverErrorPopup();
    }
    // Runs once the popup is queued, without waiting for the player's choice, so a positive reply
    // here does not mean that the account is already local. A result matching no branch above
    // still reaches the callback.
    if (callback) callback(reply);
  });
}

void User::sendLoginRequest(const std::optional<std::string>& userName, const std::optional<std::string>& password,
                            MessageCallback callback) {
  auto& s = accountServices();
  // The uiid is sent with each log-in; name, password and network ids are added when present, so a
  // log-in without a typed name is possible.
  platform::Value msg = {{"_name", "login"}, {"uiid", uiid}};
  if (auto digest = passwordDigest(password)) msg["pw"] = *digest;
  if (userName) msg["name"] = trim(*userName);
  NetworkIdentity gc = s.gameNetwork();
  // An id is sent together with its secret or not at all.
  if (!gc.id.empty() && !gc.secret.empty()) {
    msg["gameCenterID"] = gc.id;
    msg["gameCenterSecret"] = gc.secret;
  }
  NetworkIdentity fb = s.socialNetwork();
  if (!fb.id.empty() && !fb.secret.empty()) {
    msg["facebookID"] = fb.id;
    msg["facebookSecret"] = fb.secret;
  }
  s.send(msg, std::move(callback));
}

bool User::logUserInLocally(const std::string& userName, const std::optional<std::string>& password, bool isNew,
                            const platform::Value& credits) {
  // Names compare without ASCII case: with "Anna" local, "anna" returns false and leaves the
  // store, the scene and the channel alone.
  if (Cryption::lowerAscii(name) == Cryption::lowerAscii(userName)) return false;
  auto& s = accountServices();
  // The store hashes what it is given: the trimmed password, so that the
  // stored digest is the one the server accepted.
  std::optional<std::string> typed;
  if (password && !trim(*password).empty()) typed = trim(*password);
  NetworkIdentity gc = s.gameNetwork();
  NetworkIdentity fb = s.socialNetwork();
  // An empty network id becomes none, so the row does not hold an empty string as a linked id.
  Db.makeUser(userName, typed, gc.id.empty() ? std::nullopt : std::optional<std::string>(gc.id),
             fb.id.empty() ? std::nullopt : std::optional<std::string>(fb.id));
  // Reloading fills name from the stored row. The check below and setChannel at the end both
  // depend on it.
  setUser();
  if (!isLoggedIn()) {
    // The row did not reach the store (the store reported why): opening the
    // lobby now would show an account that the next start does not have.
    s.console("The local user could not be stored");
    return false;
  }
  platform::Value params = {{"newUser", false}};
  // The credits are passed on for a new account; a log-in ignores them, which is why logIn can
  // hand over a null value.
  if (isNew) {
    params["newUser"] = true;
    params["newUserCredits"] = credits;
  } else {
    params["loggingIn"] = true;
  }
  popupQueue().gotoScene("scenes.scene_main", sceneOptions(params));
  s.setChannel(name);
  return true;
}

void User::sendPasswordResetRequest(const std::string& searchString, MessageCallback callback) {
  accountServices().send({{"_name", "resetPassword"}, {"searchString", searchString}}, std::move(callback));
}

void User::sendPasswordChangeRequest(const std::string& userName, const std::optional<std::string>& oldDigest,
                                     const std::string& newPassword, MessageCallback callback) {
  platform::Value msg = {{"_name", "changePassword"}, {"name", userName}};
  // The old password arrives as a digest and goes out unchanged, while the new one arrives as text
  // and is hashed here. Passing the old one as text would send something other than a digest.
  msg["oldPw"] = oldDigest ? platform::Value(*oldDigest) : platform::Value(false);
  auto digest = passwordDigest(newPassword);
  msg["newPw"] = digest ? platform::Value(*digest) : platform::Value(false);
  // Only sends the request: the stored digest and pw stay as they are, whatever the reply says.
  accountServices().send(msg, std::move(callback));
}

void User::sendEmailChangeRequest(const std::string& userName, const std::string& newEmail,
                                  MessageCallback callback) {
  accountServices().send({{"_name", "changeEmail"}, {"name", userName}, {"newEmail", newEmail}},
                         std::move(callback));
}

void User::addFacebookInfo() {
  auto& s = accountServices();
  NetworkIdentity fb = s.socialNetwork();
  if (fb.id.empty()) return;
  s.send({{"_name", "addFacebookInfo"}, {"facebookID", fb.id}, {"facebookName", fb.name}, {"facebookSecret", fb.secret}},
         nullptr);
  // The link is stored at once, with no callback for the server's reply. setUser then brings the
  // new id into the record, where getLoginInfo looks for it, before the friends are fetched.
  Db.addFacebook(fb.id);
  setUser();
  s.retrieveFriendsFromServer();
}

void User::addGameCenterInfo() {
  auto& s = accountServices();
  NetworkIdentity gc = s.gameNetwork();
  if (gc.id.empty()) return;
  s.send({{"_name", "addGameCenterInfo"}, {"gameCenterID", gc.id}, {"gameCenterAlias", gc.name},
          {"gameCenterSecret", gc.secret}},
         nullptr);
  // Same order as in addFacebookInfo: store, reload, then fetch the friends.
  Db.addGameCenter(gc.id);
  setUser();
  s.retrieveFriendsFromServer();
}

}  // namespace vantor
