// The two walks over the sequences of entries, and what they share: the state they resume from is
// the search's WalkState, and each gives back at a new best split, a due poll or the end.
#pragma once

#include <bit>
#include <cstdint>

#include "teamsearch/split_search.h"

namespace korvala {

// The bit of an entry in a free set.
constexpr uint64_t Bit(int entry) { return uint64_t{1} << (entry - 1); }

// The lowest unplaced entry above the given one, 0 when there is none.
inline int NextFreeSmall(uint64_t freeSet, int after) {
  if (after >= 64) return 0;
  const uint64_t candidates = freeSet & (~uint64_t{0} << after);
  return candidates == 0 ? 0 : std::countr_zero(candidates) + 1;
}

inline int NextFreeLarge(const uint64_t* words, int wordCount, int after) {
  int word = after >> 6;
  if (word >= wordCount) return 0;
  uint64_t candidates = words[word] & (~uint64_t{0} << (after & 63));
  while (candidates == 0) {
    if (++word == wordCount) return 0;
    candidates = words[word];
  }
  return word * 64 + std::countr_zero(candidates) + 1;
}

// Team teamCount was accepted: the left-over positions take the unplaced entries in ascending order,
// which is the first way the walk completes the sequence, and the split is the new best.
void RecordNewBest(SplitSearch& search, float difference);

// The fast walk, for rosters of up to 64 players, with the cuts.
SearchStatus WalkFast(SplitSearch& search);
// The rules-only walk, for rosters over 64 players (and to compare with the fast walk).
SearchStatus WalkByRules(SplitSearch& search);

}  // namespace korvala
