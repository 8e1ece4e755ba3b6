// The group-size rule: from 2 to half the players, once rounded with halves to even.
#include "listing/group_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvala {
namespace {

TEST(GroupSizeFrom, ValidFromTwoToHalfThePlayers) {
  struct Case {
    float answer;
    int playerCount;
    std::optional<int> size;
  };
  const std::vector<Case> cases = {
      {2, 4, 2},        {2.5f, 4, 2},  {1, 4, {}},   {3, 4, {}},     {0, 4, {}},    {-2, 4, {}},
      {2, 5, 2},        {3, 5, {}},    {4, 9, 4},    {3.5f, 9, 4},   {4.5f, 9, 4},  {5, 9, {}},
      {1.5f, 9, 2},     {1.49f, 9, {}}, {32767.5f, 9, {}}, {1e30f, 2000, {}}, {-1e30f, 2000, {}},
      {1000, 2000, 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupSizeFrom(c.answer, c.playerCount), c.size) << c.answer << " of " << c.playerCount;
}

}  // namespace
}  // namespace korvala
