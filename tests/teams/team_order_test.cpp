// The starting order, allWhole and the difference limit.
#include <gtest/gtest.h>

#include "program/roster.h"
#include "teams/team_run.h"

namespace korvala {
namespace {

// Checks how a roster is prepared for a team search and how the typed maximum becomes a limit.
// Each ordering test fills a roster through this helper, lets PrepareTeamOrder rearrange it in
// place, then reads Players() back, so the call must come before the read. The limit tests need no
// roster.
Roster RosterOf(const std::vector<PlayerRecord>& players) {
  Roster roster;
  roster.ReplaceRoster(players);
  return roster;
}

TEST(PrepareTeamOrder, StartingOrderAsRanks) {
  // Rank 1 is the lowest rating. The highest stays last; among the others, ranks 1 and n-1 trade
  // places, then 3 and n-3, and so on inwards: for n = 7, 1 swaps with 6 and 3 with 4, giving 6 2
  // 4 3 5 1 7.
  const std::vector<std::vector<int>> table = {
      {3, 2, 1, 4},
      {4, 2, 3, 1, 5},
      {5, 2, 3, 4, 1, 6},
      {6, 2, 4, 3, 5, 1, 7},
      {7, 2, 5, 4, 3, 6, 1, 8},
      {8, 2, 6, 4, 5, 3, 7, 1, 9},
      {9, 2, 7, 4, 5, 6, 3, 8, 1, 10},
  };
  for (const std::vector<int>& expected : table) {
    const int n = static_cast<int>(expected.size());
    std::vector<PlayerRecord> players;
    for (int k = n; k >= 1; --k) players.push_back({"r" + std::to_string(k), static_cast<float>(k * 10)});
    Roster roster = RosterOf(players);
    EXPECT_TRUE(PrepareTeamOrder(roster));
    std::vector<int> ranks;
    for (const PlayerRecord& player : roster.Players()) ranks.push_back(static_cast<int>(player.rating) / 10);
    EXPECT_EQ(ranks, expected) << n << " players";
  }
}

TEST(PrepareTeamOrder, NinePlayersOfTheExample) {
  Roster roster = RosterOf({{"Ann", 8}, {"Bob", 36}, {"Cyd", 4}, {"Dee", 16}, {"Eve", 7}, {"Flo", 31}, {"Gus", 28},
                            {"Hal", 30}, {"Ivy", 24}});
  PrepareTeamOrder(roster);
  // By rank this is 8 2 6 4 5 3 7 1 9, the nine-player row of the table above, reached here from
  // unsorted input.
  const std::vector<PlayerRecord> expected = {{"Flo", 31}, {"Eve", 7}, {"Gus", 28}, {"Dee", 16}, {"Ivy", 24},
                                              {"Ann", 8},  {"Hal", 30}, {"Cyd", 4}, {"Bob", 36}};
  EXPECT_EQ(std::vector<PlayerRecord>(roster.Players().begin(), roster.Players().end()), expected);
}

TEST(PrepareTeamOrder, AllWhole) {
  struct Case {
    std::vector<float> ratings;
    bool allWhole;
  };
  // Zero and negative whole numbers count as whole; a single fraction anywhere makes the result
  // false.
  for (const Case& c : std::vector<Case>{{{3, 4.5f, 6, 7}, false}, {{-2, 0, 5, 9}, true}, {{-0.5f, 1, 2, 3}, false}}) {
    std::vector<PlayerRecord> players;
    for (float rating : c.ratings) players.push_back({"p" + std::to_string(players.size()), rating});
    Roster roster = RosterOf(players);
    EXPECT_EQ(PrepareTeamOrder(roster), c.allWhole) << c.ratings[1];
  }
}

TEST(DifferenceLimitFrom, LeadingNumberPlusOne) {
  EXPECT_EQ(DifferenceLimitFrom("0"), 1.0f);
  EXPECT_EQ(DifferenceLimitFrom("2.5"), 3.5f);
  // Empty text means no limit, whereas text without a leading number counts as 0 and gives 1.
  EXPECT_EQ(DifferenceLimitFrom(""), NO_MAXIMUM);
  EXPECT_EQ(DifferenceLimitFrom("x"), 1.0f);
  EXPECT_EQ(DifferenceLimitFrom("-1"), 0.0f);
  EXPECT_EQ(DifferenceLimitFrom("0.1"), 0.1f + 1.0f);  // added in single precision
  EXPECT_EQ(DifferenceLimitFrom("  7 points"), 8.0f);
}

}  // namespace
}  // namespace korvala
