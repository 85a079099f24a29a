#pragma once
// Password digests arrive from the app as MD5 hex texts; the store keeps only
// a salted PBKDF2-HMAC-SHA256 of them. Network ids are proven by a short
// digest of the id and the app passphrase that every client shares.
#include <string>
#include <string_view>

namespace vantor::server {

struct PasswordHash {
  std::string salt;  // raw bytes
  std::string hash;  // raw bytes
  int iterations = 0;
};

PasswordHash hashPassword(std::string_view digest, int iterations);
bool verifyPassword(std::string_view digest, const PasswordHash& stored);
// A fast check value for a digest already verified in this run (kept in memory only).
std::string quickCheck(std::string_view digest, const PasswordHash& stored);

// The proof the app sends beside a network id: MD5 of the trimmed text of
// id + passphrase, first 20 hex digits.
std::string idProof(std::string_view id, std::string_view passphrase);
bool proofMatches(std::string_view id, std::string_view proof, std::string_view passphrase);

bool constantTimeEqual(std::string_view a, std::string_view b);
std::string randomBytes(std::size_t n);
std::string hexOf(std::string_view bytes);

}  // namespace vantor::server
