// The sums of free values that the exact ending search bounds its teams with, on hand-made edge cases.
#include "teamsearch/walk/free_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace korvala {
namespace {

TEST(FreeSums, LeastAndMostOfAddTheLowestAndHighestValuesOfTheMask) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {-2, 0, 1, 3, 5};
  struct Case {
    uint64_t mask;
    int q;
    double least;
    double most;
  };
  const std::vector<Case> cases = {
      {0b11111, 0, 0, 0}, {0b11111, 1, -2, 5},     {0b11111, 2, -2, 8}, {0b11111, 5, 7, 7}, {0b01010, 1, 0, 3},
      {0b01010, 2, 3, 3}, {0b01010, 3, INF, -INF}, {0, 1, INF, -INF},   {0b10000, 1, 5, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeastOf(values.data(), c.mask, c.q), c.least) << c.mask << " " << c.q;
    EXPECT_EQ(MostOf(values.data(), c.mask, c.q), c.most) << c.mask << " " << c.q;
  }
  // Over a mask of the first values, read in turn: the same sums.
  for (int count = 1; count <= 5; ++count)
    for (int q = 0; q <= count; ++q) {
      const uint64_t first = (uint64_t{1} << count) - 1;
      EXPECT_EQ(LeastOfFirst(values.data(), q), LeastOf(values.data(), first, q)) << count << " " << q;
      EXPECT_EQ(MostOfFirst(values.data(), count, q), MostOf(values.data(), first, q)) << count << " " << q;
    }
  // -0 alone adds up to +0, as it does among others.
  const double negativeZero[] = {-0.0};
  EXPECT_FALSE(std::signbit(LeastOf(negativeZero, 1, 1)));
  EXPECT_FALSE(std::signbit(MostOf(negativeZero, 1, 1)));
}

TEST(FreeSums, FirstAndLastAboveGiveTheFirstCandidateWhoseTeamCanReachAboveTheLowEdge) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> values;
    int from;
    double sum;
    double most;  // 0 at the last place, the highest values above at an earlier one
    double low;
    int first;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5}, 0, 10, 0, 12, 2, "last place: 10 + 2 is exactly at the edge and passed over"},
      {{1, 2, 3, 4, 5}, 0, 10, 0, 11.5, 1, "an edge between two values"},
      {{1, 2, 3, 4, 5}, 0, 12, 0, 12, 0, "a sum equal to the edge: every positive value lifts it above"},
      {{0, 0, 1, 2}, 0, 12, 0, 12, 2, "a sum equal to the edge stays there with 0"},
      {{1, 2, 2, 2, 3}, 0, 10, 0, 12, 4, "equal values at the edge are all passed over"},
      {{1, 2, 2, 2, 3}, 0, 10, 0, 11, 1, "of equal values above the edge the first"},
      {{1, 2, 3, 4, 5}, 0, 10, 9, 21, 2, "an earlier place: 10 + (2 + 9) is at the edge"},
      {{1, 2, 3, 4, 5}, 2, 10, 9, 0, 2, "all pass: from itself"},
      {{1, 2, 3, 4, 5}, 1, 10, 0, 15, 5, "none passes: the end"},
      {{1, 2, 3, 4, 5}, 0, 10, -INF, 15, 5, "too few values above for an earlier place: none passes"},
      {{1, 2, 3, 4, 5}, 0, 10, 0, -INF, 0, "no low edge"},
      // 1e16 + 1 rounds back to 1e16 in double: grouped as (sum + value) + most the first candidate
      // would stay at the edge, grouped as the search adds it, sum + (value + most), it lies above.
      {{1, 3}, 0, 1e16, 1, 1e16, 0, "added as the search adds it"},
  };
  for (const Case& c : cases) {
    const int end = static_cast<int>(c.values.size());
    EXPECT_EQ(FirstAbove(c.values.data(), c.from, end, c.sum, c.most, c.low), c.first) << c.what;
    // From the end down, or from any index that lifts the sum above low.
    for (int to = std::max(c.first, c.from); to <= end; ++to)
      EXPECT_EQ(LastAbove(c.values.data(), c.from, to, c.sum, c.most, c.low), c.first)
          << c.what << ", down from " << to;
  }
}

}  // namespace
}  // namespace korvala
