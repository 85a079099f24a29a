#include "platform/random.h"

#include <openssl/rand.h>

namespace platform {

void Random::discard(int n) {
  for (int i = 0; i < n; ++i) engine_();
}

std::int32_t Random::next31() { return static_cast<std::int32_t>(engine_() >> 1); }

long long Random::range(long long lo, long long hi) {
  if (hi <= lo) return lo;
  // Rejection sampling over 64 bits keeps every value equally likely.
  const unsigned long long span = static_cast<unsigned long long>(hi) - static_cast<unsigned long long>(lo) + 1ULL;
  auto draw64 = [this] {
    return (static_cast<unsigned long long>(engine_()) << 32) | engine_();
  };
  if (span == 0) return static_cast<long long>(draw64());  // the whole 64-bit range
  const unsigned long long limit = ~0ULL - (~0ULL % span);
  unsigned long long x;
  do {
    x = draw64();
  } while (x >= limit);
  return static_cast<long long>(static_cast<unsigned long long>(lo) + x % span);
}

double Random::fraction() {
  // 53 random bits make a double in [0, 1).
  unsigned long long hi = engine_() >> 5, lo = engine_() >> 6;
  return (static_cast<double>(hi) * 67108864.0 + static_cast<double>(lo)) / 9007199254740992.0;
}

Random& rng() {
  static Random r;
  return r;
}

std::vector<unsigned char> entropyBytes(std::size_t count) {
  std::vector<unsigned char> out(count);
  if (count == 0) return out;
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    std::random_device rd;
    for (auto& b : out) b = static_cast<unsigned char>(rd());
  }
  return out;
}

std::uint32_t entropySeed() {
  auto b = entropyBytes(4);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::string entropyHex(std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : entropyBytes(count)) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace platform
