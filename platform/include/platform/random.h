#pragma once
// The general random generator (sampling and picks) and the entropy source.
// The generator is a seeded Mersenne twister, so a seed gives the same
// sequence on every build; tests seed it.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace platform {

class Random {
 public:
  explicit Random(std::uint32_t seed = 0) { seed_(seed); }
  void seed(std::uint32_t s) { seed_(s); }
  // Draws and drops n numbers.
  void discard(int n);

  // A whole number in 0 .. 2^31 - 1.
  std::int32_t next31();
  // A whole number in lo .. hi, both included, every value equally likely;
  // lo when hi < lo.
  long long range(long long lo, long long hi);
  // A whole number in 1 .. n (1 when n < 1).
  long long upTo(long long n) { return range(1, n); }
  // A fraction in [0, 1).
  double fraction();

 private:
  void seed_(std::uint32_t s) { engine_.seed(s); }
  std::mt19937 engine_;
};

// The process's one general generator.
Random& rng();

// Unpredictable bytes from the operating system; a seed made of them.
std::vector<unsigned char> entropyBytes(std::size_t count);
std::uint32_t entropySeed();
// count random bytes as lower-case hex text.
std::string entropyHex(std::size_t count);

}  // namespace platform
