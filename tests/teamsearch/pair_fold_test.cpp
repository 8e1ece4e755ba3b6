// Teams of two decided by the fold: hand-made endings, and random ones against trying every pairing.
#include "teamsearch/walk/pair_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "teamsearch/walk/team_difference.h"

namespace korvala {
namespace {

uint64_t AllFree(size_t count) { return (uint64_t{1} << count) - 1; }

CutState PairsOf(const std::vector<float>& ratings) {
  CutState cuts;
  SetUpCutState(cuts, ratings, 2);
  return cuts;
}

TEST(PairFold, TakesTheMostPairsFromBothEnds) {
  // Values 0 to 5 are 1, 2, 3, 8, 9, 30; pairs count when their sum lies in (10, 12): 1+9, 2+9,
  // 3+8 (and 2+8 is 10, out). Two pairs at most, 2+9 and 3+8, or 1+9 and 3+8.
  const std::vector<double> values = {1, 2, 3, 8, 9, 30};
  auto place = [&](int i, int j) {
    const double sum = values[static_cast<size_t>(i)] + values[static_cast<size_t>(j)];
    return sum <= 10 ? PairPlace::Below : sum >= 12 ? PairPlace::Above : PairPlace::Inside;
  };
  EXPECT_EQ(MostPairs(6, 3, place), 2);
  EXPECT_EQ(MostPairs(6, 1, place), 1);
  EXPECT_EQ(MostPairs(5, 3, place), 2);  // without 30
  EXPECT_EQ(MostPairs(3, 3, place), 0);  // 1, 2, 3 alone
}

struct PairEnding {
  std::vector<float> ratings;  // the unplaced entries
  int teams;
  float high;  // the teams above
  float low;
  float limit;
  bool below;  // asked below a boundary (the pairs pass together with those above), or in the window alone
  bool refuted;
  const char* what;
};

TEST(PairFold, RefutesTheEndingsNoPairingFits) {
  const std::vector<PairEnding> cases = {
      {{1, 2, 3, 4, 5, 6}, 3, 7, 7, 1, false, false, "only the fold fits (6, 8): 1+6, 2+5, 3+4"},
      {{6, 1, 4, 3, 5, 2}, 3, 7, 7, 1, true, false, "the same in another order, below a team of 7"},
      {{1, 2, 3, 4, 5, 6}, 3, 8, 8, 1, false, true, "a window met exactly: the fold's 7 is not inside (7, 9)"},
      {{1, 2, 3, 4, 5, 6}, 3, 7.5f, 7.5f, 1, false, false, "but inside (6.5, 8.5)"},
      {{1, 5, 6, 9, 100}, 2, 10.5f, 10.5f, 1, false, false, "one left over, the highest: 1+9 and 5+6 in (9.5, 11.5)"},
      {{1, 5, 6, 7, 8}, 2, 10, 10, 3, true, false, "one left over, the middle one: 1+8 and 5+6 within 3 of 10"},
      {{1, 5, 7, 7, 8}, 2, 10, 10, 3, true, true, "whichever is left over, the other four lie 3 or more apart"},
      {{1, 5, 7, 7, 8}, 2, 10, 10, 3, false, false, "though each pair alone fits the window (7, 13)"},
      {{1, 5, 6, 7, 8, 30}, 2, 10, 10, 3, true, false, "two left over, the middle one and the highest"},
      {{1, 5, 6, 7, 8, 30}, 3, 10, 10, 3, true, true, "none left over: 1+30 is far out"},
      {{1, 2, 9, 10, 50, 60}, 2, 11, 11, 1, false, false, "two spare entries: 1+10 and 2+9 in (10, 12)"},
      {{1, 2, 9, 10, 50, 60}, 3, 11, 11, 1, false, true, "but not three pairs"},
      {{1, 7, 5, 7}, 2, 10, 10, 3, true, true, "1+7 and 5+7 each pass below 10, but lie 4 apart"},
      {{1, 7, 5, 7}, 2, 10, 10, 4.5f, true, false, "4 apart is below 4.5"},
      {{4, 6, 2, 8}, 2, 12, 9, 3.5f, true, false, "both pairs add up to 10, between the teams above"},
      {{4, 6, 2, 8}, 2, 13, 9, 3.5f, true, true, "the teams above already lie 4 apart"},
  };
  for (const PairEnding& ending : cases) {
    CutState cuts = PairsOf(ending.ratings);
    const uint64_t all = AllFree(ending.ratings.size());
    const bool refuted =
        ending.below
            ? EndingRefutedBelow(cuts, all, ending.teams, ending.high, ending.low, ending.limit)
            : EndingRefuted(cuts, all, ending.teams, TeamWindow(cuts.view, ending.high, ending.low, ending.limit));
    EXPECT_EQ(refuted, ending.refuted) << ending.what;
  }
}

TEST(PairFold, APairAtTheEdgePassesOnlyAsItsTotalRoundsInSinglePrecision) {
  // 0.1f + 0.2f is 0.30000000447 exactly but adds up to 0.30000001192f. Below a team of 0 with that
  // total as the limit, the exact sum lies inside the window but the total fails; one float up, it
  // passes. The same with a spare entry, and with two, where each pair is judged alone.
  const float total = 0.1f + 0.2f;
  for (const std::vector<float>& ratings : {std::vector<float>{0.1f, 0.2f}, std::vector<float>{0.1f, 0.2f, 5.0f},
                                            std::vector<float>{0.1f, 0.2f, 5.0f, 7.0f}}) {
    CutState cuts = PairsOf(ratings);
    ASSERT_GT(cuts.view.teamError, 0.0);
    const uint64_t all = AllFree(ratings.size());
    EXPECT_FALSE(EndingRefuted(cuts, all, 1, TeamWindow(cuts.view, 0.0f, 0.0f, total))) << ratings.size();
    EXPECT_TRUE(EndingRefutedBelow(cuts, all, 1, 0.0f, 0.0f, total)) << ratings.size();
    EXPECT_FALSE(EndingRefutedBelow(cuts, all, 1, 0.0f, 0.0f, std::nextafter(total, 1.0f))) << ratings.size();
  }
}

// Every way of taking teams pairs out of the free entries (the lowest is left over or paired with
// another), judged as the walk judges them: without teams above, every exact sum inside the window;
// with them, the totals as the walk adds them, all within the limit of each other and of those above.
struct Pairing {
  const std::vector<float>& ratings;
  const Window* window;  // or the teams above
  float high;
  float low;
  float limit;

