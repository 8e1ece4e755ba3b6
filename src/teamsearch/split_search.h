// The team search's engine, its one public header: ratings in starting order, the team size and the
// limit in; ever better splits out, one call at a time, so that the caller can read the keyboard in
// between. It knows nothing of the console, the roster or the program. How it walks and why it is
// fast is the design note, README.md, beside this header.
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

// How a search is run. No setting but the ones marked "to compare" changes which splits are shown, in
// which order, or how the search ends; those exist for the tests and the benchmarks.
struct SearchOptions {
  // A PollDue comes after every pollStride rejections and step backs (1: at every one of them).
  uint64_t pollStride = 1;
  // Asked about once a millisecond inside a long step of the fast walk (the search of a refuted
  // subtree, which may take a second or more, its replay, and the exact ending search): true cuts the
  // step short, and a PollDue follows soon. None: every step runs to its end.
  std::function<bool()> stopAsked;
  // To compare: the rules-only walk at every roster size (it always walks rosters over 64 players),
  // and the fast walk without its cuts of hopeless endings or without its memo of subtrees.
  bool rulesOnlyWalk = false;
  bool endingCuts = true;
  bool subtreeMemo = true;
  // Step budgets of the fast walk's long steps (the design note says what each costs): the search of
  // a refuted subtree from its ends, below a boundary with many or with few unplaced entries, and the
  // team-by-team replay that is tried when the search gives up.
  uint64_t subtreeSearchSteps = 100000000;
  uint64_t smallSubtreeSearchSteps = 2000;
  uint64_t replaySteps = 25000;
  // The balancing search, which joins the walk once the walk has done stallWork units of work (its poll
  // points, with the steps of the exact questions at its boundaries by sixteen) and then runs in slices
  // between the walk's; to compare: false leaves the walk alone.
  bool balancing = true;
  uint64_t stallWork = 3000000;
  // Refuted subtrees the memo records at each team number before what recording them brings decides
  // whether it goes on there (0: it decides from the first one on).
  uint64_t refutedRecordingTrial = 64;
};

struct WalkState;
struct BalanceSearch;

// Which search found a split.
enum class SplitSource {
  Walk,     // the walk of the rules
  Balance,  // the balancing search, once the walk had stalled
};

// The walk over the sequences of entries, position 1 first, candidates from entry 1 upward, cut at
// every team boundary by the limit and by the last accepted member list of that team number, started
// again after every new best split. Entries are numbered 1 to playerCount in the starting order.
struct SplitSearch {
  // What the run was started with.
  int playerCount = 0;
  int groupSize = 0;
  int teamCount = 0;
  bool allWhole = false;
  SearchOptions options;

  // The best split so far; differenceLimit falls to its difference.
  float differenceLimit = 0;
  int solutionCount = 0;
  std::vector<int> bestOrder;     // entry at each position, from position 1; 0 = none
  std::vector<float> bestTotals;  // total of each team, from team 1
  bool finished = false;          // no better split is left, or the last one was perfect
  SplitSource lastSource = SplitSource::Walk;  // which search found the split recorded last
  uint64_t pollPoints = 0;  // rejections and step backs so far (the fast walk counts several at once)

  // The walk's own state, kept between calls, and the balancing search once it has joined.
  std::unique_ptr<WalkState> walk;
  std::unique_ptr<BalanceSearch> balance;
  uint64_t walkTurnEnds = 0;  // the walk's work at which the balancing search has its next slice

  SplitSearch();
  SplitSearch(SplitSearch&&) noexcept;
  SplitSearch& operator=(SplitSearch&&) noexcept;
  ~SplitSearch();
};

// A fresh search over the ratings in starting order (ratings[0] is entry 1) with teams of groupSize,
// 2 <= groupSize <= playerCount / 2, and the limit the first accepted split must stay below.
SplitSearch StartSplitSearch(std::span<const float> ratings, int groupSize, bool allWhole, float differenceLimit,
                             SearchOptions options = {});

// Walks on until a new best split, a due poll or the end. After a perfect split the next call gives
// Finished at once.
SearchStatus FindNextBestSplit(SplitSearch& search);

// A split counts as perfect when its difference is 0, or 1 when every rating is whole.
bool IsPerfect(float difference, bool allWhole);

}  // namespace korvala
