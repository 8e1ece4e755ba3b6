// The search for the best balance as a pure, resumable walk: no console, no keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace korvala {

// What one call of FindNextBestSplit ended with.
enum class SearchStatus {
  NewBest,   // a split better than every one before: see bestOrder, bestTotals, differenceLimit
  PollDue,   // pollStride rejections or step backs have passed: read the keyboard, then call again
  Finished,  // no better split is left, or the last one was perfect
};

struct WalkState;

// The walk over the sequences of entries, position 1 first, candidates from entry 1 upward, cut at
// every team boundary by the limit and by the last accepted member list of that team number, started
// again after every new best split. Entries are numbered 1 to playerCount in the starting order.
struct SplitSearch {
  // What the run was started with.
  int playerCount = 0;
  int groupSize = 0;
  int teamCount = 0;
  bool allWhole = false;
  std::vector<float> ratings;  // by entry number, 1 to playerCount (index 0 unused)

  // The best split so far; differenceLimit falls to its difference.
  float differenceLimit = 0;
  int solutionCount = 0;
  std::vector<int> bestOrder;     // entry at each position 1 to playerCount (index 0 unused); 0 = none
  std::vector<float> bestTotals;  // total of each team 1 to teamCount (index 0 unused)
  bool finished = false;          // no better split is left, or the last one was perfect

  // The walk for any roster size (vector bitsets, sorted member lists); rosters of up to 64 players
  // take the fast walk unless this is set.
  bool generalPath = false;
  // The fast walk refutes hopeless endings and team totals out of reach at once. The splits shown are
  // the same either way; off only to compare.
  bool endingCuts = true;

  // A PollDue comes after every pollStride rejections and step backs (1: at every one of them).
  uint64_t pollStride = 1;
  uint64_t pollPoints = 0;  // rejections and step backs so far (the fast paths count several at once)
  // Asked about once a millisecond inside a long step of the fast walk (the search of a refuted
  // subtree, which may take a second or more, and the exact ending search): true cuts the step short,
  // and a PollDue follows soon. None: every step runs to its end.
  std::function<bool()> stopAsked;

  // The walk's own state, kept between calls.
  std::unique_ptr<WalkState> walk;

  SplitSearch();
  SplitSearch(SplitSearch&&) noexcept;
  SplitSearch& operator=(SplitSearch&&) noexcept;
  ~SplitSearch();
};

// A fresh search over the ratings in starting order (ratings[0] is entry 1) with teams of groupSize,
// 2 <= groupSize <= playerCount / 2, and the limit the first accepted split must stay below.
SplitSearch StartSplitSearch(std::span<const float> ratings, int groupSize, bool allWhole, float differenceLimit);

// Walks on until a new best split, a due poll or the end. After a perfect split the next call gives
// Finished at once.
SearchStatus FindNextBestSplit(SplitSearch& search);

// A split counts as perfect when its difference is 0, or 1 when every rating is whole.
bool IsPerfect(float difference, bool allWhole);

}  // namespace korvala
