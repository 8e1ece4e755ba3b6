// Subtrees of the fast walk that found nothing, remembered within one pass and replayed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvala {

// What the walk below a team boundary does depends only on the unplaced entries, the high and low of
// the teams above, the limit, and the member lists it inherits, and on those only through its first
// comparison with each of them. An entry keeps, per team number, the member set the subtree first
// compared with the inherited list (and whether they were equal) and the list it left behind; it is
// reused only when those comparisons would come out the same, and then its effect on the lists is
// replayed.
struct SubtreeMemo {
  struct Entry {
    uint64_t freeSet = 0;
    uint64_t highLow = 0;  // the bits of high and low
    uint32_t generation = 0;
    int level = 0;
    uint64_t seen = 0;     // team numbers whose inherited member list the subtree compared with
    uint64_t equal = 0;    // of those, the ones where its first member set equalled the inherited list
    size_t poolStart = 0;  // per seen team number: the member set compared, then the list left behind
    bool refuted = false;  // a refuted subtree, settled without walking it
  };
  // A subtree being walked and recorded: the first comparison it makes with each inherited list.
  struct Frame {
    uint64_t seen = 0;
    uint64_t equal = 0;
    std::vector<uint64_t> compared;  // by team number
    bool refuted = false;
  };
  int topLevel = 0;  // subtrees from team 2 to this team number are remembered (0: none)
  std::vector<Entry> entries;
  std::vector<uint64_t> pool;
  size_t count = 0;
  uint32_t generation = 1;
  std::vector<Frame> frames;  // by team number: the subtree being recorded there
  uint64_t activeFrames = 0;
  std::vector<uint64_t> refutedReturns;  // by team number: replays of refuted subtrees
};

// The bits of a high and a low total, as one key.
inline uint64_t HighLowBits(float high, float low) {
  return (uint64_t{std::bit_cast<uint32_t>(high)} << 32) | std::bit_cast<uint32_t>(low);
}

// A hash of what a subtree is known by: its unplaced entries, the high and low above it, and one more
// part (its team number, or the limit). Every bit of it depends on every bit of the key: the tables
// take its low bits, and deep in a large roster the unplaced entries differ only in their high ones.
inline size_t SubtreeHash(uint64_t freeSet, uint64_t highLow, uint64_t more) {
  uint64_t hash = freeSet * 0x9E3779B97F4A7C15ull ^ (highLow + more) * 0xC2B2AE3D27D4EB4Full;
  hash ^= hash >> 32;
  hash *= 0xD6E8FEB86659FD93ull;
  hash ^= hash >> 32;
  return static_cast<size_t>(hash);
}

// Remembers subtrees below the boundaries of teams 1 to teamCount - 2 (rosters of up to 64 players),
// or none when remember is false.
void SetUpSubtreeMemo(SubtreeMemo& memo, int teamCount, bool remember);
// Forgets every remembered subtree; the recordings in progress go on.
void ForgetSubtrees(SubtreeMemo& memo);

// A remembered subtree at this boundary whose inherited comparisons come out as before: its effect on
// lastMembers is replayed and true given. Otherwise the subtree is to be walked, and is recorded.
// Before: the team before level was just accepted with high and low. After, true: lastMembers and the
// recordings around it are what walking the subtree would leave; it held no new best split.
bool ReplaySubtree(SubtreeMemo& memo, uint64_t* lastMembers, int level, uint64_t freeSet, float high, float low);
// The subtree being recorded at this boundary was walked to its end without a new best split.
// Before: it was recorded since its ReplaySubtree said false, and lastMembers is what it left.
void RememberSubtree(SubtreeMemo& memo, const uint64_t* lastMembers, int level, uint64_t freeSet, float high, float low);

// The first comparison with the member list of this team number, for every subtree being recorded
// that has not compared with it yet (the innermost ones; the outer ones began earlier and saw more).
inline void NoteComparison(SubtreeMemo& memo, int team, uint64_t compared, bool equal) {
  uint64_t frames = memo.activeFrames & ((uint64_t{2} << team) - 1);
  const uint64_t bit = uint64_t{1} << team;
  while (frames != 0) {
    const int level = 63 - std::countl_zero(frames);
    SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(level)];
    if (frame.seen & bit) return;
    frame.seen |= bit;
    if (equal) frame.equal |= bit;
    frame.compared[static_cast<size_t>(team)] = compared;
    frames &= ~(uint64_t{1} << level);
  }
}

// Whether a first comparison at this team number would tell no recording anything: every subtree being
// recorded around it has compared with that list already (or none is being recorded).
inline bool NoRecordingAwaits(const SubtreeMemo& memo, int team) {
  const uint64_t frames = memo.activeFrames & ((uint64_t{2} << team) - 1);
  if (frames == 0) return true;
  const int innermost = 63 - std::countl_zero(frames);
  return (memo.frames[static_cast<size_t>(innermost)].seen >> team) & 1;
}

}  // namespace korvala
