// One table of remembered answers: slots found by the low bits of a hash of their key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvala {

// 2^bits slots; a key's home is its hash's slot, and a table with several ways also looks at the
// ways - 1 slots after it. A lookup that finds nothing is no answer; a new answer may overwrite an
// old one, so a table never grows.
template <typename Slot>
class KeyedSlots {
 public:
  void SetUp(int bits) {
    slots_.assign(size_t{1} << bits, Slot{});
    tags_.assign(size_t{1} << bits, 0);
  }

  Slot& Home(size_t hash) { return slots_[hash & (slots_.size() - 1)]; }

  // A table used only through FindTagged and PlaceTagged keeps a byte of each key's hash by its slot,
  // apart from the slots and small enough to stay in the processor's cache: a lookup reads only the
  // slots whose byte matches, and most lookups of a large table find nothing.
  template <typename Matches>
  const Slot* FindTagged(size_t hash, int ways, Matches matches) const {
    const uint8_t tag = Tag(hash);
    for (int k = 0; k < ways; ++k) {
      const size_t at = (hash + static_cast<size_t>(k)) & (slots_.size() - 1);
      if (tags_[at] == tag && matches(slots_[at])) return &slots_[at];
    }
    return nullptr;
  }
  // The first never used one of the ways slots from the key's home, or the home itself.
  Slot& PlaceTagged(size_t hash, int ways) {
    size_t at = hash & (slots_.size() - 1);
    for (int k = 0; k < ways; ++k) {
      const size_t way = (hash + static_cast<size_t>(k)) & (slots_.size() - 1);
      if (tags_[way] == 0) {
        at = way;
        break;
      }
    }
    tags_[at] = Tag(hash);
    return slots_[at];
  }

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
  static uint8_t Tag(size_t hash) { return static_cast<uint8_t>(hash >> 56) | 1; }  // 0: never used

  std::vector<Slot> slots_;
  std::vector<uint8_t> tags_;
};

}  // namespace korvala
