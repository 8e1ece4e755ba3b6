// The last team chosen from its member sets against trying every sequence of its positions in the
// walk's order, with exact and inexact sums, with the window that skips member sets and without it.
#include "teamsearch/walk/last_team_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/random_roster.h"
#include "teams/team_run.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

using testing::AllWhole;
using testing::RandomRatings;
using testing::RatingKind;

struct Choice {
  bool found = false;
  std::vector<int> order;  // the last team's entries in position order
  float total = 0;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// The engine's internals this file reaches, all here, so that a change of them is met in one place.
SplitSearch SearchFor(const std::vector<float>& ratings, int groupSize) {
  return StartSplitSearch(ratings, groupSize, AllWhole(ratings), NO_MAXIMUM);
}
bool ExactSums(const SplitSearch& search) { return search.walk->cuts.view.exactSums; }
// The chooser with the window the walk gives it below high and low, or with no window at all.
Choice Choose(SplitSearch& search, uint64_t freeSet, float high, float low, float limit, bool windowed) {
  WalkState& state = *search.walk;
  const Window window = windowed ? TeamWindow(state.cuts.view, high, low, limit) : Window{-INFINITY, INFINITY};
  uint64_t points = 0;
  Choice choice;
  choice.found =
      ChooseLastTeam(state.chooser, state.cuts.view, freeSet, high, low, limit, window, points, choice.total);
  if (choice.found) choice.order = state.chooser.best;
  else choice.total = 0;
  return choice;
}
// End of the internals.

// Every sequence of groupSize distinct free entries, entries ascending at each position, totals added
// in position order from 0 in single precision: the first whose difference with high and low passes.
Choice FirstPassingSequence(const std::vector<float>& ratings, int groupSize, uint64_t freeSet, float high, float low,
                            float limit) {
  Choice choice;
  std::vector<int> order;
  auto place = [&](auto& self, float sum, uint64_t used) -> bool {
    if (static_cast<int>(order.size()) == groupSize) {
      const float teamHigh = sum > high ? sum : high;
      const float teamLow = sum < low ? sum : low;
      if (!(teamHigh - teamLow < limit)) return false;
      choice = {true, order, sum};
      return true;
    }
    for (int entry = 1; entry <= static_cast<int>(ratings.size()); ++entry) {
      const uint64_t bit = uint64_t{1} << (entry - 1);
      if ((freeSet & bit) == 0 || (used & bit) != 0) continue;
      order.push_back(entry);
      if (self(self, sum + ratings[static_cast<size_t>(entry - 1)], used | bit)) return true;
      order.pop_back();
    }
    return false;
  };
  place(place, 0.0f, 0);
  return choice;
}

// The total of a random team of groupSize entries of the roster, added in ascending entry order.
float RandomTeamTotal(std::mt19937& random, const std::vector<float>& ratings, int groupSize) {
  uint64_t members = 0;
  const auto n = static_cast<unsigned>(ratings.size());
  while (std::popcount(members) < groupSize) members |= uint64_t{1} << (random() % n);
  float total = 0.0f;
  for (uint64_t bits = members; bits != 0; bits &= bits - 1)
    total = total + ratings[static_cast<size_t>(std::countr_zero(bits))];
  return total;
}

constexpr std::array<std::pair<RatingKind, int>, 5> KINDS = {{{RatingKind::Whole, 60},
                                                              {RatingKind::Halves, 60},
                                                              {RatingKind::Tenths, 60},
                                                              {RatingKind::Negative, 60},
                                                              {RatingKind::Whole, 4}}};

// Many questions per roster: free entries of the last team and the spare ones, teams above it, and a
// limit from a table or at the difference a random order of free entries gives (just above: it passes
// by a hair; equal: it fails by one), where the rounding of a total decides.
TEST(LastTeamChoice, ChoosesTheFirstPassingSequenceOfTheWalk) {
  std::mt19937 random(20261228);
  const std::array<float, 6> limits = {0.5f, 1.0f, 2.5f, 6.0f, 20.0f, NO_MAXIMUM};
  int found = 0;
  int none = 0;
  int inexact = 0;
  for (int roster = 0; roster < 300; ++roster) {
    const int n = 8 + static_cast<int>(random() % 9);
    const int groupSize = 2 + static_cast<int>(random() % 4);
    const auto [kind, spread] = KINDS[static_cast<size_t>(roster) % KINDS.size()];
    const std::vector<float> ratings = RandomRatings(random, n, kind, spread);
    SplitSearch search = SearchFor(ratings, groupSize);
    inexact += !ExactSums(search);
    for (int question = 0; question < 40; ++question) {
      const int count = std::min(n, groupSize + static_cast<int>(random() % 6));
      uint64_t freeSet = 0;
      while (std::popcount(freeSet) < count) freeSet |= uint64_t{1} << (random() % static_cast<unsigned>(n));
      float high = RandomTeamTotal(random, ratings, groupSize);
      float low = question % 4 == 0 ? high : RandomTeamTotal(random, ratings, groupSize);
      if (high < low) std::swap(high, low);
      float limit = limits[random() % limits.size()];
      if (question % 3 != 0) {
        std::vector<int> free;
        for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1) free.push_back(std::countr_zero(bits) + 1);
        std::shuffle(free.begin(), free.end(), random);
        float total = 0.0f;
        for (int k = 0; k < groupSize; ++k)
          total = total + ratings[static_cast<size_t>(free[static_cast<size_t>(k)] - 1)];
        const float difference = std::max(high, total) - std::min(low, total);
        limit = question % 3 == 1 ? std::nextafter(difference, INFINITY) : difference;
      }
      if (!(high - low < limit)) continue;
      const Choice expected = FirstPassingSequence(ratings, groupSize, freeSet, high, low, limit);
      const std::string where = "roster " + std::to_string(roster) + ", question " + std::to_string(question);
      ASSERT_EQ(Choose(search, freeSet, high, low, limit, false), expected) << where << ", no window";
      ASSERT_EQ(Choose(search, freeSet, high, low, limit, true), expected) << where << ", in the window";
      (expected.found ? found : none) += 1;
    }
  }
  EXPECT_GT(found, 5000);
  EXPECT_GT(none, 600);
  EXPECT_GT(inexact, 100);
}

}  // namespace
}  // namespace korvala
