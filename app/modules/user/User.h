#pragma once
// The one local account of the device and its account requests to the game
// server: name check, sign-up, log-in, password reset and change, e-mail
// change, and linking a social-network or game-network id. An account
// becomes local only after the server accepted it (`logUserInLocally`).
//
// Every password digest is made from the trimmed password, on sign-up,
// log-in and change alike, and the digest stored locally is the one the
// server accepted: a password typed with a stray blank can never lock the
// device out of its own account.
#include <optional>
#include <string>

#include "modules/AccountServices.h"
#include "platform/value.h"

namespace vantor {

class User {
 public:
  static constexpr int pwMaxLength = 20;

  // The record; "" / 0 / none while nobody is logged in.
  std::string name;
  long long id = 0;
  std::string uiid;
  std::optional<std::string> pw;  // MD5 hex digest of the password
  std::optional<std::string> gameCenter;
  std::optional<std::string> facebook;
  bool betaTester = false;  // set by the link; never cleared within a run


  // Loads the record from the store; the debug identities `gameCenterUser`
  // and `facebookUser` replace the linked ids when set.
  void setUser();
  bool isLoggedIn() const { return !name.empty(); }
  // The log-in block of the subscribe frame; null while nobody is logged in.
  // A stored network id is sent only with its network's assertion (the
  // connector's `secret` for that id).
  platform::Value getLoginInfo() const;
  // The digest of a password as every request and the store use it: MD5 of
  // the trimmed text; none for an absent or blank password.
  static std::optional<std::string> passwordDigest(const std::optional<std::string>& password);

  struct NameCheck {
    bool valid = false;
    std::string title;  // popup texts when not valid
    std::string text;
  };
  NameCheck isUserNameValide(const std::string& userName, bool gameNetwork = false) const;

  void sendUserExistsRequest(const std::string& userName, MessageCallback callback);
  // Sign-up: on the server's "created" the account becomes local.
  void makeUser(const std::string& userName, const std::optional<std::string>& password,
                const std::optional<std::string>& email);
  // Log-in with its popups; the callback then gets the reply in every case.
  void logIn(const std::optional<std::string>& userName, const std::optional<std::string>& password,
             MessageCallback callback);
  void sendLoginRequest(const std::optional<std::string>& userName, const std::optional<std::string>& password,
                        MessageCallback callback);
  // Stores the account, reloads the record, opens the lobby and moves the
  // link to the user's channel. False when that user is already local (or
  // could not be stored).
  bool logUserInLocally(const std::string& userName, const std::optional<std::string>& password, bool isNew,
                        const platform::Value& credits);

  void sendPasswordResetRequest(const std::string& searchString, MessageCallback callback);
  void sendPasswordChangeRequest(const std::string& userName, const std::optional<std::string>& oldDigest,
                                 const std::string& newPassword, MessageCallback callback);
  void sendEmailChangeRequest(const std::string& userName, const std::string& newEmail, MessageCallback callback);

  void addFacebookInfo();
  void addGameCenterInfo();

 private:
  double signUpStart_ = 0;
  double logInStart_ = 0;
};

// `_user`: the app-wide local user.
// In the current app context (modules/AppContext.h).
extern User& _user;

}  // namespace vantor
