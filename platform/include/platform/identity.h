#pragma once
// Identity assertions of the outside networks (the game network and the
// social network). As the real networks do, a network vouches for its player
// by signing "this id, at this time" with its own private key (Ed25519);
// the game server holds the network's public key and checks the signature
// and the age. Nothing the app holds can make one.
//
// An assertion travels as one text, in the `gameCenterSecret` and
// `facebookSecret` fields and picture-upload headers: the Unix time of
// signing in seconds, ".", and the signature in hex. What is signed names
// the network too, so one network's assertion never passes for another's.
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kGameNetworkIdentity = "gameNetwork";
inline constexpr std::string_view kSocialIdentity = "social";
// The store signs its receipts the same way (platform/stores.h).
inline constexpr std::string_view kStoreIdentity = "store";

// A store receipt: the store's environment ("production" or "test"), the
// transaction identifier and the product id, one a line.
struct StoreReceipt {
  std::string environment, identifier, productIdentifier;
};
std::string receiptText(const StoreReceipt& r);
// False when the text is not a receipt.
bool parseReceipt(const std::string& text, StoreReceipt* out);

// The assertion that `id` is the network's player at `unixSeconds`; "" when
// the key (PEM) is not an Ed25519 private key.
std::string signIdentity(std::string_view network, std::string_view id, long long unixSeconds,
                         const std::string& privateKeyPem);

// Whether the text is an Ed25519 public key (PEM), as a verifier needs.
bool isIdentityPublicKey(const std::string& publicKeyPem);

enum class IdentityVerdict { Valid, Malformed, WrongSignature, TooOld, FromTheFuture, NoKey };

// Checks an assertion of `id` against the network's public key (PEM): signed
// by that key, at most `maxAgeSeconds` before `now` and at most a minute after.
IdentityVerdict checkIdentity(std::string_view network, std::string_view id, std::string_view assertion,
                              const std::string& publicKeyPem, long long now, long long maxAgeSeconds);

}  // namespace platform
