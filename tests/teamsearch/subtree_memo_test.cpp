// The memo of failed subtrees: a remembered subtree is replayed only under inherited member lists
// that compare with its first comparisons as they did, and the variants of one subtree stay side by
// side.
#include "teamsearch/walk/subtree_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvala {
namespace {

constexpr uint64_t FREE = 0b1111000;
constexpr uint64_t COMPARED = 0b11;  // the members of the first team 2 the subtree reached

// Walks (as far as the memo sees it) a subtree below team 1 that compares team 2's inherited list
// with COMPARED and leaves `left` behind; gives whether the memo replayed it instead.
bool Visit(SubtreeMemo& memo, std::vector<uint64_t>& lists, uint64_t left) {
  if (ReplaySubtree(memo, lists.data(), 2, FREE, 30.0f, 30.0f)) return true;
  NoteComparison(memo, 2, COMPARED, lists[2] == COMPARED);
  lists[2] = left;
  RememberSubtree(memo, lists.data(), 2, FREE, 30.0f, 30.0f);
  return false;
}

TEST(SubtreeMemo, ReplaysOnlyWhereTheFirstComparisonsComeOutAlike) {
  SubtreeMemo memo;
  SetUpSubtreeMemo(memo, 4, true);
  std::vector<uint64_t> lists(5, 0);
  lists[2] = 0b101;
  EXPECT_FALSE(Visit(memo, lists, 0b110000));  // recorded: the inherited list differed from COMPARED
  lists[2] = 0b1001;
  EXPECT_TRUE(Visit(memo, lists, 0));  // another list that differs: replayed
  EXPECT_EQ(lists[2], 0b110000u);
  // Now the inherited list equals the first team the subtree reaches, which is then rejected: the
  // subtree may do otherwise, so it is walked and remembered as a second variant.
  lists[2] = COMPARED;
  EXPECT_FALSE(Visit(memo, lists, 0b1000001));
  lists[2] = COMPARED;
  EXPECT_TRUE(Visit(memo, lists, 0));
  EXPECT_EQ(lists[2], 0b1000001u);
  lists[2] = 0b101;
  EXPECT_TRUE(Visit(memo, lists, 0));  // the first variant is still there
  EXPECT_EQ(lists[2], 0b110000u);
  // A new pass forgets them all.
  ForgetSubtrees(memo);
  EXPECT_FALSE(Visit(memo, lists, 0b110000));
}

}  // namespace
}  // namespace korvala
