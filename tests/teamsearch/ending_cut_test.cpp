// The bounds of the ending refutation on hand-made edge cases.
#include "teamsearch/walk/ending_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "teams/team_run.h"
#include "teamsearch/walk/rounding.h"
#include "teamsearch/walk/team_difference.h"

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

TEST(EndingCut, AnEdgeTeamCostsAStepForEveryOrderTheWalkWouldTryUpToTheFirstThatPasses) {
  // One team of all the ratings, its exact sum at the window's edge: the search takes a step for
  // each of its places, then tests the orders of its members as FirstPassingOrder does, each order
  // a step, up to the first that passes. The limit runs over the totals that orders reach, so that
  // the first passing order moves through the table (none passes at the lowest).
  const std::vector<std::vector<float>> rosters = {
      {0.1f, 0.2f, 0.3f, 0.7f, 1.1f}, {1.3f, 0.7f, 2.9f, 0.1f}, {0.3f, 1.7f, 0.9f, 2.3f, 0.6f, 1.1f}};
  int moved = 0;
  for (const std::vector<float>& ratings : rosters) {
    const int g = static_cast<int>(ratings.size());
    std::vector<int> order(ratings.size());
    for (int k = 0; k < g; ++k) order[static_cast<size_t>(k)] = k + 1;
    std::vector<float> totals;
    do totals.push_back(OrderTotal(ratings.data() - 1, order.data(), g));
    while (StepOrder(order.data(), g, false));
    std::sort(totals.begin(), totals.end());
    totals.push_back(std::nextafter(totals.back(), 100.0f));
    CutState bounds = BoundsFor(ratings, g, false);  // one team: no failed question is remembered
    for (float limit : totals) {
      const Edge edge{0.0f, 0.0f, limit};
      for (int k = 0; k < g; ++k) order[static_cast<size_t>(k)] = k + 1;
      float total = 0;
      uint64_t tried = 0;
      const bool passes = FirstPassingOrder(ratings.data() - 1, order.data(), g, false, 0, 0, limit, total, tried);
      const Verdict verdict = RefuteEnding(bounds, AllFree(ratings.size()), 1, TeamWindow(bounds.view, 0, 0, limit),
                                           &edge, AT_BOUNDARY_EXACT_STEPS);
      EXPECT_EQ(verdict.refuted, !passes) << g << " members, limit " << limit;
      EXPECT_EQ(verdict.steps, static_cast<uint64_t>(g) + tried) << g << " members, limit " << limit;
      moved += passes && tried > 1;
    }
  }
  EXPECT_GT(moved, 3);  // the first passing order is not always the first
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

// A rating as typed: the float nearest to the decimal text of steps times 10^-decimals.
float Typed(int steps, int decimals) {
  char text[32];
  int scale = 1;
  for (int k = 0; k < decimals; ++k) scale *= 10;
  const int size = std::abs(steps);
  const int length =
      std::snprintf(text, sizeof text, "%s%d.%0*d", steps < 0 ? "-" : "", size / scale, decimals, size % scale);
  float value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

TEST(DecimalScale, IsTheFinestDecimalStepOfTheRatingsAsTyped) {
  struct Case {
    std::vector<float> ratings;
    double scale;
  };
  const std::vector<Case> cases = {
      {{0.1f, 0.2f, 33.7f}, 10},
      {{-0.3f, 2.7f, 0}, 10},                   // negative tenths and 0
      {{0.1f, 0.25f}, 100},                     // one hundredth makes the step finer
      {{Typed(12345, 4), 7.5f}, 10000},         // four decimals
      {{Typed(123456, 5)}, 0},                  // five are too many
      {{std::nextafter(0.1f, 1.0f), 0.2f}, 0},  // looks like a tenth, but is not the float of any
      {{1.0f / 3.0f, 0.5f}, 0},                 // no decimal at all
      {{std::numeric_limits<float>::quiet_NaN()}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalScale(c.ratings), c.scale) << c.ratings.front();
}

TEST(DecimalScale, TheViewCountsInStepsOnlyWhereSumsAreNotExactAndTotalsLieNearTheirSteps) {
  const RatingView tenths = MakeRatingView(std::vector<float>{20.1f, -3.4f, 16.3f, 0.0f}, 2);
  EXPECT_EQ(tenths.scale, 10);
  EXPECT_EQ(tenths.steps, (std::vector<double>{0, 201, -34, 163, 0}));
  EXPECT_GT(tenths.stepError, tenths.teamError);
  EXPECT_LT(tenths.stepError * tenths.scale, 0.25);
  EXPECT_EQ(MakeRatingView(std::vector<float>{1.5f, 2, 3.25f}, 2).scale, 0);  // exact sums keep their unit
  EXPECT_EQ(MakeRatingView(std::vector<float>{0.1f, std::nextafter(0.2f, 1.0f)}, 2).scale, 0);
  // Four decimals of ratings over 1000: a total can lie more than a quarter step from its steps.
  EXPECT_EQ(MakeRatingView(std::vector<float>{Typed(10001234, 4), Typed(20000001, 4)}, 2).scale, 0);
}

TEST(EndingCut, InDecimalStepsATotalExactlyAtTheEdgeCountsAsTheWalkAddsIt) {
  // Below a team of 60, limit 33.7000008f = 60 - 26.2999992f: 10.0 + 16.3 and 10.1 + 16.2 are both
  // 26.3 in decimal, exactly on the window's edge, but the first adds up to 26.2999992f, which fails,
  // the second to 26.3000011f, which passes. With negative ratings the same on the other edge.
  const float limit = 60.0f - (10.0f + 16.3f);
  ASSERT_EQ(limit, 33.7000008f);
  struct Case {
    std::vector<float> ratings;
    float above;
    bool refuted;
  };
  const std::vector<Case> cases = {
      {{30, 30, 10.0f, 16.3f}, 60, true},      {{30, 30, 10.1f, 16.2f}, 60, false},
      {{30, 30, 10.0f, 16.2f}, 60, true},  // a step outside
      {{-30, -30, -10.0f, -16.3f}, -60, true}, {{-30, -30, -10.1f, -16.2f}, -60, false},
  };
  for (const Case& c : cases) {
    CutState bounds = BoundsFor(c.ratings, 2, false);
    ASSERT_EQ(bounds.view.scale, 10);
    EXPECT_EQ(EndingRefutedBelow(bounds, 0b1100, 1, c.above, c.above, limit), c.refuted) << c.ratings[2];
  }
  // Without the walk's own test the window must keep both: it is met exactly in decimal.
  CutState bounds = BoundsFor({30, 30, 10.0f, 16.3f}, 2, false);
  EXPECT_FALSE(EndingRefuted(bounds, 0b1100, 1, TeamWindow(bounds.view, 60, 60, limit)));
}

TEST(EndingCut, InDecimalStepsAnEdgeStepWhereNoTeamPassesIsNoPartOfTheWindow) {
  // Below a team of 40 at the limit 9, the window's low edge is the decimal 31.0, where only a total
  // above 31.0f passes. The only split of each roster's last six into two teams needs the first
  // three as one team of 31.0: 10.0 + 10.3 + 10.7 is 31.0f in every order, while 10.3 + 10.6 + 10.1
  // gives 31.0000019f. The window loses that step only where no team of the free entries passes
  // there; with every order at the edge the search would find none either.
  struct Case {
    std::vector<float> ratings;
    bool refuted;
  };
  const std::vector<Case> cases = {
      {{13, 13, 14, 10.0f, 10.3f, 10.7f, 0, 19.9f, 19.9f}, true},
      {{13, 13, 14, 10.1f, 10.3f, 10.6f, 0, 19.9f, 19.9f}, false},
      {{13, 13, 14, 10.6f, 10.3f, 10.1f, 0, 19.9f, 19.9f}, false},  // the entries in another order
  };
  for (const Case& c : cases) {
    CutState cuts = BoundsFor(c.ratings, 3, false);
    ASSERT_EQ(cuts.view.scale, 10);
    EXPECT_EQ(EndingRefutedBelow(cuts, 0b111111000, 2, 40, 40, 9), c.refuted) << c.ratings[3];
  }
}

TEST(EndingCut, TheHighestValuesThatNoTwoCanShareNeedATeamEach) {
  // Into two teams of 3 inside (12.5, 17.5): any two of 9, 10 and 11 with the lowest 0 reach 19, so
  // the three need three teams. The sums (and each value alone) fit; the bounds alone see it. The
  // same from the lowest up with the ratings negated; a wider window lets 11 + 0 + 9 share.
  struct Case {
    std::vector<float> ratings;
    Window window;
    bool refuted;
  };
  const std::vector<Case> cases = {
      {{0, 1, 3, 9, 10, 11}, {12.5, 17.5}, true},
      {{0, -1, -3, -9, -10, -11}, {-17.5, -12.5}, true},
      {{0, 1, 3, 9, 10, 11}, {12.5, 21.5}, false},
  };
  for (const Case& c : cases) {
    CutState cuts = BoundsFor(c.ratings, 3, true);
    EXPECT_EQ(RefuteEnding(cuts, AllFree(c.ratings.size()), 2, c.window, nullptr, BOUNDS_ONLY).refuted, c.refuted)
        << c.window.low << " " << c.window.high;
  }
}

// Every way the walk could pass the ending below teams of high and low: the lowest free entry is left
// over or in the next team, whose orders give the totals the walk can see; a split passes when its
// highest total minus its lowest, in single precision, is below the limit.
bool SomeSplitPasses(const std::vector<float>& ratings, int groupSize, uint64_t freeSet, int teams, int spare,
                     float high, float low, float limit) {
  if (teams == 0) return true;
  if (freeSet == 0) return false;
  const int lowest = std::countr_zero(freeSet);
  const uint64_t rest = freeSet & (freeSet - 1);
  if (spare > 0 && SomeSplitPasses(ratings, groupSize, rest, teams, spare - 1, high, low, limit)) return true;
  std::vector<int> members = {lowest};
  std::function<bool(uint64_t, int)> partners = [&](uint64_t from, int places) {
    if (places == 0) {
      std::vector<int> order = members;
      do {
        float total = 0;
        for (int k : order) total = total + ratings[static_cast<size_t>(k)];
        uint64_t left = freeSet;
        for (int k : members) left &= ~(uint64_t{1} << k);
        if (HighWith(total, high) - LowWith(total, low) < limit &&
            SomeSplitPasses(ratings, groupSize, left, teams - 1, spare, HighWith(total, high), LowWith(total, low),
                            limit))
          return true;
      } while (std::next_permutation(order.begin(), order.end()));
      return false;
    }
    for (uint64_t bits = from; bits != 0; bits &= bits - 1) {
      members.push_back(std::countr_zero(bits));
      const bool found = partners(bits & (bits - 1), places - 1);
      members.pop_back();
      if (found) return true;
    }
    return false;
  };
  return partners(rest, groupSize - 1);
}

TEST(EndingCut, InDecimalStepsRefutesOnlyWhatNoSplitPasses) {
  // Tenths of few values (many totals alike), hundredths and negative tenths as typed; the teams above
  // and the limit are totals and a difference of totals of the roster itself, so that the windows'
  // edges fall on decimal sums.
  std::mt19937 random(14);
  int refuted = 0;
  int byBands = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int decimals = trial % 3 == 1 ? 2 : 1;
    const int groupSize = 2 + static_cast<int>(random() % 2);
    const int count = groupSize * 3 + static_cast<int>(random() % 3);
    std::vector<float> ratings;
    for (int k = 0; k < count; ++k) {
      const int steps = trial % 3 == 0   ? 100 + static_cast<int>(random() % 12) * 7
                        : trial % 3 == 1 ? 1000 + static_cast<int>(random() % 300)
                                         : static_cast<int>(random() % 80) - 40;
      ratings.push_back(Typed(steps, decimals));
    }
    CutState cuts;
    SetUpCutState(cuts, ratings, groupSize);
    if (cuts.view.exactSums) continue;  // all whole or halves by chance
    ASSERT_NE(cuts.view.scale, 0) << "trial " << trial;
    // One team above of the first entries, in entry order; the limit from two more totals.
    float above = 0;
    for (int k = 0; k < groupSize; ++k) above = above + ratings[static_cast<size_t>(k)];
    auto total = [&] {
      float sum = 0;
      for (int k = 0; k < groupSize; ++k) sum = sum + ratings[random() % ratings.size()];
      return sum;
    };
    const float a = total();
    const float b = total();
    float limit = std::fabs(a - b) + (trial % 4 == 0 ? 0.0f : std::fabs(above - a));
    if (trial % 5 == 0) limit = std::nextafter(limit, 0.0f);
    const uint64_t freeSet = AllFree(ratings.size()) & ~AllFree(static_cast<size_t>(groupSize));
    const int teams = (count - groupSize) / groupSize;
    const int spare = count - groupSize - teams * groupSize;
    const bool passes = SomeSplitPasses(ratings, groupSize, freeSet, teams, spare, above, above, limit);
    const bool cut = EndingRefutedBelow(cuts, freeSet, teams, above, above, limit);
    if (cut) {
      EXPECT_FALSE(passes) << "trial " << trial;
    }
    refuted += cut;
    byBands += cut && !EndingRefuted(cuts, freeSet, teams, TeamWindow(cuts.view, above, above, limit));
  }
  EXPECT_GT(refuted, 600);
  EXPECT_GT(byBands, 10);
}

}  // namespace
}  // namespace korvala
