// One table of remembered answers: slots found by the low bits of a hash of their key.
#pragma once

#include <cstddef>
#include <vector>

namespace korvala {

// 2^bits slots; a key's home is its hash's slot, and a table with several ways also looks at the
// ways - 1 slots after it. A lookup that finds nothing is no answer; a new answer may overwrite an
// old one, so a table never grows.
template <typename Slot>
class KeyedSlots {
 public:
  void SetUp(int bits) { slots_.assign(size_t{1} << bits, Slot{}); }

  Slot& Home(size_t hash) { return slots_[hash & (slots_.size() - 1)]; }

  // The first of the ways slots from the key's home that matches, or none.
  template <typename Matches>
  const Slot* Find(size_t hash, int ways, Matches matches) const {
    for (int k = 0; k < ways; ++k) {
      const Slot& slot = slots_[(hash + static_cast<size_t>(k)) & (slots_.size() - 1)];
      if (matches(slot)) return &slot;
    }
    return nullptr;
  }

  // The first free one of the ways slots from the key's home, or the home itself.
  template <typename IsFree>
  Slot& Place(size_t hash, int ways, IsFree isFree) {
    for (int k = 0; k < ways; ++k) {
      Slot& slot = slots_[(hash + static_cast<size_t>(k)) & (slots_.size() - 1)];
      if (isFree(slot)) return slot;
    }
    return Home(hash);
  }

 private:
  std::vector<Slot> slots_;
};

}  // namespace korvala
