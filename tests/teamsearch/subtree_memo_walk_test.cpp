// The memo of subtrees inside the plain walk: at every boundary where the fast walk asks the memo,
// the lists a replayed subtree leaves must be the lists that walking it leaves, under whatever lists
// it inherits. Every pass of the search is walked (at the limit of each split it shows, up to the
// next one), so that the same subtrees come back again and again under other orders of the teams
// above.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/plain_subtree_walk.h"
#include "support/random_roster.h"
#include "support/search_run.h"
#include "teams/team_run.h"
#include "teamsearch/walk/subtree_memo.h"
#include "teamsearch/reference_walk.h"

namespace korvala {
namespace {

using testing::InStartingOrder;
using testing::PlainSubtree;
using testing::PlainSubtreeWalk;
using testing::RandomRatings;
using testing::RatingKind;
using testing::ReferenceWalk;
using testing::StartingOrder;

// The engine's internals this file reaches, all here, so that a change of them is met in one place.
SubtreeMemo MemoFor(int teamCount) {
  SubtreeMemo memo;
  SetUpSubtreeMemo(memo, teamCount, true);
  return memo;
}
int TopLevel(const SubtreeMemo& memo) { return memo.topLevel; }
bool Replay(SubtreeMemo& memo, std::vector<uint64_t>& lists, int level, uint64_t freeSet, float high, float low) {
  return ReplaySubtree(memo, lists.data(), level, freeSet, high, low);
}
void Remember(SubtreeMemo& memo, const std::vector<uint64_t>& lists, int level, uint64_t freeSet, float high,
              float low) {
  RememberSubtree(memo, lists.data(), level, freeSet, high, low);
}
void Compared(SubtreeMemo& memo, int team, uint64_t members, bool equal) {
  if (memo.activeFrames != 0) NoteComparison(memo, team, members, equal);
}
// End of the internals.

// The plain walk of one pass at a fixed limit, asking the memo below every boundary it covers as the
// fast walk does: a subtree it replays is checked against walking it from the same lists.
class MemoWalk {
 public:
  MemoWalk(const std::vector<float>& ratings, int groupSize, float limit)
      : ratings_(ratings),
        groupSize_(groupSize),
        teamCount_(static_cast<int>(ratings.size()) / groupSize),
        limit_(limit),
        memo_(MemoFor(teamCount_)),
        lists_(static_cast<size_t>(teamCount_) + 1, 0) {}

  // Walks the pass; false at a new best split (the pass ends there).
  bool Walk() { return Team(1, (uint64_t{1} << ratings_.size()) - 1, 0.0f, 0.0f); }
  int replayed = 0;
  std::string mismatch;  // where a replay left other lists than walking

 private:
  bool Team(int t, uint64_t freeSet, float high, float low) { return Place(t, freeSet, high, low, 0, 0.0f, 0); }

  bool Place(int t, uint64_t freeSet, float high, float low, int filled, float sum, uint64_t members) {
    for (int entry = 1; entry <= static_cast<int>(ratings_.size()) && mismatch.empty(); ++entry) {
      const uint64_t bit = uint64_t{1} << (entry - 1);
      if ((freeSet & bit) == 0 || (members & bit) != 0) continue;
      const float total = sum + ratings_[static_cast<size_t>(entry - 1)];
      const bool goesOn = filled + 1 < groupSize_ ? Place(t, freeSet, high, low, filled + 1, total, members | bit)
                                                  : Boundary(t, freeSet, high, low, total, members | bit);
      if (!goesOn) return false;
    }
    return true;
  }

  bool Boundary(int t, uint64_t freeSet, float high, float low, float total, uint64_t members) {
    const float teamHigh = t == 1 || total > high ? total : high;
    const float teamLow = t == 1 || total < low ? total : low;
    if (t > 1) {
      if (!(teamHigh - teamLow < limit_)) return true;
      const bool equal = members == lists_[static_cast<size_t>(t)];
      Compared(memo_, t, members, equal);
      if (equal) return true;
      lists_[static_cast<size_t>(t)] = members;
    }
    if (t == teamCount_) return false;
    return Below(t + 1, freeSet & ~members, teamHigh, teamLow);
  }

  bool Below(int level, uint64_t rest, float high, float low) {
    if (level > TopLevel(memo_)) return Team(level, rest, high, low);
    const PlainSubtree walked =
        PlainSubtreeWalk(ratings_, groupSize_, limit_, level, rest, high, low, lists_, ~uint64_t{0});
    if (Replay(memo_, lists_, level, rest, high, low)) {
      ++replayed;
      if (walked.newBest || lists_ != walked.lists) mismatch = "a replay at team " + std::to_string(level);
      return !walked.newBest;
    }
    if (!Team(level, rest, high, low)) return false;
    Remember(memo_, lists_, level, rest, high, low);
    if (lists_ != walked.lists) mismatch = "a walk at team " + std::to_string(level);
    return true;
  }

  const std::vector<float>& ratings_;
  int groupSize_;
  int teamCount_;
  float limit_;
  SubtreeMemo memo_;
  std::vector<uint64_t> lists_;
};

TEST(SubtreeMemoWalk, AReplayedSubtreeLeavesTheListsThatWalkingItLeaves) {
  std::mt19937 random(20261232);
  const std::array<std::pair<RatingKind, int>, 4> kinds = {
      {{RatingKind::Whole, 3}, {RatingKind::Whole, 5}, {RatingKind::Halves, 6}, {RatingKind::Tenths, 4}}};
  int replayed = 0;
  for (int round = 0; round < 30; ++round) {
    const int groupSize = 2;
    const int n = 9 + static_cast<int>(random() % 2);
    const auto [kind, spread] = kinds[static_cast<size_t>(round) % kinds.size()];
    const StartingOrder start = InStartingOrder(RandomRatings(random, n, kind, spread));
    // The passes of the search: each at the limit of the split before it.
    const auto splits = ReferenceWalk(start.ratings, groupSize, start.allWhole, NO_MAXIMUM).splits;
    for (const auto& split : splits) {
      MemoWalk walk(start.ratings, groupSize, split.difference);
      walk.Walk();
      ASSERT_EQ(walk.mismatch, "") << "round " << round;
      replayed += walk.replayed;
    }
  }
  EXPECT_GT(replayed, 1000);
}

}  // namespace
}  // namespace korvala
