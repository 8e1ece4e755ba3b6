// The bounds of the ending refutation on hand-made edge cases.
#include "teamsearch/internal/ending_cut.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "teamsearch/internal/rounding.h"
#include "teams/team_run.h"

namespace korvala {
namespace {

struct Ending {
  std::vector<float> ratings;  // entries 1 to n in starting order
  int groupSize;
  bool exactSums;
  float high;
  float low;
  float limit;
  int teams;
  bool refuted;
  const char* what;
};

// The cuts of a roster whose sums are exact or not, as the test says they are.
CutState BoundsFor(const std::vector<float>& ratings, int groupSize, bool exactSums) {
  CutState bounds;
  SetUpCutState(bounds, ratings, groupSize);
  EXPECT_EQ(bounds.view.exactSums, exactSums);
  return bounds;
}

uint64_t AllFree(size_t count) { return (uint64_t{1} << count) - 1; }

TEST(EndingCut, RefutesExactlyWhatNoChoiceOfTeamsCanFit) {
  // A float sum that rounds across the edge: 0.1f + 0.2f is 0.30000000447 exactly but adds up to
  // 0.30000001192f, inside a window around that total only 1e-9 wide.
  const float roundedSum = 0.1f + 0.2f;
  const std::vector<Ending> cases = {
      {{1, 2, 3, 4}, 2, true, 3, 3, 3, 2, false, "pairs 1+4 and 2+3 give 5, inside (0, 6)"},
      {{1, 2, 3, 4}, 2, true, 6, 6, 1, 2, true, "a window met exactly: the pairs' 5 is not inside (5, 7)"},
      {{1, 2, 3, 4}, 2, true, 5.5f, 5.5f, 1, 2, false, "but inside (4.5, 6.5)"},
      {{1, 2, 3, 4}, 2, true, 6, 4, 1, 2, true, "high 6, low 4, limit 1: (5, 5) is empty"},
      {{1, 2, 3, 4}, 2, true, 5, 5, 0, 2, true, "a limit of 0 leaves no window"},
      {{1, 1, 1, 1}, 2, true, 4, 4, 2, 2, true, "every pair adds 2, below the window (2, 6)"},
      {{0, 10, 10, 10, 10}, 2, true, 20, 20, 1, 2, false, "the one spare player is the extreme 0"},
      {{0, 100, 10, 10, 10}, 2, true, 20, 20, 1, 2, true, "two extremes, but only one can be left over"},
      {{0.1f, 0.2f}, 2, false, roundedSum, roundedSum, 1e-9f, 1, false, "a float sum that rounds into the window"},
      {{5, 7, 1, 2, 9, 4, 8, 3, 6}, 3, true, 15, 15, 1, 3, false, "9 players into 3 teams of 15: 9+4+2, 8+6+1, 7+5+3"},
      {{5, 7, 1, 2, 9, 4, 8, 3, 7}, 3, true, 16, 15, 1, 3, true, "sum 46: three teams cannot all lie in (15, 16)"},
  };
  for (const Ending& ending : cases) {
    CutState bounds = BoundsFor(ending.ratings, ending.groupSize, ending.exactSums);
    const Window window = TeamWindow(bounds.view, ending.high, ending.low, ending.limit);
    EXPECT_EQ(EndingRefuted(bounds, AllFree(ending.ratings.size()), ending.teams, window), ending.refuted) << ending.what;
  }
}

TEST(EndingCut, WindowEdgesComeFromTheLimitAndWidenOnlyForInexactSums) {
  CutState exact = BoundsFor({1, 2, 3, 4}, 2, true);
  const Window met = TeamWindow(exact.view, 10, 8, 3);
  EXPECT_EQ(met.low, 7.0);
  EXPECT_EQ(met.high, 11.0);
  const Window none = TeamWindow(exact.view, 10, 8, 0);
  EXPECT_FALSE(none.low < none.high);
  CutState inexact = BoundsFor({0.1f, 0.2f, 0.3f, 0.4f}, 2, false);
  const Window widened = TeamWindow(inexact.view, 0.5f, 0.5f, 0.25f);
  EXPECT_LT(widened.low, 0.25);
  EXPECT_GT(widened.high, 0.75);
  EXPECT_GT(widened.low, 0.2499);
}

TEST(EndingCut, ATeamAtTheWindowsEdgeCountsOnlyWhenOneOfItsOrdersPasses) {
  // 0.1f, 0.2f and 0.3f add up to 0.6000000164 exactly, but every order of them to 0.6000000238f.
  // Against a team of 0 above, the limit 0.6000000238f keeps the exact sum inside the window while no
  // order passes; the next float up lets every order pass.
  const std::vector<float> ratings = {0.1f, 0.2f, 0.3f};
  const float total = (0.1f + 0.2f) + 0.3f;
  ASSERT_EQ(total, (0.3f + 0.2f) + 0.1f);
  CutState bounds = BoundsFor(ratings, 3, false);
  const uint64_t all = AllFree(ratings.size());
  EXPECT_FALSE(EndingRefuted(bounds, all, 1, TeamWindow(bounds.view, 0.0f, 0.0f, total)));
  EXPECT_TRUE(EndingRefutedBelow(bounds, all, 1, 0.0f, 0.0f, total));
  EXPECT_FALSE(EndingRefutedBelow(bounds, all, 1, 0.0f, 0.0f, std::nextafter(total, 1.0f)));
}

TEST(EndingCut, RestSumsBoundTheOpenPlaces) {
  // Entries 1 to 5 rated 5, 1, 4, 2, 3; entry 3 (rating 4) is placed.
  CutState bounds = BoundsFor({5, 1, 4, 2, 3}, 2, true);
  double least[4];
  double most[4];
  RestSums(bounds.view, 0b11011, 3, least, most);
  EXPECT_EQ(least[1], 1.0);  // one free place left: the smallest and the largest free rating
  EXPECT_EQ(most[1], 5.0);
  EXPECT_EQ(least[2], 3.0);
  EXPECT_EQ(most[2], 8.0);
  EXPECT_EQ(least[3], 6.0);
  EXPECT_EQ(most[3], 10.0);
}

// Every way of choosing the teams, one by one: the lowest unplaced entry is left over or in the next
// team. Whole ratings, so the window is exact.
bool SomeTeamsFit(const std::vector<float>& ratings, int groupSize, uint64_t freeSet, int teams, int spare, Window window) {
  if (teams == 0) return true;
  if (freeSet == 0) return false;
  const int lowest = std::countr_zero(freeSet);
  const uint64_t rest = freeSet & (freeSet - 1);
  if (spare > 0 && SomeTeamsFit(ratings, groupSize, rest, teams, spare - 1, window)) return true;
  std::function<bool(uint64_t, int, double, uint64_t)> partners = [&](uint64_t from, int places, double sum, uint64_t left) {
    if (places == 0) return sum > window.low && sum < window.high && SomeTeamsFit(ratings, groupSize, left, teams - 1, spare, window);
    for (uint64_t bits = from; bits != 0; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      if (partners(bits & (bits - 1), places - 1, sum + ratings[static_cast<size_t>(k)], left & ~(uint64_t{1} << k))) return true;
    }
    return false;
  };
  return partners(rest, groupSize - 1, ratings[static_cast<size_t>(lowest)], rest);
}

TEST(EndingCut, AgreesWithTryingEveryChoiceOfTeams) {
  // Small endings with whole ratings, many of them tight: the exact search, with each team's window
  // narrowed by what the teams after it must take, refutes just the endings no choice of teams fits.
  // Half the trials in halves, with limits in quarters and tenths: there every total is a multiple
  // of the unit 0.5, and the window's edges are not.
  std::mt19937 random(11);
  int refuted = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const float unit = trial % 2 == 0 ? 1.0f : 0.5f;
    const int groupSize = 2 + static_cast<int>(random() % 2);
    const int count = groupSize * 2 + static_cast<int>(random() % 6);
    std::vector<float> ratings;
    for (int k = 0; k < count; ++k) ratings.push_back(unit * static_cast<float>(random() % 12));
    CutState bounds = BoundsFor(ratings, groupSize, true);
    const int teams = 2 + static_cast<int>(random() % static_cast<unsigned>(count / groupSize - 1));
    const float high = unit * static_cast<float>(4 + random() % 20);
    const float low = high - unit * static_cast<float>(random() % 3);
    const float limit = unit == 1.0f ? static_cast<float>(1 + random() % 6)
                                     : (trial % 4 == 1 ? 0.25f * static_cast<float>(1 + random() % 12)
                                                       : 0.1f * static_cast<float>(1 + random() % 30));
    const Window window = TeamWindow(bounds.view, high, low, limit);
    const bool fits = SomeTeamsFit(ratings, groupSize, AllFree(ratings.size()), teams,
                                   count - teams * groupSize, window);
    const bool cut = EndingRefuted(bounds, AllFree(ratings.size()), teams, window);
    EXPECT_EQ(cut, !fits) << "trial " << trial;
    refuted += cut;
  }
  EXPECT_GT(refuted, 300);  // the table holds both kinds
}

TEST(EndingCut, WhatFailedIsKnownOnlyForTheSameRatingsTeamsAndWindow) {
  // One roster with many equal ratings, many questions in a row on the same bounds: other unplaced
  // entries, other windows, other numbers of teams; each verdict as trying every choice gives.
  std::mt19937 random(12);
  int searched = 0;
  for (int roster = 0; roster < 20; ++roster) {
    const int groupSize = 2 + roster % 2;
    std::vector<float> ratings;
    for (int k = 0; k < 14; ++k) ratings.push_back(static_cast<float>(random() % 8));
    CutState bounds = BoundsFor(ratings, groupSize, true);
    for (int question = 0; question < 200; ++question) {
      const uint64_t freeSet = AllFree(ratings.size()) & ~(uint64_t{1} << (random() % 14)) & ~(uint64_t{1} << (random() % 14));
      const int count = std::popcount(freeSet);
      const int teams = 2 + static_cast<int>(random() % static_cast<unsigned>(count / groupSize - 1));
      // Windows around the mean team total, where the exact search decides.
      const float high = static_cast<float>(groupSize * 7 / 2 + static_cast<int>(random() % 3));
      const float low = high - static_cast<float>(random() % 2);
      const float limit = static_cast<float>(1 + random() % 3);
      const Window window = TeamWindow(bounds.view, high, low, limit);
      const bool fits = SomeTeamsFit(ratings, groupSize, freeSet, teams, count - teams * groupSize, window);
      const Verdict verdict = RefuteEnding(bounds, freeSet, teams, window, nullptr, AT_BOUNDARY_EXACT_STEPS);
      EXPECT_EQ(verdict.refuted, !fits) << "roster " << roster << " question " << question;
      searched += verdict.steps > 0;
    }
  }
  EXPECT_GT(searched, 1000);  // most questions went to the exact search
}

TEST(EndingCut, TeamsThatFitTheWindowButNotWithinTheLimitOfEachOtherAreRefuted) {
  // Pairs of 1, 7, 5, 7 below a team of 10 with the limit 3: the window (7, 13) takes 1+7 and 5+7,
  // but 8 and 12 lie 4 apart; no other pairing fits.
  CutState bounds = BoundsFor({1, 7, 5, 7}, 2, true);
  EXPECT_FALSE(EndingRefuted(bounds, AllFree(4), 2, TeamWindow(bounds.view, 10, 10, 3)));
  EXPECT_TRUE(EndingRefutedBelow(bounds, AllFree(4), 2, 10, 10, 3));
  EXPECT_FALSE(EndingRefutedBelow(bounds, AllFree(4), 2, 10, 10, 4.5f));  // 4 apart is below 4.5

  // Random whole ratings: a refuted ending has no choice of teams within the limit of each other and
  // of the teams above, and the bands refute many endings that the window alone leaves open.
  std::mt19937 random(13);
  int byBands = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const int groupSize = 2 + static_cast<int>(random() % 2);
    const int count = groupSize * 2 + static_cast<int>(random() % 5);
    std::vector<float> ratings;
    for (int k = 0; k < count; ++k) ratings.push_back(static_cast<float>(2 + random() % 9));
    CutState cases = BoundsFor(ratings, groupSize, true);
    const int teams = count / groupSize - static_cast<int>(random() % 2);
    const float high = static_cast<float>(groupSize * 6 + static_cast<int>(random() % 3) - 1);
    const float low = high - static_cast<float>(random() % 2);
    const float limit = static_cast<float>(2 + random() % 3);
    bool fits = false;  // all teams between some m and m + limit - 1, the teams above too
    for (float m = high - limit + 1; m <= low && !fits; ++m)
      fits = SomeTeamsFit(ratings, groupSize, AllFree(ratings.size()), teams, count - teams * groupSize, Window{m - 0.5, m + limit - 0.5});
    const bool refuted = EndingRefutedBelow(cases, AllFree(ratings.size()), teams, high, low, limit);
    if (refuted) {
      EXPECT_FALSE(fits) << "trial " << trial;
    }
    byBands += refuted && !EndingRefuted(cases, AllFree(ratings.size()), teams, TeamWindow(cases.view, high, low, limit));
  }
  EXPECT_GT(byBands, 10);
}

