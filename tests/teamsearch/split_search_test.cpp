// The fast walk against the worked examples and, on many random rosters, against the plain walk.
#include "teamsearch/split_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "program/roster.h"
#include "support/random_roster.h"
#include "support/search_run.h"
#include "teamsearch/reference_walk.h"
#include "teams/team_run.h"
#include "teamsearch/walk/walk_state.h"

namespace korvala {
namespace {

using testing::ReferenceResult;
using testing::ReferenceSplit;
using testing::ReferenceWalk;
using testing::AllWhole;
using testing::InStartingOrder;
using testing::RunSearch;
using testing::RandomRatings;
using testing::RatingKind;

// Runs the fast walk to its end (or to the poll that stopAtPoll names, as if Esc came there).
ReferenceResult RunWalk(const std::vector<float>& ratings, int groupSize, bool allWhole, float limit,
                        SearchOptions options = {}, uint64_t stopAtPoll = 0) {
  // A budget on the fast walk needs no exact poll: read it now and then.
  if (stopAtPoll != 0 && !options.rulesOnlyWalk && ratings.size() <= 64) options.pollStride = 4096;
  return RunSearch(ratings, groupSize, allWhole, limit, options, stopAtPoll);
}

SearchOptions RulesOnly() {
  SearchOptions options;
  options.rulesOnlyWalk = true;
  return options;
}
SearchOptions WithoutCuts() {
  SearchOptions options;
  options.endingCuts = false;
  return options;
}
// Step budgets for the long steps: the replay (0 keeps its own), and both searches of a refuted subtree.
SearchOptions Budgets(uint64_t replaySteps, uint64_t searchSteps) {
  SearchOptions options;
  if (replaySteps != 0) options.replaySteps = replaySteps;
  options.subtreeSearchSteps = searchSteps;
  options.smallSubtreeSearchSteps = searchSteps;
  return options;
}

// The walk with its cuts shows the splits of the walk without them, all of them when that one ran to
// its end, and begins with them where it ran out of its poll budget (counted in budgeted).
void ExpectTheSplitsOfTheUncutWalk(const ReferenceResult& cut, const ReferenceResult& uncut, const std::string& where,
                                   int& budgeted) {
  ASSERT_FALSE(cut.stopped) << where;
  if (uncut.stopped) {
    ++budgeted;
    ASSERT_LE(uncut.splits.size(), cut.splits.size()) << where;
    ASSERT_TRUE(std::equal(uncut.splits.begin(), uncut.splits.end(), cut.splits.begin())) << where;
  } else {
    ASSERT_EQ(cut.splits, uncut.splits) << where;
  }
}

// The nine players of the worked example in their starting order: Flo 31, Eve 7, Gus 28, Dee 16,
// Ivy 24, Ann 8, Hal 30, Cyd 4, Bob 36 are entries 1 to 9.
const std::vector<float> NINE = {31, 7, 28, 16, 24, 8, 30, 4, 36};

TEST(SplitSearch, NinePlayersInTeamsOfThree) {
  const ReferenceResult result = RunWalk(NINE, 3, true, NO_MAXIMUM);
  const std::vector<ReferenceSplit> expected = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {66, 48, 70}, 22},
      {{1, 2, 3, 4, 6, 7, 5, 8, 9}, {66, 54, 64}, 12},
      {{1, 2, 3, 4, 6, 9, 5, 7, 8}, {66, 60, 58}, 8},
      {{1, 2, 5, 3, 7, 8, 4, 6, 9}, {62, 62, 60}, 2},
  };
  EXPECT_EQ(result.splits, expected);
  EXPECT_FALSE(result.stopped);
}

TEST(SplitSearch, NinePlayersInTeamsOfFourEndsPerfect) {
  const ReferenceResult result = RunWalk(NINE, 4, true, NO_MAXIMUM);
  ASSERT_EQ(result.splits.size(), 4u);
  const std::vector<float> differences = {16, 10, 4, 0};
  const std::vector<int> leftOver = {9, 7, 5, 8};  // Bob, Hal, Ivy, Cyd
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(result.splits[k].difference, differences[k]) << k;
    EXPECT_EQ(result.splits[k].order.back(), leftOver[k]) << k;
  }
  EXPECT_EQ(result.splits[3].order, (std::vector<int>{1, 2, 3, 5, 4, 6, 7, 9, 8}));
  EXPECT_EQ(result.splits[3].totals, (std::vector<float>{90, 90}));
  EXPECT_EQ(result.splits, ReferenceWalk(NINE, 4, true, NO_MAXIMUM).splits);
}

