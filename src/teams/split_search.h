// The search for the best balance as a pure, resumable walk: no console, no keyboard.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvala {

// What one call of FindNextBestSplit ended with.
enum class SearchStatus {
  NewBest,   // a split better than every one before: see bestOrder, bestTotals, differenceLimit
  PollDue,   // pollStride rejections or step backs have passed: read the keyboard, then call again
  Finished,  // no better split is left, or the last one was perfect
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
  std::vector<float> ratings;  // by entry number, 1 to playerCount (index 0 unused)

  // The best split so far; differenceLimit falls to its difference.
  float differenceLimit = 0;
  int solutionCount = 0;
  std::vector<int> bestOrder;     // entry at each position 1 to playerCount (index 0 unused); 0 = none
  std::vector<float> bestTotals;  // total of each team 1 to teamCount (index 0 unused)

  // The walk for any roster size (vector bitsets, sorted member lists); rosters of up to 64 players
  // take the fast walk unless this is set.
  bool generalPath = false;

  // A PollDue comes after every pollStride rejections and step backs (1: at every one of them).
  uint64_t pollStride = 1;
  uint64_t pollPoints = 0;  // rejections and step backs so far (the fast paths count several at once)

  // The walk's own state, kept between calls.
  std::vector<int> order;        // entry at each position of the sequence being built
  std::vector<float> partial;    // team total up to each position, added in position order
  std::vector<float> high;       // largest of the totals of teams 1 to t
  std::vector<float> low;        // smallest of the totals of teams 1 to t
  std::vector<float> totals;     // total of each team of the sequence being built
  std::vector<uint64_t> memberMask;  // members of the team being built, up to each position (small rosters)
  std::vector<uint64_t> lastMask;    // the last accepted member list of each team number (small rosters)
  std::vector<int> lastTeam;         // the same as sorted entry lists, groupSize per team (large rosters)
  std::vector<int> scratch;
  std::vector<int> teamEnd;          // at each position: the team it completes, or 0
  std::vector<char> teamFirst;       // at each position: true for the first position of a team
  std::vector<uint64_t> freeWords;   // unplaced entries, bit e-1 for entry e
  int depth = 0;
  bool restartDue = true;
  bool finished = false;
  // Every sum of ratings and every difference of two such sums is exact in single precision, so all
  // orders of the same members give the same total.
  bool exactSums = false;
  // The last team is chosen from its member sets instead of walked position by position.
  bool lastTeamBySets = false;
  // Subtrees that found nothing, remembered within one pass: what the walk below a team boundary does
  // depends only on the unplaced entries, the high and low of the teams above, the limit, and the
  // member lists it inherits; an entry keeps the inherited lists it compared with and the lists it left.
  struct SubtreeEntry {
    uint64_t freeSet = 0;
    uint64_t highLow = 0;  // the bits of high and low
    uint32_t generation = 0;
    int level = 0;
    uint64_t seen = 0;   // team numbers whose inherited member list the subtree compared with
    uint64_t equal = 0;  // of those, the ones where it was equal to the compared list
    size_t poolStart = 0;  // per seen team number: the compared list, then the list left behind
  };
  // A subtree being walked and recorded: the first comparison it makes with each inherited list.
  struct SubtreeFrame {
    uint64_t seen = 0;
    uint64_t equal = 0;
    std::vector<uint64_t> compared;  // by team number
  };
  int memoTopLevel = 0;  // subtrees from team 2 to this team number are remembered (0: none)
  std::vector<SubtreeEntry> memo;
  std::vector<uint64_t> memoPool;
  size_t memoCount = 0;
  uint32_t memoGeneration = 1;
  std::vector<SubtreeFrame> frames;  // by team number: the subtree being recorded there
  uint64_t activeFrames = 0;
  uint64_t memoHits = 0;
  std::vector<int> freeEntries;  // scratch of the last-team choice
  std::vector<int> choice;
  std::vector<int> candidate;
  uint64_t nextPoll = 0;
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