  bool Fits(uint64_t freeSet, int teams, int spare, float most, float least) const {
    if (teams == 0) return window != nullptr || HighWith(most, high) - LowWith(least, low) < limit;
    if (freeSet == 0) return false;
    const int lowest = std::countr_zero(freeSet);
    const uint64_t rest = freeSet & (freeSet - 1);
    if (spare > 0 && Fits(rest, teams, spare - 1, most, least)) return true;
    for (uint64_t bits = rest; bits != 0; bits &= bits - 1) {
      const int other = std::countr_zero(bits);
      const float a = ratings[static_cast<size_t>(lowest)];
      const float b = ratings[static_cast<size_t>(other)];
      if (window != nullptr) {
        const double sum = static_cast<double>(a) + static_cast<double>(b);
        if (!(sum > window->low && sum < window->high)) continue;
      }
      const float total = a + b;
      if (Fits(rest & ~(uint64_t{1} << other), teams - 1, spare, std::max(most, total), std::min(least, total)))
        return true;
    }
    return false;
  }
};

// Ratings of the kinds the fold must stay exact on: whole numbers and halves (exact sums), tenths
// (inexact, with sums that land on the window's edges), four-digit whole numbers and four-digit tenths.
std::vector<float> RandomPairRatings(std::mt19937& random, int count, int kind) {
  std::vector<float> ratings;
  for (int k = 0; k < count; ++k) {
    const auto value = static_cast<float>(random() % 40);
    switch (kind) {
      case 0: ratings.push_back(value); break;
      case 1: ratings.push_back(value / 2); break;
      case 2: ratings.push_back(value / 10); break;
      case 3: ratings.push_back(1000 + 10 * value); break;
      default: ratings.push_back(1000 + value / 10); break;
    }
  }
  return ratings;
}

TEST(PairFold, AgreesWithTryingEveryPairing) {
  // Free sets of up to 12 of 14 entries with 0 to 6 left over, windows and teams above made of totals
  // of the ratings themselves, so that sums land exactly on the edges. A refuted ending has no pairing
  // that fits; without teams above, and with at most one entry left over, no other is refuted either.
  std::mt19937 random(2222);
  int refuted = 0;
  int open = 0;
  int unsure = 0;
  std::vector<float> ratings;
  CutState cuts;
  for (int trial = 0; trial < 4000; ++trial) {
    // Ten questions on each roster.
    const int kind = trial / 10 % 5;
    if (trial % 10 == 0) {
      ratings = RandomPairRatings(random, 14, kind);
      cuts = PairsOf(ratings);
    }
    uint64_t freeSet = AllFree(ratings.size());
    const int placed = 2 + static_cast<int>(random() % 6);
    for (int k = 0; k < placed; ++k) freeSet &= ~(uint64_t{1} << (random() % 14));
    const int count = std::popcount(freeSet);
    const int spare = trial % 3 == 0 ? static_cast<int>(random() % 2) : static_cast<int>(random() % 7);
    const int teams = (count - std::min(spare, count - 2)) / 2;
    auto someTotal = [&] { return ratings[random() % 14] + ratings[random() % 14]; };
    const float first = someTotal();
    const float second = trial % 4 == 0 ? first : someTotal();
    const float high = std::max(first, second);
    const float low = std::min(first, second);
    const float limit =
        trial % 2 == 0 ? std::fabs(someTotal() - someTotal()) : (high - low) + std::fabs(someTotal() - someTotal());
    const bool below = trial % 2 == 1;
    const Window window = TeamWindow(cuts.view, high, low, limit);
    const Pairing pairing{ratings, below ? nullptr : &window, high, low, limit};
    const bool fits = pairing.Fits(freeSet, teams, count - 2 * teams, -INFINITY, INFINITY);
    const bool cut = below ? EndingRefutedBelow(cuts, freeSet, teams, high, low, limit)
                           : EndingRefuted(cuts, freeSet, teams, window);
    const std::string where =
        "trial " + std::to_string(trial) + ", " + std::to_string(count) + " free, " + std::to_string(teams) + " teams";
    if (cut) {
      ASSERT_FALSE(fits) << where;
      ++refuted;
    } else if (!below || count - 2 * teams <= 1) {
      ASSERT_TRUE(fits) << where;
      ++open;
    } else {
      unsure += !fits;
    }
  }
  EXPECT_GT(refuted, 800);
  EXPECT_GT(open, 800);
  EXPECT_LT(unsure, 20) << "with two or more left over, the halved bands decide nearly all";
}

}  // namespace
}  // namespace korvala