TEST(EndingCut, TheExactSearchLooksForAStopAndGivesNoVerdictWhenAsked) {
  // 26 whole ratings into five teams of 5 that each add up to 101: no choice of teams does, which
  // takes the exact search over a hundred thousand steps to see.
  const std::vector<float> ratings = {2, 38, 19, 18, 25, 29, 17, 10, 10, 10, 33, 12, 37,
                                      19, 30, 13, 37, 30, 27, 14, 16, 20, 4, 22, 15, 1};
  CutState plain = BoundsFor(ratings, 5, true);
  const Window window = TeamWindow(plain.view, 101, 101, 1);
  EXPECT_TRUE(EndingRefuted(plain, AllFree(26), 5, window));
  CutState bounds = BoundsFor(ratings, 5, true);  // knowing nothing of what failed
  int asked = 0;
  const std::function<bool()> stop = [&] {
    ++asked;
    return true;
  };
  bounds.steps.stopAsked = &stop;
  EXPECT_FALSE(EndingRefuted(bounds, AllFree(26), 5, window));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(bounds.steps.stopped);
  EXPECT_FALSE(EndingRefuted(bounds, AllFree(26), 5, window));  // still stopped: no look, no verdict
  EXPECT_EQ(asked, 1);
}

TEST(SumUnit, IsTheLargestPowerOfTwoEveryRatingIsAMultipleOfWhileSumsStayExact) {
  struct Case {
    std::vector<float> ratings;
    double unit;
  };
  const std::vector<Case> cases = {
      {{3, 6, 9}, 1},            // 3 is odd
      {{4, 8, -12}, 4},          // signs do not matter
      {{1, 2.5f, 0.25f}, 0.25},  // the finest one counts
      {{0, 0}, 1},               // all 0: any unit will do
      {{0.1f, 0.2f}, 0},         // tenths are not binary fractions
      {{16777216.0f, 1}, 0},     // the sizes reach 2^24 units
      {{8388608.0f, 1}, 1},      // below it
      {{std::numeric_limits<float>::infinity(), 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SumUnit(c.ratings), c.unit) << c.ratings.front();
}

}  // namespace
}  // namespace korvala
