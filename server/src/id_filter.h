#pragma once
// A set of message ids that may answer "maybe" for an id it never got, but
// never "no" for one it got (a Bloom filter): the hub asks it before reading
// the store, so a new id, by far the most usual, costs no read at all. Its
// memory stays fixed between growths: two to eight bytes per id.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vantor::server {

class IdFilter {
 public:
  // Room for `expected` ids at about one wrong "maybe" in seven hundred.
  explicit IdFilter(std::size_t expected = 0) { resize(expected); }

  void resize(std::size_t expected) {
    std::size_t bits = std::size_t{1} << 24;
    while (bits < expected * 16) bits <<= 1;
    words_.assign(bits / 64, 0);
    mask_ = bits - 1;
    count_ = 0;
  }
  // True when more ids went in than it has room for: time to build a larger one.
  bool full() const { return count_ * 16 > mask_ + 1; }
  std::size_t count() const { return count_; }

  void add(std::string_view id) {
    auto [h1, h2] = hashes(id);
    for (int i = 0; i < kHashes; ++i) {
      std::uint64_t b = (h1 + static_cast<std::uint64_t>(i) * h2) & mask_;
      words_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    ++count_;
  }

  bool mayHave(std::string_view id) const {
    auto [h1, h2] = hashes(id);
    for (int i = 0; i < kHashes; ++i) {
      std::uint64_t b = (h1 + static_cast<std::uint64_t>(i) * h2) & mask_;
      if (!(words_[b >> 6] & (std::uint64_t{1} << (b & 63)))) return false;
    }
    return true;
  }

 private:
  static constexpr int kHashes = 5;
  static std::pair<std::uint64_t, std::uint64_t> hashes(std::string_view id) {
    std::uint64_t h = std::hash<std::string_view>{}(id);
    // A second, independent-enough hash from the first (splitmix64 finaliser).
    std::uint64_t z = h + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return {h, z | 1};
  }

  std::vector<std::uint64_t> words_;
  std::uint64_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vantor::server
