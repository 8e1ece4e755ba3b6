// The plain walk of one subtree below a team boundary.
#include "support/plain_subtree_walk.h"

#include <cstddef>
#include <utility>

namespace korvala::testing {

namespace {

// Searches depth first for a way to fill the remaining teams from the free entries. Place picks
// one entry for a position and recurses; a full team goes to Boundary, which drops it or starts
// the next team through Team. True means go on with the next candidate, while false unwinds the
// whole recursion, after a new best split or a spent step budget. Findings go straight into the
// caller's PlainSubtree, which must outlive the walker.
class Walker {
 public:
  Walker(const std::vector<float>& ratings, int groupSize, float limit, uint64_t maxSteps, PlainSubtree& result)
      : ratings_(ratings), groupSize_(groupSize), limit_(limit), maxSteps_(maxSteps), result_(result) {
    teamCount_ = static_cast<int>(ratings.size()) / groupSize;
  }

  // Fills team t position by position; gives false once the walk is to stop.
  bool Team(int t, uint64_t freeSet, float high, float low) { return Place(t, freeSet, high, low, 0, 0.0f, 0); }

 private:
  bool Place(int t, uint64_t freeSet, float high, float low, int filled, float sum, uint64_t members) {
    for (int entry = 1; entry <= static_cast<int>(ratings_.size()); ++entry) {
      const uint64_t bit = uint64_t{1} << (entry - 1);
      if ((freeSet & bit) == 0 || (members & bit) != 0) continue;
      // The count runs over all teams together: with maxSteps 3 the fourth placement ends the
      // walk.
      if (++steps_ > maxSteps_) {
        result_.outOfSteps = true;
        return false;
      }
      const float total = sum + ratings_[static_cast<size_t>(entry - 1)];
      if (filled + 1 < groupSize_) {
        if (!Place(t, freeSet, high, low, filled + 1, total, members | bit)) return false;
        continue;
      }
      if (!Boundary(t, freeSet, high, low, total, members | bit)) return false;
    }
    return true;
  }

  // Team t is complete with this total and these members: the difference test, then the member list.
  bool Boundary(int t, uint64_t freeSet, float high, float low, float total, uint64_t members) {
    const float teamHigh = total > high ? total : high;
    const float teamLow = total < low ? total : low;
    if (!(teamHigh - teamLow < limit_)) return true;
    const uint64_t bit = uint64_t{1} << t;
    const bool equal = members == result_.lists[static_cast<size_t>(t)];
    // Recorded once per team and before the list is overwritten below, since later comparisons may
    // meet a list this walk stored itself.
    if ((result_.compared & bit) == 0) {
      result_.compared |= bit;
      if (equal) result_.equal |= bit;
      result_.firstSeen[static_cast<size_t>(t)] = members;
    }
    // Only the last accepted list is remembered: right after 1,2 the order 2,1 has the same bits
    // and is skipped, but with 1,3 accepted in between it is walked again.
    if (equal) return true;
    result_.lists[static_cast<size_t>(t)] = members;
    if (t == teamCount_) {
      result_.newBest = true;
      return false;
    }
    return Team(t + 1, freeSet & ~members, teamHigh, teamLow);
  }

  const std::vector<float>& ratings_;
  int groupSize_;
  int teamCount_ = 0;
  float limit_;
  uint64_t maxSteps_;
  uint64_t steps_ = 0;
  PlainSubtree& result_;
};

}  // namespace

PlainSubtree PlainSubtreeWalk(const std::vector<float>& ratings, int groupSize, float limit, int level,
                              uint64_t freeSet, float high, float low, std::vector<uint64_t> lists, uint64_t maxSteps) {
  PlainSubtree result;
  result.firstSeen.assign(lists.size(), 0);
  result.lists = std::move(lists);
  Walker walker(ratings, groupSize, limit, maxSteps, result);
  walker.Team(level, freeSet, high, low);
  return result;
}

}  // namespace korvala::testing
