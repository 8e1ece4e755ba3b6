// The program's one sort: its exact exchange order, which fixes where players of equal rating come out.
#include "listing/sort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/random_roster.h"

namespace korvala {
namespace {

// The steps of the sort written out literally, positions from 1, as the independent reference.
void ReferenceSort(std::vector<float>& a, std::vector<int>& c) {
  const int n = static_cast<int>(a.size());
  // Both helpers return references, so a swap through them changes the caller's vectors. Position
  // 1 is index 0.
  auto at = [&](int position) -> float& { return a[static_cast<size_t>(position - 1)]; };
  auto companion = [&](int position) -> int& { return c[static_cast<size_t>(position - 1)]; };
  // The gap is halved before its first use: seven entries are compared at gaps 3 and 1. A single
  // entry gives gap 0 at once and nothing is compared.
  int gap = n;
  for (;;) {
    gap = gap / 2;
    if (gap == 0) return;
    for (int i = 1; i <= n - gap; ++i) {
      int j = i;
    compare:
      // The comparison must stay strict. Equal ratings are not exchanged, and -0.0 counts as equal
      // to 0.0; with >= ties would come out in another order, and two equal neighbours would be
      // exchanged for nothing.
      if (at(j) > at(j + gap)) {
        std::swap(at(j), at(j + gap));
        std::swap(companion(j), companion(j + gap));
        // The smaller value has moved down to j and may also belong before the entry one gap
        // earlier. The test keeps j from falling below position 1.
        if (j - gap >= 1) {
          j = j - gap;
          goto compare;
        }
      }
    }
  }
}

Roster RosterOf(const std::vector<std::pair<std::string, float>>& players) {
  Roster roster;
  for (const auto& [name, rating] : players) roster.SetRating(roster.AppendPlayer(name), rating);
  return roster;
}

std::vector<std::string> NamesOf(const Roster& roster) {
  std::vector<std::string> names;
  for (const PlayerRecord& player : roster.Players()) names.push_back(player.name);
  return names;
}

TEST(SortRosterByRating, TiesComeOutInTheExchangeOrder) {
  struct Case {
    std::vector<std::pair<std::string, float>> players;
    std::vector<std::string> sorted;
  };
  // One more player changes the order of the ties. With Ted added, gap 2 first exchanges Quin and
  // Sue, then Ray and Ted, then Pat and Ted, which gives Ted, Sue, Pat, Quin, Ray; gap 1 finds
  // nothing left to do.
  const std::vector<Case> cases = {
      {{{"Pat", 5}, {"Quin", 5}, {"Ray", 5}, {"Sue", 1}}, {"Sue", "Pat", "Ray", "Quin"}},
      {{{"Pat", 5}, {"Quin", 5}, {"Ray", 5}, {"Sue", 1}, {"Ted", -2.5f}}, {"Ted", "Sue", "Pat", "Quin", "Ray"}},
      {{{"Only", 3}}, {"Only"}},
      {{{"Neg", -0.0f}, {"Zero", 0}, {"Low", -1}}, {"Low", "Neg", "Zero"}},
      {{{"Ann", 12}, {"Bob", 5}, {"Cyd", 9}, {"Dee", 20}, {"Eve", 7}, {"Flo", 15}, {"Gus", 11}},
       {"Bob", "Eve", "Cyd", "Gus", "Ann", "Flo", "Dee"}},
  };
  for (const Case& test : cases) {
    Roster roster = RosterOf(test.players);
    SortRosterByRating(roster);
    EXPECT_EQ(NamesOf(roster), test.sorted);
  }
}

TEST(SortRosterByRating, NamesStayWithTheirRatings) {
  Roster roster = RosterOf({{"Pat", 5}, {"Quin", 5.5f}, {"Ray", -1}, {"Sue", 1}});
  SortRosterByRating(roster);
  const std::vector<PlayerRecord> expected = {{"Ray", -1}, {"Sue", 1}, {"Pat", 5}, {"Quin", 5.5f}};
  EXPECT_EQ(std::vector<PlayerRecord>(roster.Players().begin(), roster.Players().end()), expected);
}

// Many rosters with many ties, from one player to a full roster, each checked against the reference.
TEST(SortAscending, MatchesTheReferenceOnRostersWithManyTies) {
  // The fixed seed gives the same sequence of numbers on each run, so a failing size can be
  // reproduced.
  std::mt19937 random(20261222);
  std::vector<int> sizes = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 58, 100, 257, MAX_PLAYERS};
  for (int extra = 0; extra < 200; ++extra) sizes.push_back(1 + static_cast<int>(random() % 120));
  for (const int size : sizes) {
    const int distinct = 1 + static_cast<int>(random() % 10);
    const std::vector<float> keys = testing::RandomRatings(random, size, testing::RatingKind::Awkward, distinct);
    std::vector<int> companion;
    Roster roster;
    // Companion and player name both record the starting position, so the sorted roster can be
    // compared with the reference's companion.
    for (int k = 0; k < size; ++k) {
      companion.push_back(k);
      roster.SetRating(roster.AppendPlayer(std::to_string(k)), keys[static_cast<size_t>(k)]);
    }
    std::vector<float> expectedKeys = keys;
    std::vector<int> expectedCompanion = companion;
    ReferenceSort(expectedKeys, expectedCompanion);

    std::vector<float> sortedKeys = keys;
    std::vector<int> sortedCompanion = companion;
    SortAscending(sortedKeys, sortedCompanion);
    // Equal keys look alike after sorting; only the companion shows which of them went where.
    ASSERT_EQ(sortedCompanion, expectedCompanion) << "size " << size;

    std::vector<float> keysAlone = keys;
    SortAscending(keysAlone);
    SortRosterByRating(roster);
    for (int k = 0; k < size; ++k) {
      const size_t at = static_cast<size_t>(k);
      // A plain comparison treats -0.0 and 0.0 as equal, so the sign bit is what tells them apart.
      ASSERT_EQ(std::signbit(keysAlone[at]), std::signbit(expectedKeys[at])) << "size " << size << " entry " << k;
      ASSERT_EQ(roster.Players()[at].name, std::to_string(expectedCompanion[at])) << "size " << size;
    }
  }
}

}  // namespace
}  // namespace korvala
