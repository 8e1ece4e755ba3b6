// The rounding of team totals at the window's edge. A team passes or fails by the last bit of its
// single-precision total, while the cuts reason with the exact sums of its members: each cut must
// widen its window by the rounding, or it skips a team that passes. Judged by the plain walk, with
// limits at the difference of a known split, on rosters whose sums round.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/random_roster.h"
#include "support/search_run.h"
#include "teams/team_run.h"
#include "teamsearch/walk/team_passers.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/reference_walk.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

using testing::InStartingOrder;
using testing::RandomRatings;
using testing::RatingKind;
using testing::ReferenceResult;
using testing::ReferenceWalk;
using testing::RunSearch;
using testing::StartingOrder;

// One passing order of a team: its members (bit e-1 for entry e) and its total.
using Passing = std::pair<uint64_t, float>;

// The engine's internals this file reaches, all here, so that a change of them is met in one place.
// The passing orders of one team below teams of high and low as the cursor of the subtree search
// makes them, read in walk order and against it (then reversed): both in walk order.
std::pair<std::vector<Passing>, std::vector<Passing>> CursorOrders(const std::vector<float>& ratings, int groupSize,
                                                                   uint64_t rest, float high, float low, float limit) {
  SplitSearch search = StartSplitSearch(ratings, groupSize, false, limit);
  WalkState& state = *search.walk;
  std::vector<Passing> orders[2];
  for (const bool backward : {false, true}) {
    StartSteps(state.cuts.steps, ~uint64_t{0});
    BlockCursor cursor;
    cursor.Open(state, limit, rest, high, low, backward);
    for (BlockOrder order; cursor.Take(order);) orders[backward].push_back({order.members, order.total});
  }
  std::reverse(orders[1].begin(), orders[1].end());
  return {orders[0], orders[1]};
}
// End of the internals.

TEST(RoundingEdge, ATeamWhoseTotalRoundsIntoTheWindowPasses) {
  // Ratings in starting order, teams of 2. Team 1, 24.8 + 23.2, adds up to 48 exactly; team 2,
  // 22.8 + 25.1, to 47.8999996 exactly, which rounds up to 47.9000015f. With the limit just above
  // 48 - 47.9000015f, team 2 passes only by its rounding: its exact sum lies outside the window
  // (48 - limit, ...) that the cuts reason with, and only the widening keeps it.
  const std::vector<float> ratings = {24.8f, 22.8f, 23.7f, 23.2f, 24.3f, 20.8f, 25.1f};
  const float rounded = 22.8f + 25.1f;
  ASSERT_LT(static_cast<double>(22.8f) + static_cast<double>(25.1f), static_cast<double>(rounded));
  const float limit = std::nextafter(48.0f - rounded, INFINITY);
  ASSERT_LE(static_cast<double>(22.8f) + static_cast<double>(25.1f), 48.0 - static_cast<double>(limit));
  const ReferenceResult plain = ReferenceWalk(ratings, 2, false, limit);
  ASSERT_FALSE(plain.splits.empty());
  EXPECT_EQ(plain.splits[0].order, (std::vector<int>{1, 4, 2, 7, 3, 5, 6}));
  EXPECT_EQ(RunSearch(ratings, 2, false, limit, {}).splits, plain.splits);
}

// Every sequence of groupSize distinct entries of rest, entries ascending at each position, totals
// added in position order: the ones that pass the difference test, in walk order.
std::vector<Passing> EverySequence(const std::vector<float>& ratings, int groupSize, uint64_t rest, float high,
                                   float low, float limit) {
  std::vector<Passing> passing;
  auto place = [&](auto& self, int places, float sum, uint64_t members) -> void {
    if (places == 0) {
      if (std::max(sum, high) - std::min(sum, low) < limit) passing.push_back({members, sum});
      return;
    }
    for (int entry = 1; entry <= static_cast<int>(ratings.size()); ++entry) {
      const uint64_t bit = uint64_t{1} << (entry - 1);
      if ((rest & bit) == 0 || (members & bit) != 0) continue;
      self(self, places - 1, sum + ratings[static_cast<size_t>(entry - 1)], members | bit);
    }
  };
  place(place, groupSize, 0.0f, 0);
  return passing;
}

