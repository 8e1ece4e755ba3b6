// The replay of a refuted subtree team by team against walking it position by position, and its undo:
// a replay that outgrows its budget leaves the member lists and the recordings as it found them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/random_roster.h"
#include "support/refuted_subtree_case.h"
#include "teamsearch/walk/ending_cut.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

using testing::AllWhole;
using testing::PlainSubtree;
using testing::RandomRefutedSubtree;
using testing::SubtreeCase;

// The engine's internals this file reaches, all here, so that a change of them is met in one place.
struct Recording {
  uint64_t seen = 0;
  uint64_t equal = 0;
  std::vector<uint64_t> compared;  // by team number
  friend bool operator==(const Recording&, const Recording&) = default;
};
// A search whose refuted subtrees are replayed alone (no search from their ends), within replaySteps.
SplitSearch ReplayingSearch(const SubtreeCase& c, uint64_t replaySteps) {
  SearchOptions options;
  options.subtreeSearchSteps = 0;
  options.smallSubtreeSearchSteps = 0;
  options.replaySteps = replaySteps;
  return StartSplitSearch(c.ratings, c.groupSize, AllWhole(c.ratings), c.limit, options);
}
void SetLists(SplitSearch& search, const std::vector<uint64_t>& lists) { search.walk->lastMembers = lists; }
const std::vector<uint64_t>& Lists(const SplitSearch& search) { return search.walk->lastMembers; }
// Starts a recording at each of the levels in frames (bit t for team t), or none; each begins as given.
void SetRecordings(SplitSearch& search, uint64_t frames, const std::vector<Recording>& recordings) {
  SubtreeMemo& memo = search.walk->memo;
  memo.activeFrames = frames;
  for (size_t level = 0; level < recordings.size(); ++level)
    if ((frames >> level) & 1) {
      SubtreeMemo::Frame& frame = memo.frames[level];
      frame.seen = recordings[level].seen;
      frame.equal = recordings[level].equal;
      frame.compared = recordings[level].compared;
    }
}
uint64_t ActiveRecordings(const SplitSearch& search) { return search.walk->memo.activeFrames; }
Recording RecordingAt(const SplitSearch& search, int level) {
  const SubtreeMemo::Frame& frame = search.walk->memo.frames[static_cast<size_t>(level)];
  return {frame.seen, frame.equal, frame.compared};
}
bool Replay(SplitSearch& search, const SubtreeCase& c) {
  uint64_t steps = 0;
  return ReplayRefutedEnding(*search.walk, c.limit, c.level, c.freeSet, c.high, c.low, steps);
}
// End of the internals.

void ExpectAsWalked(const SplitSearch& search, const SubtreeCase& c, const std::string& where) {
  const PlainSubtree& walked = c.walked;
  for (int team = c.level; team <= c.teamCount; ++team)
    EXPECT_EQ(Lists(search)[static_cast<size_t>(team)], walked.lists[static_cast<size_t>(team)])
        << where << ", team " << team;
  const Recording recorded = RecordingAt(search, c.level);
  EXPECT_EQ(recorded.seen, walked.compared) << where;
  EXPECT_EQ(recorded.equal, walked.equal) << where;
  for (int team = c.level; team <= c.teamCount; ++team)
    if ((walked.compared >> team) & 1) {
      EXPECT_EQ(recorded.compared[static_cast<size_t>(team)], walked.firstSeen[static_cast<size_t>(team)])
          << where << ", team " << team;
    }
}

Recording FreshRecording(const SubtreeCase& c) {
  return {0, 0, std::vector<uint64_t>(static_cast<size_t>(c.teamCount) + 1, 0)};
}

// Replayed twice on one search: the second time the memo holds the subtrees the first one recorded.
TEST(EndingReplay, LeavesTheListsAndShowsTheComparisonsOfWalkingTheSubtree) {
  std::mt19937 random(20261226);
  int cases = 0;
  for (int round = 0; round < 3000; ++round) {
    SubtreeCase c;
    if (!RandomRefutedSubtree(random, round, c)) continue;
    SplitSearch search = ReplayingSearch(c, ~uint64_t{0});
    std::vector<Recording> recordings(static_cast<size_t>(c.teamCount) + 1, FreshRecording(c));
    for (int run = 0; run < 2; ++run) {
      SetLists(search, c.lists);
      SetRecordings(search, uint64_t{1} << c.level, recordings);
      const std::string where = "round " + std::to_string(round) + ", run " + std::to_string(run);
      ASSERT_TRUE(Replay(search, c)) << where;
      ExpectAsWalked(search, c, where);
      if (::testing::Test::HasFailure()) return;
    }
    ++cases;
  }
  EXPECT_GT(cases, 700);
}

// With too few steps the replay gives up: the lists and every recording in progress (the one at the
// boundary and one around it that has seen some teams already) are as before, and none is added.
TEST(EndingReplay, AReplayThatOutgrowsItsBudgetIsUndone) {
  std::mt19937 random(20261227);
  int undone = 0;
  int finished = 0;
  for (int round = 0; round < 3000; ++round) {
    SubtreeCase c;
    if (!RandomRefutedSubtree(random, round, c)) continue;
    SplitSearch search = ReplayingSearch(c, random() % 120);
    std::vector<Recording> recordings(static_cast<size_t>(c.teamCount) + 1, FreshRecording(c));
    const int outer = c.level - 1;
    for (int team = c.level; team <= c.teamCount; ++team)
      if (random() % 2 == 0) {
        recordings[static_cast<size_t>(outer)].seen |= uint64_t{1} << team;
        recordings[static_cast<size_t>(outer)].compared[static_cast<size_t>(team)] = random() & 0xffff;
      }
    const uint64_t frames = uint64_t{1} << c.level | uint64_t{1} << outer;
    SetLists(search, c.lists);
    SetRecordings(search, frames, recordings);
    const std::string where = "round " + std::to_string(round);
    if (Replay(search, c)) {
      ++finished;
      ExpectAsWalked(search, c, where);
    } else {
      ++undone;
      EXPECT_EQ(Lists(search), c.lists) << where;
      EXPECT_EQ(ActiveRecordings(search), frames) << where;
      EXPECT_EQ(RecordingAt(search, c.level), recordings[static_cast<size_t>(c.level)]) << where;
      EXPECT_EQ(RecordingAt(search, outer), recordings[static_cast<size_t>(outer)]) << where;
    }
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(undone, 200);
  EXPECT_GT(finished, 200);
}

}  // namespace
}  // namespace korvala
