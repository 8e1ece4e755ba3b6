// The search of a refuted subtree from its ends against walking the subtree position by position: the
// member lists it leaves and, while a subtree is being recorded, the first comparison it shows with
// each inherited list.
#include "teamsearch/walk/subtree_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/random_roster.h"
#include "support/refuted_subtree_case.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

using testing::AllWhole;
using testing::PlainSubtree;
using testing::RandomRefutedSubtree;
using testing::SubtreeCase;

// The engine's internals this file reaches, all here, so that a change of them is met in one place.
struct Recorded {
  uint64_t seen = 0;
  uint64_t equal = 0;
  std::vector<uint64_t> compared;  // by team number
};
SplitSearch SearchFor(const SubtreeCase& c) {
  return StartSplitSearch(c.ratings, c.groupSize, AllWhole(c.ratings), c.limit);
}
// Gives the inherited lists to the walk state, and starts a recording at the boundary or none.
void Inherit(SplitSearch& search, const SubtreeCase& c, bool recording) {
  WalkState& state = *search.walk;
  state.lastMembers = c.lists;
  state.memo.activeFrames = recording ? uint64_t{1} << c.level : 0;
  SubtreeMemo::Frame& frame = state.memo.frames[static_cast<size_t>(c.level)];
  frame.seen = 0;
  frame.equal = 0;
}
// The search with no limit on its steps; false when it gave up all the same.
bool SearchSubtree(SplitSearch& search, const SubtreeCase& c) {
  StartSteps(search.walk->cuts.steps, ~uint64_t{0});
  return SearchRefutedEnding(*search.walk, c.limit, c.level, c.freeSet, c.high, c.low);
}
const std::vector<uint64_t>& Lists(const SplitSearch& search) { return search.walk->lastMembers; }
Recorded RecordingAt(const SplitSearch& search, int level) {
  const SubtreeMemo::Frame& frame = search.walk->memo.frames[static_cast<size_t>(level)];
  return {frame.seen, frame.equal, frame.compared};
}
// End of the internals.

// What the search did against what walking did, from the boundary's team on.
void ExpectAsWalked(const SplitSearch& search, const SubtreeCase& c, bool recording, const std::string& where) {
  const PlainSubtree& walked = c.walked;
  for (int team = c.level; team <= c.teamCount; ++team)
    EXPECT_EQ(Lists(search)[static_cast<size_t>(team)], walked.lists[static_cast<size_t>(team)])
        << where << ", team " << team;
  if (!recording) return;
  const Recorded recorded = RecordingAt(search, c.level);
  EXPECT_EQ(recorded.seen, walked.compared) << where;
  EXPECT_EQ(recorded.equal, walked.equal) << where;
  for (int team = c.level; team <= c.teamCount; ++team)
    if ((walked.compared >> team) & 1) {
      EXPECT_EQ(recorded.compared[static_cast<size_t>(team)], walked.firstSeen[static_cast<size_t>(team)])
          << where << ", team " << team;
    }
}

TEST(SubtreeSearch, LeavesTheListsAndShowsTheComparisonsOfWalkingTheSubtree) {
  std::mt19937 random(20261225);
  int cases = 0;
  int withComparisons = 0;
  int withEqual = 0;
  for (int round = 0; round < 4000; ++round) {
    SubtreeCase c;
    if (!RandomRefutedSubtree(random, round, c)) continue;
    for (const bool recording : {false, true}) {
      SplitSearch search = SearchFor(c);
      Inherit(search, c, recording);
      const std::string where = "round " + std::to_string(round) + (recording ? ", recording" : "");
      ASSERT_TRUE(SearchSubtree(search, c)) << where;
      ExpectAsWalked(search, c, recording, where);
      if (::testing::Test::HasFailure()) return;
    }
    ++cases;
    withComparisons += c.walked.compared != 0;
    withEqual += c.walked.equal != 0;
  }
  EXPECT_GT(cases, 800);
  EXPECT_GT(withComparisons, 600) << "most subtrees compare lists";
  EXPECT_GT(withEqual, 150) << "and many meet a list equal to the one they inherit";
}

}  // namespace
}  // namespace korvala