// The subtree search makes a team's orders position by position and skips a partial total that even
// the highest (lowest) ratings left cannot bring into the window: the team of one entry and the
// highest ratings, whose total rounds up into the window from an exact sum below it, must stay.
TEST(RoundingEdge, TheCursorOfTheSubtreeSearchKeepsEveryOrderThatPasses) {
  std::mt19937 random(20261231);
  int atTheEdge = 0;
  for (int round = 0; round < 1000; ++round) {
    const int n = 6 + static_cast<int>(random() % 7);
    const int groupSize = 2 + static_cast<int>(random() % 3);
    const std::vector<float> ratings =
        RandomRatings(random, n, round % 2 == 0 ? RatingKind::Tenths : RatingKind::Negative, 60);
    uint64_t rest = 0;
    while (std::popcount(rest) < std::min(n, groupSize + static_cast<int>(random() % 4)))
      rest |= uint64_t{1} << (random() % static_cast<unsigned>(n));
    std::vector<int> free;
    for (uint64_t bits = rest; bits != 0; bits &= bits - 1) free.push_back(std::countr_zero(bits) + 1);
    auto rating = [&](int entry) { return ratings[static_cast<size_t>(entry - 1)]; };
    // The team at the edge: one random entry, then the highest or the lowest others, so that at its
    // first place only the extremes bring it into the window.
    std::shuffle(free.begin(), free.end(), random);
    const bool highest = random() % 2 == 0;
    std::sort(free.begin() + 1, free.end(),
              [&](int a, int b) { return highest ? rating(a) > rating(b) : rating(a) < rating(b); });
    float total = 0.0f;
    double exact = 0;
    for (int k = 0; k < groupSize; ++k) {
      total = total + rating(free[static_cast<size_t>(k)]);
      exact += static_cast<double>(rating(free[static_cast<size_t>(k)]));
    }
    // Teams above it with a spread of up to 4, the edge team below them (highest) or above them.
    const float spread = static_cast<float>(random() % 5);
    const float gap = 0.5f + static_cast<float>(random() % 8);
    const float high = highest ? total + gap + spread : total - gap;
    const float low = high - spread;
    const float difference = std::max(high, total) - std::min(low, total);
    const float limit = random() % 2 == 0 ? std::nextafter(difference, INFINITY) : difference;
    if (!(high - low < limit)) continue;
    const std::vector<Passing> expected = EverySequence(ratings, groupSize, rest, high, low, limit);
    const auto [forward, backward] = CursorOrders(ratings, groupSize, rest, high, low, limit);
    ASSERT_EQ(forward, expected) << "round " << round << ", in walk order";
    ASSERT_EQ(backward, expected) << "round " << round << ", against walk order";
    atTheEdge +=
        (highest ? static_cast<double>(total) > exact : static_cast<double>(total) < exact) && limit > difference;
  }
  EXPECT_GT(atTheEdge, 100) << "many edge teams pass only by their rounding";
}

// The difference of the split that cuts this order into consecutive teams, as the walk computes it.
float DifferenceOf(const std::vector<float>& ratings, const std::vector<int>& order, int groupSize) {
  const int teamCount = static_cast<int>(ratings.size()) / groupSize;
  float high = -INFINITY;
  float low = INFINITY;
  for (int team = 0; team < teamCount; ++team) {
    float total = 0.0f;
    for (int k = 0; k < groupSize; ++k)
      total = total + ratings[static_cast<size_t>(order[static_cast<size_t>(team * groupSize + k)] - 1)];
    high = std::max(high, total);
    low = std::min(low, total);
  }
  return high - low;
}

// Random rosters in tenths and in multiples of 1.1: the limits are the differences of the splits
// the walk shows with no maximum and of a random split, and the next float above each, so that the
// split with that difference fails by a hair or passes by one.
TEST(RoundingEdge, LimitsAtTheDifferenceOfAKnownSplitShowWhatThePlainWalkShows) {
  std::mt19937 random(20261229);
  int compared = 0;
  for (int roster = 0; roster < 150; ++roster) {
    const int n = 7 + static_cast<int>(random() % 3);
    const int groupSize = 2 + static_cast<int>(random() % 2);
    const RatingKind kind = roster % 3 == 2 ? RatingKind::Negative : RatingKind::Tenths;
    const StartingOrder start = InStartingOrder(RandomRatings(random, n, kind, 60));
    std::vector<float> differences;
    for (const auto& split : ReferenceWalk(start.ratings, groupSize, start.allWhole, NO_MAXIMUM).splits)
      differences.push_back(split.difference);
    std::shuffle(differences.begin(), differences.end(), random);
    differences.resize(std::min<size_t>(differences.size(), 3));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), random);
    differences.push_back(DifferenceOf(start.ratings, order, groupSize));
    for (const float difference : differences)
      for (const float limit : {difference, std::nextafter(difference, INFINITY)}) {
        const ReferenceResult plain = ReferenceWalk(start.ratings, groupSize, start.allWhole, limit);
        ASSERT_EQ(RunSearch(start.ratings, groupSize, start.allWhole, limit, {}).splits, plain.splits)
            << "roster " << roster << ", " << n << " players, teams of " << groupSize << ", limit " << limit;
        ++compared;
      }
  }
  EXPECT_GT(compared, 600);
}

}  // namespace
}  // namespace korvala