TEST(SplitSearch, PerfectSplitRules) {
  // Ratings 1 to 8 in starting order, teams of 2: the first split (9, 9, 9, 9) is perfect.
  const std::vector<float> eight = {7, 2, 5, 4, 3, 6, 1, 8};
  const ReferenceResult first = RunWalk(eight, 2, true, NO_MAXIMUM);
  ASSERT_EQ(first.splits.size(), 1u);
  EXPECT_EQ(first.splits[0].totals, (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(first.polls, 0u);

  // A difference of 1 ends the search only when every rating is whole.
  const std::vector<float> odd = {3, 2, 1, 5};  // best split: 3+2 / 1+5, difference 1
  const ReferenceResult whole = RunWalk(odd, 2, true, NO_MAXIMUM);
  ASSERT_FALSE(whole.splits.empty());
  EXPECT_EQ(whole.splits.back().difference, 1.0f);
  EXPECT_EQ(whole.polls, 0u);  // perfect at once, before the keyboard is read
  // (Without the cuts, which see at once that no split comes closer.)
  const ReferenceResult fractional = RunWalk(odd, 2, false, NO_MAXIMUM, WithoutCuts());
  EXPECT_EQ(fractional.splits, whole.splits);
  EXPECT_GT(fractional.polls, 0u);  // the walk went on to its end
}

TEST(SplitSearch, LimitsThatNoSplitMeets) {
  // A typed maximum of 0 (limit 1): only a difference of 0 can be shown; -1 (limit 0): nothing.
  const ReferenceResult zero = RunWalk(NINE, 3, true, DifferenceLimitFrom("0"));
  EXPECT_TRUE(zero.splits.empty());
  EXPECT_EQ(RunWalk(NINE, 4, true, DifferenceLimitFrom("0")).splits.size(), 1u);
  EXPECT_TRUE(RunWalk(NINE, 4, true, DifferenceLimitFrom("-1")).splits.empty());
  EXPECT_TRUE(RunWalk(NINE, 2, true, DifferenceLimitFrom("-1")).splits.empty());
}

TEST(SplitSearch, SameTeamsInAnotherOrderCanGiveASmallerDifference) {
  // Teams 87.9 and 81.6, exactly 6.3 apart: added in the order 5, 6, 4 the second team's total
  // rounds differently, so the same division is shown again with a smaller single-precision difference.
  const std::vector<float> six = {20.4f, 27.9f, 39.6f, 27.7f, 26.4f, 27.5f};
  const ReferenceResult result = RunWalk(six, 3, false, NO_MAXIMUM);
  ASSERT_GE(result.splits.size(), 2u);
  EXPECT_EQ(result.splits[0].order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(result.splits[1].order, (std::vector<int>{1, 2, 3, 5, 6, 4}));
  EXPECT_LT(result.splits[1].difference, result.splits[0].difference);
  EXPECT_EQ(result.splits[1].totals[0], result.splits[0].totals[0]);
  EXPECT_EQ(result.splits, ReferenceWalk(six, 3, false, NO_MAXIMUM).splits);
}

TEST(SplitSearch, MemberListCutsTheSameTeamAgain) {
  // Teams of 2 with 4 entries: after 1, 4, 2, 3 passes team 2 (members 2, 3), the sequence
  // 1, 4, 3, 2 is cut at position 4, so it is never shown although it has the same difference.
  const std::vector<float> four = {1, 1, 5, 5};
  const ReferenceResult result = RunWalk(four, 2, true, NO_MAXIMUM);
  EXPECT_EQ(result.splits, ReferenceWalk(four, 2, true, NO_MAXIMUM).splits);
  // With three or more teams the cut holds per team number; the plain walk is the judge.
  const std::vector<float> six = {5, 1, 4, 2, 3, 3, 6};
  for (int groupSize : {2, 3})
    EXPECT_EQ(RunWalk(six, groupSize, true, NO_MAXIMUM).splits, ReferenceWalk(six, groupSize, true, NO_MAXIMUM).splits);
}

// Teams of 3, maximum 1: a cut that refutes the teams after a boundary must leave the member lists of
// the skipped teams as the walk would; without that the second split is 1 6 7 4 5 10 3 8 9 2.
TEST(SplitSearch, RefutedEndingLeavesTheMemberListsAsTheWalkWould) {
  const std::vector<float> roster = {39.0f, 22.5f, 35.0f, 33.0f, 11.5f, 2.5f, 10.0f, 17.0f, 15.0f, 37.0f};
  const auto [ratings, allWhole] = InStartingOrder(roster);
  const float limit = DifferenceLimitFrom("1");
  const ReferenceResult result = RunWalk(ratings, 3, allWhole, limit);
  ASSERT_GE(result.splits.size(), 2u);
  EXPECT_EQ(result.splits[1].order, (std::vector<int>{1, 6, 7, 3, 8, 9, 4, 5, 10, 2}));
  EXPECT_EQ(result.splits, ReferenceWalk(ratings, 3, allWhole, limit).splits);
}

TEST(SplitSearch, StopsAtADuePollAndResumesExactly) {
  // A poll at every rejection and step back of the general walk: stopping at poll k leaves exactly
  // the splits the plain walk showed before its poll k.
  const std::vector<float> ten = {9, 2, 7, 4, 5, 6, 3, 8, 1, 10};
  for (uint64_t poll : {1u, 7u, 100u, 5000u}) {
    const ReferenceResult fast = RunWalk(ten, 3, true, NO_MAXIMUM, RulesOnly(), poll);
    const ReferenceResult plain = ReferenceWalk(ten, 3, true, NO_MAXIMUM, poll);
    EXPECT_EQ(fast.splits, plain.splits) << poll;
    EXPECT_EQ(fast.stopped, plain.stopped) << poll;
  }
}

// The fast walk shows exactly the splits of the plain walk, order for order and total for total, on
// rosters of whole, half, tenth and negative ratings, with every kind of limit.
TEST(SplitSearch, MatchesThePlainWalkOnRandomRosters) {
  std::mt19937 random(20261222);
  const std::vector<float> limits = {NO_MAXIMUM, 1.0f, 0.0f, 3.5f, 7.0f};
  const std::array KINDS = {RatingKind::Whole, RatingKind::Halves, RatingKind::Tenths, RatingKind::Negative};
  for (int round = 0; round < 2000; ++round) {
    const int n = 4 + static_cast<int>(random() % 6);  // 4 to 9
    const int groupSize = 2 + static_cast<int>(random() % static_cast<unsigned>(n / 2 - 1));
    const RatingKind kind = KINDS[random() % KINDS.size()];
    const int spread = kind == RatingKind::Whole && round % 2 == 1 ? 5 : 60;
    const std::vector<float> ratings = RandomRatings(random, n, kind, spread);
    const bool allWhole = AllWhole(ratings);
    const float limit = limits[random() % limits.size()];
    const ReferenceResult plain = ReferenceWalk(ratings, groupSize, allWhole, limit);
    ASSERT_EQ(RunWalk(ratings, groupSize, allWhole, limit).splits, plain.splits) << "round " << round;
    if (round % 5 == 0) {
      ASSERT_EQ(RunWalk(ratings, groupSize, allWhole, limit, RulesOnly()).splits, plain.splits) << "general, round " << round;
    }
  }
}

// The walk with its cuts (refuted endings with the member lists replayed, totals out of reach) shows
// exactly what it shows without them, split for split, and ends the same way. Small rosters are also
// judged by the plain walk itself.
// The kinds of roster the cuts must stay exact on: whole, half, tenth and negative ratings, and few
// distinct values (many equal totals).
constexpr std::array<std::pair<RatingKind, int>, 5> CUT_KINDS = {{{RatingKind::Whole, 60},
                                                                  {RatingKind::Halves, 60},
                                                                  {RatingKind::Tenths, 60},
                                                                  {RatingKind::Negative, 60},
                                                                  {RatingKind::Whole, 4}}};

// The ratings of a round: of each kind in turn, and one round in six whole ratings of 1000 to 2399,
// whose windows are hundreds of steps wide while the difference shown is still large.
std::vector<float> CutRatings(std::mt19937& random, int n, int round) {
  if (round % 6 == 5) {
    std::vector<float> ratings = RandomRatings(random, n, RatingKind::Whole, 1400);
    for (float& rating : ratings) rating += 1000;
    return ratings;
  }
  const auto [kind, spread] = CUT_KINDS[static_cast<size_t>(round % 6 % 5)];
  return RandomRatings(random, n, kind, spread);
}

TEST(SplitSearch, CutsChangeNothingThatIsShown) {
  constexpr uint64_t UNCUT_POLL_BUDGET = 200000;
  int budgeted = 0;
  std::mt19937 random(20261223);
  const std::vector<std::string> maxima = {"", "", "0", "1", "2.5", "5", "-1"};
  for (int round = 0; round < 2000; ++round) {
    // 6 to 11 players, and one round in twenty 12 to 14, which take longer.
    const int n = round % 20 == 19 ? 12 + static_cast<int>(random() % 3) : 6 + static_cast<int>(random() % 6);
    const int largest = std::min(5, n / 2);
    const int groupSize = 2 + static_cast<int>(random() % static_cast<unsigned>(largest - 1));
    const auto [ratings, allWhole] = InStartingOrder(CutRatings(random, n, round));
    const std::string& maximum = maxima[random() % maxima.size()];
    const float limit = maximum.empty() ? NO_MAXIMUM : DifferenceLimitFrom(maximum);
    const ReferenceResult cut = RunWalk(ratings, groupSize, allWhole, limit);
    // The walk without cuts gets a budget on the few rosters it cannot finish quickly (teams of five
    // under a tight limit); its splits must then be the first ones of the walk with them.
    const ReferenceResult uncut = n <= 8 ? ReferenceWalk(ratings, groupSize, allWhole, limit)
                                         : RunWalk(ratings, groupSize, allWhole, limit, WithoutCuts(), UNCUT_POLL_BUDGET);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(n) + " players, teams of " +
                              std::to_string(groupSize) + ", maximum '" + maximum + "'";
    ASSERT_NO_FATAL_FAILURE(ExpectTheSplitsOfTheUncutWalk(cut, uncut, where, budgeted));
    // A search or a replay cut short is undone and the next way tried, down to walking the subtree;
    // a search that is never cut short must do without the replay. The same splits every time.
    if (round % 4 == 0) {
      ASSERT_EQ(RunWalk(ratings, groupSize, allWhole, limit, Budgets(200, 200)).splits, cut.splits) << where;
    } else if (round % 4 == 1) {
      ASSERT_EQ(RunWalk(ratings, groupSize, allWhole, limit, Budgets(0, ~uint64_t{0})).splits, cut.splits) << where;
    } else if (round % 4 == 2) {
      ASSERT_EQ(RunWalk(ratings, groupSize, allWhole, limit, Budgets(0, 50)).splits, cut.splits) << where;
    }
  }
  EXPECT_LT(budgeted, 80) << "most rosters are compared to the end";
}

// Ratings as typed, the float nearest to each decimal text: tenths of few values, so that many totals
// and differences agree in decimal and the windows' edges fall exactly on decimal sums; hundredths;
// negative tenths; and four decimals.
std::vector<float> TypedRatings(std::mt19937& random, int count, int round) {
  std::vector<float> ratings;
  for (int k = 0; k < count; ++k) {
    const auto draw = [&](int values) { return static_cast<int>(random() % static_cast<unsigned>(values)); };
    std::string text;
    switch (round % 4) {
      case 0: text = std::to_string(20 + draw(4)) + "." + std::to_string(draw(3) * 3); break;
      case 1: text = std::to_string(10 + draw(20)) + "." + std::to_string(10 + draw(90)); break;
      case 2: text = (draw(2) == 0 ? "-" : "") + std::to_string(draw(15)) + "." + std::to_string(draw(10)); break;
      default: text = std::to_string(1 + draw(9)) + "." + std::to_string(1000 + draw(9000)); break;
    }
    ratings.push_back(std::stof(text));
  }
  return ratings;
}

TEST(SplitSearch, CutsInDecimalStepsChangeNothingThatIsShown) {
  std::mt19937 random(20261225);
  int inSteps = 0;
  const std::vector<std::string> maxima = {"", "", "0.3", "1", "2.5", "0.05"};
  for (int round = 0; round < 1500; ++round) {
    const int n = 6 + static_cast<int>(random() % 6);  // 6 to 11
    const int groupSize = 2 + static_cast<int>(random() % static_cast<unsigned>(std::min(4, n / 2) - 1));
    const auto [ratings, allWhole] = InStartingOrder(TypedRatings(random, n, round));
    const std::string& maximum = maxima[random() % maxima.size()];
    const float limit = maximum.empty() ? NO_MAXIMUM : DifferenceLimitFrom(maximum);
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(n) + " players, teams of " +
                              std::to_string(groupSize) + ", maximum '" + maximum + "'";
    inSteps += StartSplitSearch(ratings, groupSize, allWhole, limit).walk->cuts.view.scale != 0;
    const ReferenceResult cut = RunWalk(ratings, groupSize, allWhole, limit);
    ASSERT_FALSE(cut.stopped) << where;
    const ReferenceResult uncut = n <= 8 ? ReferenceWalk(ratings, groupSize, allWhole, limit)
                                         : RunWalk(ratings, groupSize, allWhole, limit, WithoutCuts(), 200000);
    ASSERT_LE(uncut.splits.size(), cut.splits.size()) << where;
    ASSERT_TRUE(std::equal(uncut.splits.begin(), uncut.splits.end(), cut.splits.begin())) << where;
    if (!uncut.stopped) {
      ASSERT_EQ(cut.splits.size(), uncut.splits.size()) << where;
    }
  }
  EXPECT_GT(inSteps, 1000) << "most rosters are counted in decimal steps";
}

// Teams of two, where the fold decides every ending: tenths whose totals land on the window's edges,
// ratings of four digits, whole and in tenths, and odd rosters with one player left over. Judged by
// the plain walk up to 9 players, by the walk without cuts above.
TEST(SplitSearch, PairsShowWhatTheWalkWithoutCutsShows) {
  constexpr uint64_t UNCUT_POLL_BUDGET = 200000;
  int budgeted = 0;
  std::mt19937 random(20261224);
  const std::vector<std::string> maxima = {"", "", "0", "0.5", "2.5", "30"};
  for (int round = 0; round < 600; ++round) {
    const int n = 5 + static_cast<int>(random() % 10);  // 5 to 14
    std::vector<float> rosterRatings;
    for (int k = 0; k < n; ++k) {
      const auto value = static_cast<float>(random() % 60);
      const float rating = round % 3 == 0 ? 20 + value / 10 : round % 3 == 1 ? 1000 + 25 * value : 1000 + value / 10;
      rosterRatings.push_back(rating);
    }
    const auto [ratings, allWhole] = InStartingOrder(rosterRatings);
    const std::string& maximum = maxima[random() % maxima.size()];
    const float limit = maximum.empty() ? NO_MAXIMUM : DifferenceLimitFrom(maximum);
    const ReferenceResult cut = RunWalk(ratings, 2, allWhole, limit);
    const ReferenceResult uncut = n <= 9 ? ReferenceWalk(ratings, 2, allWhole, limit)
                                         : RunWalk(ratings, 2, allWhole, limit, WithoutCuts(), UNCUT_POLL_BUDGET);
    const std::string where =
        "round " + std::to_string(round) + ", " + std::to_string(n) + " players, maximum '" + maximum + "'";
    ASSERT_NO_FATAL_FAILURE(ExpectTheSplitsOfTheUncutWalk(cut, uncut, where, budgeted));
    // The search of a refuted subtree cut short: the replay or the walk instead, the same splits.
    if (round % 3 == 0) {
      ASSERT_EQ(RunWalk(ratings, 2, allWhole, limit, Budgets(0, 50)).splits, cut.splits) << where;
    }
  }
  EXPECT_LT(budgeted, 100) << "most rosters are compared to the end";
}

// A refuted subtree searched from its ends leaves the member lists and shows the comparisons that the
// replay leaves and shows, also where the inherited lists equal its first passing orders (taken from
// what an earlier run of the same subtree compared with).
TEST(SplitSearch, SearchingARefutedSubtreeLeavesWhatTheReplayLeaves) {
  std::mt19937 random(20261224);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = 9 + static_cast<int>(random() % 8);  // 9 to 16
    const int groupSize = 2 + static_cast<int>(random() % 3);
    const int teamCount = n / groupSize;
    if (teamCount < 3) continue;
    const auto [kind, spread] = CUT_KINDS[static_cast<size_t>(round % 5)];
    const std::vector<float> ratings = RandomRatings(random, n, kind, spread);
    const float limit = std::array{0.5f, 1.0f, 2.0f, 3.5f, 6.0f}[random() % 5];
    SplitSearch search = StartSplitSearch(ratings, groupSize, AllWhole(ratings), limit);
    WalkState start = *search.walk;
    // Teams 1 to level - 1 of random members, totals added in ascending entry order.
    const int level = 2 + static_cast<int>(random() % static_cast<unsigned>(teamCount - 2));
    std::vector<int> entries(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) entries[static_cast<size_t>(k)] = k + 1;
    std::shuffle(entries.begin(), entries.end(), random);
    uint64_t freeSet = (uint64_t{1} << n) - 1;
    float high = -INFINITY;
    float low = INFINITY;
    for (int team = 1; team < level; ++team) {
      std::vector<int> members(entries.begin() + (team - 1) * groupSize, entries.begin() + team * groupSize);
      std::sort(members.begin(), members.end());
      float total = 0.0f;
      for (int entry : members) {
        total = total + ratings[static_cast<size_t>(entry - 1)];
        freeSet &= ~(uint64_t{1} << (entry - 1));
      }
      high = std::max(high, total);
      low = std::min(low, total);
    }
    if (!(high - low < limit)) continue;
    const Window window = TeamWindow(start.cuts.view, high, low, limit);
    if (!EndingRefuted(start.cuts, freeSet, teamCount - level + 1, window)) continue;
    for (int run = 0; run < 2; ++run) {
      WalkState replayed = start;
      WalkState read = start;
      replayed.budgets = {0, 0, ~uint64_t{0}};
      read.budgets = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
      for (WalkState* state : {&replayed, &read}) {
        state->memo.activeFrames = uint64_t{1} << level;
        state->memo.frames[static_cast<size_t>(level)].seen = 0;
        state->memo.frames[static_cast<size_t>(level)].equal = 0;
        uint64_t steps = 0;
        ASSERT_TRUE(ReplayRefutedEnding(*state, limit, level, freeSet, high, low, steps));
      }
      const SubtreeMemo::Frame& expected = replayed.memo.frames[static_cast<size_t>(level)];
      const SubtreeMemo::Frame& actual = read.memo.frames[static_cast<size_t>(level)];
      const std::string where = "round " + std::to_string(round) + ", run " + std::to_string(run);
      ASSERT_EQ(read.lastMembers, replayed.lastMembers) << where;
      ASSERT_EQ(actual.seen, expected.seen) << where;
      ASSERT_EQ(actual.equal, expected.equal) << where;
      for (int team = level; team <= teamCount; ++team)
        if ((expected.seen >> team) & 1) {
          ASSERT_EQ(actual.compared[static_cast<size_t>(team)], expected.compared[static_cast<size_t>(team)]) << where;
        }
      ++compared;
      // The second run inherits some of the first passing orders the first one compared with.
      for (int team = level; team <= teamCount; ++team)
        if (((expected.seen >> team) & 1) && random() % 2 == 0)
          start.lastMembers[static_cast<size_t>(team)] = expected.compared[static_cast<size_t>(team)];
    }
  }
  EXPECT_GT(compared, 500);
}

// Larger rosters, where whole subtrees are remembered and replayed: the fast walk against the general
// walk, which takes every rejection one at a time. The general walk gets a poll budget; its splits
// must then be the first ones of the fast walk.
TEST(SplitSearch, MatchesTheGeneralWalkOnLargerRosters) {
  std::mt19937 random(4711);
  for (int round = 0; round < 40; ++round) {
    const int n = 10 + static_cast<int>(random() % 3);  // 10 to 12
    const int groupSize = 2 + static_cast<int>(random() % 3);
    // Whole ratings of 0 to 5 first: many equal totals.
    const std::array<std::pair<RatingKind, int>, 4> kinds = {
        {{RatingKind::Whole, 6}, {RatingKind::Halves, 40}, {RatingKind::Tenths, 40}, {RatingKind::Whole, 40}}};
    const auto [kind, spread] = kinds[static_cast<size_t>(round % 4)];
    const std::vector<float> ratings = RandomRatings(random, n, kind, spread);
    const bool allWhole = AllWhole(ratings);
    const float limit = round % 5 == 4 ? 2.0f : NO_MAXIMUM;
    const ReferenceResult fast = RunWalk(ratings, groupSize, allWhole, limit);
    const ReferenceResult general = RunWalk(ratings, groupSize, allWhole, limit, RulesOnly(), 2000000);
    ASSERT_LE(general.splits.size(), fast.splits.size()) << "round " << round;
    ASSERT_TRUE(std::equal(general.splits.begin(), general.splits.end(), fast.splits.begin())) << "round " << round;
    if (!general.stopped) {
      ASSERT_EQ(general.splits.size(), fast.splits.size()) << "round " << round;
    }
  }
}

TEST(SplitSearch, ALongStepLooksForAStopAndComesBackAtOnceWhenAsked) {
  // Forty players in halves, teams of 5, below a limit of 15: the subtree of the first team is
  // refuted at once, and reading it takes a search of about a million steps.
  const std::vector<float> forty = {40, 1.5f, 39, 3.5f, 36, 6, 34, 7.5f, 33, 10, 31.5f, 12.5f, 30.5f, 14, 28.5f, 15.5f,
                                    26, 20, 21.5f, 21.5f, 20, 22, 16, 28, 14.5f, 30, 13, 31, 11, 31.5f, 8, 33.5f,
                                    7, 34.5f, 4.5f, 38.5f, 2.5f, 39, 1, 40};
  SearchOptions options;
  options.pollStride = uint64_t{1} << 40;  // no due poll but the one a stop brings
  int asked = 0;
  options.stopAsked = [&] {
    ++asked;
    return false;
  };
  SplitSearch search = StartSplitSearch(forty, 5, false, 15.0f, options);
  SearchStatus status = SearchStatus::PollDue;
  while (status == SearchStatus::PollDue) status = FindNextBestSplit(search);
  EXPECT_EQ(status, SearchStatus::NewBest);
  EXPECT_GT(asked, 10);
  // Asked to stop at the first look: the call comes back at once, before any split, and asks no more.
  // (Going on would walk the subtree, as after a search that ran out of steps.)
  asked = 0;
  options.stopAsked = [&] { return ++asked == 1; };
  SplitSearch stopped = StartSplitSearch(forty, 5, false, 15.0f, options);
  for (int call = 0; call < 100 && asked == 0; ++call) status = FindNextBestSplit(stopped);
  EXPECT_EQ(status, SearchStatus::PollDue);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stopped.solutionCount, 0);
}

TEST(SplitSearch, PairsFinishOnceNoBetterFoldIsLeft) {
  // Sixty-one players in pairs, 1 to 30 twice and a 7: the first split pairs 1+30, 2+29, ... (31
  // each), perfect in whole numbers. In tenths the totals of 3.1 round a hair apart and no split is
  // perfect, but none comes closer than the fold: the walk finishes at once all the same.
  for (const float step : {1.0f, 0.1f}) {
    std::vector<float> ratings;
    for (int k = 0; k < 30; ++k) {
      ratings.push_back(step * static_cast<float>(k + 1));
      ratings.push_back(step * static_cast<float>(30 - k));
    }
    ratings.push_back(step * 7);  // and one left over
    SearchOptions options;
    options.pollStride = 128;
    SplitSearch search = StartSplitSearch(ratings, 2, AllWhole(ratings), NO_MAXIMUM, options);
    int polls = 0;
    SearchStatus status = FindNextBestSplit(search);
    while (status != SearchStatus::Finished && polls < 1000) {
      polls += status == SearchStatus::PollDue;
      status = FindNextBestSplit(search);
    }
    EXPECT_EQ(status, SearchStatus::Finished) << step;
    EXPECT_LT(polls, 1000) << step;
  }
}

TEST(SplitSearch, LargeRosterShowsTheFirstSplitAtOnce) {
  std::vector<float> ratings;
  for (int k = 0; k < MAX_PLAYERS; ++k) ratings.push_back(static_cast<float>((k * 37) % 101));
  SearchOptions options;
  options.pollStride = 1000;
  SplitSearch search = StartSplitSearch(ratings, 3, true, NO_MAXIMUM, options);
  ASSERT_EQ(FindNextBestSplit(search), SearchStatus::NewBest);
  EXPECT_EQ(search.bestOrder.front(), 1);
  EXPECT_EQ(search.bestOrder.back(), MAX_PLAYERS);
  // The walk goes on and comes back for polls.
  int polls = 0;
  for (int call = 0; call < 200 && polls < 3; ++call) {
    if (FindNextBestSplit(search) == SearchStatus::PollDue) ++polls;
  }
  EXPECT_EQ(polls, 3);
}

}  // namespace
}  // namespace korvala
