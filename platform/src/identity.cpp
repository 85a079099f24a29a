#include "platform/identity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <charconv>
#include <memory>

namespace platform {

namespace {

constexpr long long kClockSlack = 60;  // seconds a signer's clock may run ahead
constexpr std::size_t kSignatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key readKey(const std::string& pem, bool isPrivate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return Key(nullptr, &EVP_PKEY_free);
  EVP_PKEY* k = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                          : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (k && EVP_PKEY_id(k) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(k);
    k = nullptr;
  }
  return Key(k, &EVP_PKEY_free);
}

std::string signedText(std::string_view network, std::string_view id, long long seconds) {
  std::string text = "vantor identity\n";
  text += network;
  text += '\n';
  text += id;
  text += '\n';
  text += std::to_string(seconds);
  return text;
}

std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string signIdentity(std::string_view network, std::string_view id, long long unixSeconds,
                         const std::string& privateKeyPem) {
  Key key = readKey(privateKeyPem, true);
  if (!key) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const std::string text = signedText(network, id, unixSeconds);
  unsigned char sig[kSignatureBytes];
  std::size_t len = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1 ||
      len != kSignatureBytes)
    return "";
  return std::to_string(unixSeconds) + "." + hex(sig, len);
}

bool isIdentityPublicKey(const std::string& publicKeyPem) { return readKey(publicKeyPem, false) != nullptr; }

IdentityVerdict checkIdentity(std::string_view network, std::string_view id, std::string_view assertion,
                              const std::string& publicKeyPem, long long now, long long maxAgeSeconds) {
  if (publicKeyPem.empty()) return IdentityVerdict::NoKey;
  const auto dot = assertion.find('.');
  if (id.empty() || dot == std::string_view::npos || dot == 0 || dot > 12 ||
      assertion.size() - dot - 1 != 2 * kSignatureBytes)
    return IdentityVerdict::Malformed;
  long long seconds = 0;
  auto [end, ec] = std::from_chars(assertion.data(), assertion.data() + dot, seconds);
  if (ec != std::errc() || end != assertion.data() + dot || seconds < 0) return IdentityVerdict::Malformed;
  unsigned char sig[kSignatureBytes];
  for (std::size_t i = 0; i < kSignatureBytes; ++i) {
    int hi = nibble(assertion[dot + 1 + 2 * i]), lo = nibble(assertion[dot + 2 + 2 * i]);
    if (hi < 0 || lo < 0) return IdentityVerdict::Malformed;
    sig[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  Key key = readKey(publicKeyPem, false);
  if (!key) return IdentityVerdict::NoKey;
  const std::string text = signedText(network, id, seconds);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), sig, sizeof sig, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
    return IdentityVerdict::WrongSignature;
  if (seconds > now + kClockSlack) return IdentityVerdict::FromTheFuture;
  if (seconds < now - maxAgeSeconds) return IdentityVerdict::TooOld;
  return IdentityVerdict::Valid;
}

std::string receiptText(const StoreReceipt& r) {
  return r.environment + "\n" + r.identifier + "\n" + r.productIdentifier;
}

bool parseReceipt(const std::string& text, StoreReceipt* out) {
  auto a = text.find('\n');
  if (a == std::string::npos) return false;
  auto b = text.find('\n', a + 1);
  if (b == std::string::npos || text.find('\n', b + 1) != std::string::npos) return false;
  out->environment = text.substr(0, a);
  out->identifier = text.substr(a + 1, b - a - 1);
  out->productIdentifier = text.substr(b + 1);
  return !out->environment.empty() && !out->identifier.empty() && !out->productIdentifier.empty();
}

}  // namespace platform
