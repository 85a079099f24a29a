#pragma once
// A set of message ids that may answer "maybe" for an id it never got, but
// never "no" for one it got (a Bloom filter): the hub asks it before reading
// the store, so a new id, by far the most usual, costs no read at all. About
// two bytes per id; when it is full a layer four times larger is added, so it
// grows without a pause (no id is ever looked at again).
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::server {

class IdFilter {
 public:
  // Room for `expected` ids at about one wrong "maybe" in seven hundred.
  explicit IdFilter(std::size_t expected = 0) { reset(expected); }

  void reset(std::size_t expected) {
    layers_.clear();
    addLayer(expected);
  }
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& l : layers_) n += l.count;
    return n;
  }
  std::size_t layers() const { return layers_.size(); }

  void add(std::string_view id) {
    if (layers_.back().count * kBitsPerId > layers_.back().mask + 1) addLayer(4 * count());
    Layer& l = layers_.back();
    auto [h1, h2] = hashes(id);
    for (int i = 0; i < kHashes; ++i) {
      std::uint64_t b = (h1 + static_cast<std::uint64_t>(i) * h2) & l.mask;
      l.words[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    ++l.count;
  }

  bool mayHave(std::string_view id) const {
    auto [h1, h2] = hashes(id);
    for (auto l = layers_.rbegin(); l != layers_.rend(); ++l) {
      bool all = true;
      for (int i = 0; i < kHashes && all; ++i) {
        std::uint64_t b = (h1 + static_cast<std::uint64_t>(i) * h2) & l->mask;
        all = (l->words[b >> 6] & (std::uint64_t{1} << (b & 63))) != 0;
      }
      if (all) return true;
    }
    return false;
  }

 private:
  static constexpr int kHashes = 5;
  static constexpr std::size_t kBitsPerId = 16;
  struct Layer {
    std::vector<std::uint64_t> words;
    std::uint64_t mask = 0;
    std::size_t count = 0;
  };

  void addLayer(std::size_t expected) {
    std::size_t bits = std::size_t{1} << 24;
    while (bits < expected * kBitsPerId) bits <<= 1;
    Layer l;
    l.words.assign(bits / 64, 0);
    l.mask = bits - 1;
    layers_.push_back(std::move(l));
  }

  static std::pair<std::uint64_t, std::uint64_t> hashes(std::string_view id) {
    std::uint64_t h = std::hash<std::string_view>{}(id);
    // A second, independent-enough hash from the first (splitmix64 finaliser).
    std::uint64_t z = h + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return {h, z | 1};
  }

  std::vector<Layer> layers_;
};

}  // namespace vantor::server
