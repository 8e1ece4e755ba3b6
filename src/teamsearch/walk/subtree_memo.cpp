// The memo of failed subtrees: an open-addressed table of entries and a pool of member lists.
#include "teamsearch/walk/subtree_memo.h"

namespace korvala {

namespace {

// The table starts small and doubles up to its largest size; when that is three quarters full, or
// the pool of member lists is full, everything is forgotten and it fills again.
constexpr size_t FIRST_SLOTS = size_t{1} << 10;
constexpr size_t MOST_SLOTS = size_t{1} << 17;
constexpr size_t POOL_LIMIT = size_t{1} << 21;

inline size_t Slot(uint64_t freeSet, uint64_t highLow, int level, size_t slots) {
  return SubtreeHash(freeSet, highLow, static_cast<uint64_t>(level)) & (slots - 1);
}

// A subtree may be remembered in this many variants, one per way its first comparisons came out: the
// same subtree comes back with other inherited lists.
constexpr int MOST_VARIANTS = 4;

bool SameSubtree(const SubtreeMemo::Entry& entry, uint64_t freeSet, uint64_t highLow, int level) {
  return entry.freeSet == freeSet && entry.highLow == highLow && entry.level == level;
}

// The first free slot at or after the key's own.
size_t FreeSlot(const SubtreeMemo& memo, uint64_t freeSet, uint64_t highLow, int level) {
  const size_t slots = memo.entries.size();
  size_t slot = Slot(freeSet, highLow, level, slots);
  while (memo.entries[slot].generation == memo.generation) slot = (slot + 1) & (slots - 1);
  return slot;
}

void Grow(SubtreeMemo& memo) {
  std::vector<SubtreeMemo::Entry> old(memo.entries.size() * 2);
  old.swap(memo.entries);
  for (const SubtreeMemo::Entry& entry : old)
    if (entry.generation == memo.generation) memo.entries[FreeSlot(memo, entry.freeSet, entry.highLow, entry.level)] = entry;
}

// True when the inherited lists compare with the entry's first comparisons as they did when it was
// recorded; with recorded set, when they are the very lists it compared with (the same variant).
bool ComparesAlike(const SubtreeMemo& memo, const SubtreeMemo::Entry& entry, const uint64_t* lists, bool recorded) {
  const uint64_t* pool = memo.pool.data() + entry.poolStart;
  size_t k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2) {
    const int team = std::countr_zero(bits);
    const bool equal = (entry.equal >> team) & 1;
    if (recorded ? pool[k] != lists[team] : (lists[team] == pool[k]) != equal) return false;
  }
  return true;
}

void StartRecording(SubtreeMemo& memo, int level) {
  SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(level)];
  frame.seen = 0;
  frame.equal = 0;
  frame.refuted = false;
  memo.activeFrames |= uint64_t{1} << level;
}

}  // namespace

void SetUpSubtreeMemo(SubtreeMemo& memo, int teamCount, bool remember) {
  const auto teams = static_cast<size_t>(teamCount) + 1;
  memo.topLevel = remember ? teamCount - 1 : 0;
  memo.entries.assign(FIRST_SLOTS, {});
  memo.frames.assign(teams, {});
  for (SubtreeMemo::Frame& frame : memo.frames) frame.compared.assign(teams, 0);
  memo.refutedReturns.assign(teams, 0);
}

void ForgetSubtrees(SubtreeMemo& memo) {
  ++memo.generation;
  memo.count = 0;
  memo.pool.clear();
}

bool ReplaySubtree(SubtreeMemo& memo, uint64_t* lastMembers, int level, uint64_t freeSet, float high, float low) {
  const uint64_t highLow = HighLowBits(high, low);
  const size_t slots = memo.entries.size();
  const SubtreeMemo::Entry* found = nullptr;
  for (size_t slot = Slot(freeSet, highLow, level, slots);; slot = (slot + 1) & (slots - 1)) {
    const SubtreeMemo::Entry& entry = memo.entries[slot];
    if (entry.generation != memo.generation) break;
    if (SameSubtree(entry, freeSet, highLow, level) && ComparesAlike(memo, entry, lastMembers, false)) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    StartRecording(memo, level);
    return false;
  }
  const SubtreeMemo::Entry& entry = *found;
  if (entry.refuted) ++memo.refutedReturns[static_cast<size_t>(level)];
  const uint64_t* pool = memo.pool.data() + entry.poolStart;
  size_t k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2) {
    const int team = std::countr_zero(bits);
    NoteComparison(memo, team, pool[k], (entry.equal >> team) & 1);
  }
  k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2) lastMembers[std::countr_zero(bits)] = pool[k + 1];
  return true;
}

void RememberSubtree(SubtreeMemo& memo, const uint64_t* lastMembers, int level, uint64_t freeSet, float high, float low) {
  memo.activeFrames &= ~(uint64_t{1} << level);
  const SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(level)];
  if (memo.count * 4 >= memo.entries.size() * 3) {
    if (memo.entries.size() < MOST_SLOTS) Grow(memo);
    else ForgetSubtrees(memo);
  }
  // Two lists per team number at most: the pool never grows past its limit.
  if (memo.pool.size() + 2 * memo.frames.size() > POOL_LIMIT) ForgetSubtrees(memo);
  const uint64_t highLow = HighLowBits(high, low);
  // The variant with the same first comparisons is written again; a new one takes a free slot, or,
  // past the most variants, the place of the last one.
  const size_t slots = memo.entries.size();
  size_t at = slots;
  int variants = 0;
  bool again = false;
  size_t slot = Slot(freeSet, highLow, level, slots);
  for (; memo.entries[slot].generation == memo.generation; slot = (slot + 1) & (slots - 1)) {
    const SubtreeMemo::Entry& entry = memo.entries[slot];
    if (!SameSubtree(entry, freeSet, highLow, level)) continue;
    at = slot;
    ++variants;
    again = entry.seen == frame.seen && entry.equal == frame.equal && ComparesAlike(memo, entry, frame.compared.data(), true);
    if (again) break;
  }
  if (!again && variants < MOST_VARIANTS) {
    at = slot;
    ++memo.count;
  }
  SubtreeMemo::Entry& entry = memo.entries[at];
  entry = {freeSet, highLow, memo.generation, level, frame.seen, frame.equal, memo.pool.size(), frame.refuted};
  for (uint64_t bits = frame.seen; bits != 0; bits &= bits - 1) {
    const auto team = static_cast<size_t>(std::countr_zero(bits));
    memo.pool.push_back(frame.compared[team]);
    memo.pool.push_back(lastMembers[team]);
  }
}

}  // namespace korvala
