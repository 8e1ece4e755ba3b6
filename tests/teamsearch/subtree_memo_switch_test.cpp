// The memo of subtrees switched off changes nothing that is shown: on rosters of 12 to 20 players
// with few distinct ratings, where the same subtrees come back under many orders of the teams above,
// the search with the memo and without it shows the same splits and ends the same way, also when the
// memo leaves most refuted subtrees unrecorded.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/random_roster.h"
#include "support/search_run.h"
#include "teams/team_run.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

using testing::InStartingOrder;
using testing::RandomRatings;
using testing::RatingKind;
using testing::ReferenceResult;
using testing::RunSearch;
using testing::StartingOrder;

TEST(SubtreeMemoSwitch, TheSearchShowsTheSameSplitsWithTheMemoAndWithout) {
  // A search that runs past this many polls is compared as far as both went.
  constexpr uint64_t POLL_BUDGET = 300000;
  std::mt19937 random(20261230);
  const std::array<std::pair<RatingKind, int>, 4> kinds = {
      {{RatingKind::Whole, 3}, {RatingKind::Whole, 5}, {RatingKind::Halves, 6}, {RatingKind::Awkward, 9}}};
  const std::array<const char*, 5> maxima = {"", "0", "1", "2", "-1"};
  int toTheEnd = 0;
  for (int round = 0; round < 60; ++round) {
    const int n = 12 + static_cast<int>(random() % 9);
    const int groupSize = 2 + static_cast<int>(random() % 4);
    const auto [kind, spread] = kinds[static_cast<size_t>(round) % kinds.size()];
    const StartingOrder start = InStartingOrder(RandomRatings(random, n, kind, spread));
    const std::string maximum = maxima[random() % maxima.size()];
    const float limit = maximum.empty() ? NO_MAXIMUM : DifferenceLimitFrom(maximum);
    SearchOptions withoutMemo;
    withoutMemo.pollStride = 4096;
    withoutMemo.subtreeMemo = false;
    SearchOptions withMemo;
    withMemo.pollStride = 4096;
    // And with the memo deciding from the first refuted subtree on whether recording them pays, so that
    // most refuted subtrees go unrecorded while the ones around them still record.
    SearchOptions seldomRecording = withMemo;
    seldomRecording.refutedRecordingTrial = 0;
    const ReferenceResult off = RunSearch(start.ratings, groupSize, start.allWhole, limit, withoutMemo, POLL_BUDGET);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(n) + " players, teams of " +
                              std::to_string(groupSize) + ", maximum '" + maximum + "'";
    bool allToTheEnd = !off.stopped;
    for (const SearchOptions& options : {withMemo, seldomRecording}) {
      const ReferenceResult on = RunSearch(start.ratings, groupSize, start.allWhole, limit, options, POLL_BUDGET);
      allToTheEnd = allToTheEnd && !on.stopped;
      if (!off.stopped && !on.stopped) {
        ASSERT_EQ(on.splits, off.splits) << where;
        continue;
      }
      const size_t both = std::min(on.splits.size(), off.splits.size());
      ASSERT_TRUE(std::equal(on.splits.begin(), on.splits.begin() + static_cast<ptrdiff_t>(both), off.splits.begin()))
          << where;
    }
    if (allToTheEnd) ++toTheEnd;
  }
  EXPECT_GT(toTheEnd, 45) << "most rosters are compared to the end";
}

}  // namespace
}  // namespace korvala
