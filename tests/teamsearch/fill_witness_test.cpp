// The teams kept from the exact ending search's fills, and the verdicts they give: a fill shown by
// them is one the search would find, so the verdicts stay those of a search that keeps nothing.
#include "teamsearch/walk/fill_witness.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {
namespace {

uint64_t Members(std::initializer_list<int> entries) {
  uint64_t members = 0;
  for (int entry : entries) members |= uint64_t{1} << (entry - 1);
  return members;
}

uint64_t AllFree(size_t count) { return (uint64_t{1} << count) - 1; }

struct ChoiceCase {
  const char* what;
  std::vector<float> ratings;  // pairs; the teams kept are entries 1+2, 3+4, 5+6 (kept in that order)
  uint64_t freeSet;
  int teams;
  float high;
  float low;
  float limit;
  int chosen;
};

TEST(FoundTeams, ChoosesUnplacedDisjointTeamsInsideTheWindowAndOneBand) {
  const uint64_t all = AllFree(6);
  const std::vector<ChoiceCase> cases = {
      {"all three fit", {4, 6, 5, 5, 3, 7}, all, 3, 10, 10, 1, 3},
      {"no more than asked for", {4, 6, 5, 5, 3, 7}, all, 2, 10, 10, 1, 2},
      {"a placed member", {4, 6, 5, 5, 3, 7}, all & ~Members({4}), 3, 10, 10, 1, 2},
      {"a total on the window's edge is outside it", {4, 6, 5, 5, 3, 8}, all, 3, 10, 10, 1, 2},
      {"a total just inside the window", {4, 6, 5, 5, 3, 8}, all, 3, 10, 10, 1.5f, 3},
      // The window (8, 13) below 11 and 10 with the limit 3 takes 9, 12 and 11, but 9 and 12 lie 3
      // apart: the newest that fit one band are taken, 11 and 12 with the teams above (10 to 12).
      {"not within the limit of each other", {4, 5, 6, 6, 5, 6}, all, 3, 11, 10, 3, 2},
      // In halves: the totals are multiples of 0.5; 10.5 and 10 lie within 1 of 10.
      {"halves", {4.5f, 6, 5, 5, 3, 7.5f}, all, 3, 10, 10, 1, 3},
      // Tenths are not exact in single precision: no bands to lean on, nothing is chosen.
      {"inexact sums", {4.1f, 5.9f, 5.1f, 4.9f, 3, 7}, all, 3, 10, 10, 1, 0},
  };
  for (const ChoiceCase& test : cases) {
    const RatingView view = MakeRatingView(test.ratings, 2);
    FoundTeams kept;
    for (int pair = 0; pair < 3; ++pair) {
      const uint64_t members = uint64_t{3} << (2 * pair);
      kept.Keep(members, static_cast<double>(test.ratings[2 * pair]) + static_cast<double>(test.ratings[2 * pair + 1]));
    }
    const FoundTeams::Choice choice = kept.Choose(view, test.freeSet, test.teams, test.high, test.low, test.limit);
    EXPECT_EQ(choice.chosen, test.chosen) << test.what;
    if (choice.chosen > 0) {
      EXPECT_EQ(std::popcount(test.freeSet & ~choice.open), 2 * choice.chosen) << test.what;
    }
  }
}

TEST(FoundTeams, OverlappingTeamsAreChosenOnceNewestFirstAndTheOldestGiveWay) {
  const std::vector<float> ratings(12, 5.0f);
  const RatingView view = MakeRatingView(ratings, 2);
  FoundTeams kept;
  kept.Keep(Members({1, 2}), 10);
  kept.Keep(Members({2, 3}), 10);
  kept.Keep(Members({2, 3}), 10);  // kept already
  EXPECT_EQ(kept.Count(), 2);
  FoundTeams::Choice choice = kept.Choose(view, AllFree(12), 2, 10, 10, 1);
  EXPECT_EQ(choice.chosen, 1);
  EXPECT_EQ(choice.open, AllFree(12) & ~Members({2, 3}));
  for (int k = 0; k < FoundTeams::SIZE; ++k) kept.Keep(static_cast<uint64_t>(k + 1) << 20, 10);  // not free
  EXPECT_EQ(kept.Count(), FoundTeams::SIZE);
  choice = kept.Choose(view, AllFree(12), 1, 10, 10, 1);
  EXPECT_EQ(choice.chosen, 0);  // both given way
}

// Every way of choosing the teams: the lowest unplaced entry is left over or in the next team.
bool SomeTeamsFit(const std::vector<float>& ratings, int groupSize, uint64_t freeSet, int teams, int spare,
                  Window window) {
  if (teams == 0) return true;
  if (freeSet == 0) return false;
  const int lowest = std::countr_zero(freeSet);
  const uint64_t rest = freeSet & (freeSet - 1);
  if (spare > 0 && SomeTeamsFit(ratings, groupSize, rest, teams, spare - 1, window)) return true;
  std::function<bool(uint64_t, int, double, uint64_t)> partners = [&](uint64_t from, int places, double sum,
                                                                      uint64_t left) {
    if (places == 0)
      return sum > window.low && sum < window.high && SomeTeamsFit(ratings, groupSize, left, teams - 1, spare, window);
    for (uint64_t bits = from; bits != 0; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      if (partners(bits & (bits - 1), places - 1, sum + ratings[static_cast<size_t>(k)], left & ~(uint64_t{1} << k)))
        return true;
    }
    return false;
  };
  return partners(rest, groupSize - 1, ratings[static_cast<size_t>(lowest)], rest);
}

TEST(FoundTeams, VerdictsAreThoseOfASearchThatKeepsNothing) {
  // Many questions in a row on one cut state, as a search of a refuted subtree asks them (other
  // unplaced entries, other teams above, other numbers of teams), against a fresh state for each;
  // whole ratings of two and of four digits and halves. A refuted ending has no teams between some m
  // and m + spread with the teams above, spread the largest multiple of the unit below the limit.
  std::mt19937 random(20261224);
  int shown = 0;
  int refuted = 0;
  for (int roster = 0; roster < 60; ++roster) {
    const int groupSize = 2 + roster % 3;
    const int count = 12 + static_cast<int>(random() % 3);
    const float unit = roster % 3 == 2 ? 0.5f : 1.0f;
    const int values = roster % 3 == 1 ? 1400 : 12;
    const float base = roster % 3 == 1 ? 1000.0f : 0.0f;
    std::vector<float> ratings;
    for (int k = 0; k < count; ++k)
      ratings.push_back(base + unit * static_cast<float>(random() % static_cast<unsigned>(values)));
    double mean = 0;
    for (float rating : ratings) mean += rating;
    mean = mean * groupSize / count;
    CutState shared;
    SetUpCutState(shared, ratings, groupSize);
    CutState fresh;  // keeps no teams: cleared before each question
    SetUpCutState(fresh, ratings, groupSize);
    for (int question = 0; question < 150; ++question) {
      uint64_t freeSet = AllFree(ratings.size());
      for (int drop = static_cast<int>(random() % 3); drop > 0; --drop)
        freeSet &= ~(uint64_t{1} << (random() % ratings.size()));
      const int free = std::popcount(freeSet);
      const int teams = 1 + static_cast<int>(random() % static_cast<unsigned>(free / groupSize));
      // Teams above near the mean team total, limits from tight to a tenth of a team.
      const double scale = values == 1400 ? 40 : 2;
      const auto high =
          static_cast<float>(unit * std::round((mean + scale * (static_cast<int>(random() % 5) - 2)) / unit));
      const float low = high - unit * static_cast<float>(random() % 3);
      const float limit = unit * static_cast<float>(1 + random() % (values == 1400 ? 50u : 8u));
      fresh.foundTeams = {};
      const Verdict once = RefuteEndingBelow(fresh, freeSet, teams, high, low, limit, IN_SEARCH_EXACT_STEPS);
      const Verdict verdict = RefuteEndingBelow(shared, freeSet, teams, high, low, limit, IN_SEARCH_EXACT_STEPS);
      const std::string where = "roster " + std::to_string(roster) + " question " + std::to_string(question);
      ASSERT_FALSE(once.gaveUp || verdict.gaveUp) << where;
      ASSERT_EQ(verdict.refuted, once.refuted) << where;
      if (verdict.refuted) {
        const double spread = (std::ceil(limit / unit) - 1) * unit;
        bool fits = false;
        for (double m = high - spread; m <= low && !fits; m += unit)
          fits = SomeTeamsFit(ratings, groupSize, freeSet, teams, free - teams * groupSize,
                              Window{m - unit / 2, m + spread + unit / 2});
        ASSERT_FALSE(fits) << where;
      }
      shown += !verdict.refuted && verdict.steps < once.steps;  // mostly by the teams kept
      refuted += verdict.refuted;
    }
  }
  EXPECT_GT(shown, 1000);
  EXPECT_GT(refuted, 300);
}

}  // namespace
}  // namespace korvala
