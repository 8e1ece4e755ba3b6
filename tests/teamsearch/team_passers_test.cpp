// The passing orders of one team made one at a time: every order the walk would try, in its order and
// against it, checked against trying every sequence of members, for small teams and for teams too
// large for keys.
#include "teamsearch/internal/team_passers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "teamsearch/split_search.h"
#include "teamsearch/internal/team_difference.h"
#include "teamsearch/internal/walk_state.h"

namespace korvala {
namespace {

struct Passing {
  uint64_t members;
  float total;
  bool operator==(const Passing&) const = default;
};

// Every sequence of groupSize distinct entries of rest, entries ascending at each position, totals
// added in position order: the ones that pass the difference test.
void EverySequence(const std::vector<float>& rating, uint64_t rest, int places, float sum, uint64_t members,
                   float high, float low, float limit, std::vector<Passing>& out) {
  if (places == 0) {
    if (PassesDifference(sum, high, low, limit)) out.push_back({members, sum});
    return;
  }
  for (int entry = 1; entry <= 64; ++entry) {
    const uint64_t bit = uint64_t{1} << (entry - 1);
    if ((rest & bit) == 0 || (members & bit) != 0) continue;
    EverySequence(rating, rest, places - 1, sum + rating[static_cast<size_t>(entry)], members | bit, high, low, limit, out);
  }
}

TEST(BlockCursor, GivesEveryPassingOrderInWalkOrderAndAgainstIt) {
  std::mt19937 random(7);
  int passing = 0;
  for (int round = 0; round < 40; ++round) {
    const int groupSize = round % 2 == 0 ? 3 : 7;
    const int n = 2 * groupSize + static_cast<int>(random() % 3);
    std::vector<float> ratings;
    for (int k = 0; k < n; ++k) ratings.push_back(static_cast<float>(random() % 300) / 10.0f);
    const float limit = static_cast<float>(1 + random() % 40) / 2.0f;
    SplitSearch search = StartSplitSearch(ratings, groupSize, false, limit);
    WalkState& state = *search.walk;
    StartSteps(state.cuts.steps, ~uint64_t{0});
    // The unplaced entries: all but a few, so that teams of 7 stay quick to try every way.
    uint64_t rest = (uint64_t{1} << n) - 1;
    while (std::popcount(rest) > groupSize + 3) rest &= ~(uint64_t{1} << (random() % static_cast<unsigned>(n)));
    const float high = 10.0f * static_cast<float>(groupSize) + static_cast<float>(random() % 40);
    const float low = high - static_cast<float>(random() % 4);
    std::vector<Passing> expected;
    EverySequence(state.cuts.view.rating, rest, groupSize, 0.0f, 0, high, low, limit, expected);
    for (const bool backward : {false, true}) {
      BlockCursor cursor;
      cursor.Open(state, limit, rest, high, low, backward);
      std::vector<Passing> given;
      for (BlockOrder order; cursor.Take(order);) {
        given.push_back({order.members, order.total});
        EXPECT_EQ(order.rest, rest & ~order.members);
      }
      if (backward) std::reverse(given.begin(), given.end());
      ASSERT_EQ(given, expected) << "round " << round << (backward ? ", against walk order" : ", in walk order");
    }
    passing += static_cast<int>(expected.size());
  }
  EXPECT_GT(passing, 100);
}

}  // namespace
}  // namespace korvala
