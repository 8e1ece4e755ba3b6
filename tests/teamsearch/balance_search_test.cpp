// The balancing search beside the walk: its splits are splits the walk could show, its proofs hold
// against every split of small rosters, it runs the same way every time, and not before the stall.
#include "teamsearch/balance/balance_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "support/random_roster.h"
#include "support/search_run.h"
#include "teamsearch/split_search.h"
#include "teamsearch/walk/rating_view.h"

namespace korvala {
namespace {

using testing::InStartingOrder;
using testing::RandomRatings;
using testing::RatingKind;

// One split as shown, with the source that found it and the walk's work at that moment.
struct Shown {
  std::vector<int> order;
  std::vector<float> totals;
  float difference = 0;
  SplitSource source = SplitSource::Walk;
  uint64_t pollPoints = 0;
};

struct SearchRun {
  std::vector<Shown> splits;
  bool finished = false;
};

// The search run to its end, or until polls poll points have passed.
SearchRun RunToEnd(const std::vector<float>& ratings, int groupSize, bool allWhole, float limit, SearchOptions options,
             uint64_t polls = 0) {
  SplitSearch search = StartSplitSearch(ratings, groupSize, allWhole, limit, options);
  SearchRun run;
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (status == SearchStatus::Finished) {
      run.finished = true;
      return run;
    }
    if (status == SearchStatus::NewBest)
      run.splits.push_back({search.bestOrder, search.bestTotals, search.differenceLimit, search.lastSource,
                            search.pollPoints});
    if (polls != 0 && search.pollPoints >= polls) return run;
  }
}

SearchOptions BalancingAtOnce() {
  SearchOptions options;
  options.stallWork = 0;
  options.pollStride = 64;
  return options;
}

// The least exact difference of any split, in the values' units: every way of giving each player a
// team or the left-over places, with the counts right.
int64_t LeastDifference(const BalanceValues& values) {
  const int n = values.playerCount;
  const int g = values.groupSize;
  const int teams = values.teamCount;
  std::vector<int> team(static_cast<size_t>(n) + 1, -1);
  std::vector<int> count(static_cast<size_t>(teams) + 1, 0);
  std::vector<int64_t> sum(static_cast<size_t>(teams), 0);
  int64_t best = std::numeric_limits<int64_t>::max();
  // Teams are opened in order (a player joins an open team or opens the next), so each division is
  // counted once.
  std::function<void(int, int)> place = [&](int entry, int opened) {
    if (entry > n) {
      const auto [low, high] = std::minmax_element(sum.begin(), sum.end());
      best = std::min(best, *high - *low);
      return;
    }
    const int64_t value = values.value[static_cast<size_t>(entry)];
    for (int t = 0; t < std::min(opened + 1, teams); ++t) {
      if (count[static_cast<size_t>(t)] == g) continue;
      ++count[static_cast<size_t>(t)];
      sum[static_cast<size_t>(t)] += value;
      place(entry + 1, std::max(opened, t + 1));
      sum[static_cast<size_t>(t)] -= value;
      --count[static_cast<size_t>(t)];
    }
    if (count[static_cast<size_t>(teams)] < values.leftOver) {
      ++count[static_cast<size_t>(teams)];
      place(entry + 1, opened);
      --count[static_cast<size_t>(teams)];
    }
  };
  place(1, 0);
  return best;
}

// A split the walk could have shown: every entry once, team totals added in position order, and its
// difference as the walk computes it, strictly below the limit before it.
void ExpectValidSplit(const std::vector<float>& ratings, int groupSize, const Shown& split, float limitBefore) {
  const auto n = ratings.size();
  ASSERT_EQ(split.order.size(), n);
  std::vector<int> sorted = split.order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < n; ++k) ASSERT_EQ(sorted[k], static_cast<int>(k) + 1);
  const size_t teams = n / static_cast<size_t>(groupSize);
  ASSERT_EQ(split.totals.size(), teams);
  float high = -INFINITY;
  float low = INFINITY;
  for (size_t team = 0; team < teams; ++team) {
    float total = 0;
    for (size_t k = 0; k < static_cast<size_t>(groupSize); ++k)
      total += ratings[static_cast<size_t>(split.order[team * static_cast<size_t>(groupSize) + k]) - 1];
    EXPECT_EQ(total, split.totals[team]);
    high = std::max(high, total);
    low = std::min(low, total);
  }
  EXPECT_EQ(high - low, split.difference);
  EXPECT_LT(split.difference, limitBefore);
}

// On rosters small enough to try every split, with the balancing search joining at once: every split
// shown is valid, and the search ends at a split of the least exact difference there is (the walk's own
// terms for whole numbers and halves, the decimal totals for tenths), typed maxima included.
TEST(BalanceSearch, ShowsValidSplitsAndEndsAtTheLeastDifference) {
  std::mt19937 random(20270105);
  const RatingKind kinds[] = {RatingKind::Whole, RatingKind::Halves, RatingKind::Tenths, RatingKind::Negative};
  int proofsChecked = 0;
  for (int round = 0; round < 160; ++round) {
    const int n = 6 + static_cast<int>(random() % 6);
    const int groupSize = 2 + static_cast<int>(random() % static_cast<unsigned>(n / 2 - 1));
    const RatingKind kind = kinds[round % 4];
    const auto start = InStartingOrder(RandomRatings(random, n, kind, 3 + static_cast<int>(random() % 30)));
    const float limit = round % 5 == 4 ? static_cast<float>(random() % 6) + 1.0f : 1e30f;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << n << " players, teams of " << groupSize
                                      << ", limit " << limit);
    const SearchRun run = RunToEnd(start.ratings, groupSize, start.allWhole, limit, BalancingAtOnce());
    ASSERT_TRUE(run.finished);
    float before = limit;
    for (const Shown& split : run.splits) {
      ExpectValidSplit(start.ratings, groupSize, split, before);
      before = split.difference;
    }
    const BalanceValues values = MakeBalanceValues(MakeRatingView(start.ratings, groupSize));
    if (values.terms != ValueTerms::Exact && values.terms != ValueTerms::Decimal) continue;
    const int64_t least = LeastDifference(values);
    if (run.splits.empty()) {
      // Nothing shown: no split lies below the limit.
      EXPECT_GE(static_cast<double>(least) * values.unit + 2 * values.stepError, limit);
    } else if (IsPerfect(run.splits.back().difference, start.allWhole)) {
      EXPECT_LE(least, SplitDifference(values, run.splits.back().order));  // 1 is perfect with whole ratings
    } else {
      EXPECT_EQ(SplitDifference(values, run.splits.back().order), least);
    }
    ++proofsChecked;
  }
  EXPECT_GT(proofsChecked, 100);
}

// The exact step against every split: for each spread up to the least difference and one past it, the
// proof's window holds a division of that spread exactly when a split of that difference or less
// exists, and so does a window of its width around the least total; what it finds is one (groupSize
// players a team, every team sum inside the window, the spread kept).
TEST(BalanceSearch, TheProofsWindowHoldsADivisionExactlyWhenASplitThatCloseExists) {
  std::mt19937 random(5);
  const RatingKind kinds[] = {RatingKind::Whole, RatingKind::Halves, RatingKind::Tenths, RatingKind::Negative};
  for (int round = 0; round < 160; ++round) {
    const int n = 5 + static_cast<int>(random() % 7);
    const int groupSize = 2 + static_cast<int>(random() % static_cast<unsigned>(n / 2 - 1));
    const auto start = InStartingOrder(RandomRatings(random, n, kinds[round % 4], 2 + static_cast<int>(random() % 40)));
    const BalanceValues values = MakeBalanceValues(MakeRatingView(start.ratings, groupSize));
    if (values.terms != ValueTerms::Exact && values.terms != ValueTerms::Decimal) continue;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << n << " players, teams of " << groupSize);
    const int64_t least = LeastDifference(values);
    for (int64_t spread = std::max<int64_t>(0, least - 3); spread <= least + 1; ++spread) {
      // A fresh search each time, so that no failed question of a wider spread answers for this one.
      WindowSearch search = MakeWindowSearch(values, size_t{1} << 12);
      const std::optional<ProofWindow> window = ProofWindowOf(values, spread);
      if (!window) {
        EXPECT_GT(least, spread) << "no window, but a split of spread " << least;
        continue;
      }
      Division found;
      const WindowVerdict verdict = SearchWindow(search, window->low, window->high, spread, uint64_t{1} << 30, nullptr, found);
      ASSERT_NE(verdict, WindowVerdict::GaveUp);
      EXPECT_EQ(verdict == WindowVerdict::Found, least <= spread) << "spread " << spread << ", least " << least;
      if (verdict != WindowVerdict::Found) continue;
      ASSERT_EQ(found.teams.size(), static_cast<size_t>(values.teamCount));
      EXPECT_EQ(found.rest.size(), static_cast<size_t>(values.leftOver));
      for (size_t team = 0; team < found.teams.size(); ++team) {
        EXPECT_EQ(found.teams[team].size(), static_cast<size_t>(groupSize));
        EXPECT_GE(found.sums[team], window->low);
        EXPECT_LE(found.sums[team], window->high);
      }
      EXPECT_LE(Spread(found), spread);
      // The same division in the window of its own least total and the spread's width.
      Division again;
      const int64_t low = *std::min_element(found.sums.begin(), found.sums.end());
      EXPECT_EQ(SearchWindow(search, low, low + spread, spread, uint64_t{1} << 30, nullptr, again), WindowVerdict::Found);
    }
  }
}

// The same roster, team size and limit give the same splits, from the same sources, every time.
TEST(BalanceSearch, TwoRunsShowTheSameSplits) {
  std::mt19937 random(7);
  const auto start = InStartingOrder(RandomRatings(random, 40, RatingKind::Tenths, 360));
  SearchOptions options;
  options.stallWork = 20000;
  const SearchRun first = RunToEnd(start.ratings, 4, start.allWhole, 1e30f, options, 400000);
  const SearchRun second = RunToEnd(start.ratings, 4, start.allWhole, 1e30f, options, 400000);
  ASSERT_EQ(first.splits.size(), second.splits.size());
  bool balanced = false;
  for (size_t k = 0; k < first.splits.size(); ++k) {
    EXPECT_EQ(first.splits[k].order, second.splits[k].order);
    EXPECT_EQ(first.splits[k].source, second.splits[k].source);
    balanced = balanced || first.splits[k].source == SplitSource::Balance;
  }
  EXPECT_TRUE(balanced);
  EXPECT_EQ(first.finished, second.finished);
}

// Before the stall every split is the walk's, the same as the walk alone shows; after it, the walk's
// splits up to the balancing search's first are still the walk alone's.
TEST(BalanceSearch, JoinsOnlyAfterTheStall) {
  std::mt19937 random(11);
  const auto start = InStartingOrder(RandomRatings(random, 48, RatingKind::Tenths, 360));
  SearchOptions alone;
  alone.balancing = false;
  const SearchRun walk = RunToEnd(start.ratings, 3, start.allWhole, 1e30f, alone, 600000);
  ASSERT_GT(walk.splits.size(), 1u);
  auto expectWalkFirst = [&](const SearchRun& both) {
    size_t walkSplits = 0;
    while (walkSplits < both.splits.size() && both.splits[walkSplits].source == SplitSource::Walk) ++walkSplits;
    EXPECT_LE(walkSplits, walk.splits.size());
    for (size_t k = 0; k < std::min(walkSplits, walk.splits.size()); ++k)
      EXPECT_EQ(both.splits[k].order, walk.splits[k].order);
    return walkSplits;
  };
  const SearchRun before = RunToEnd(start.ratings, 3, start.allWhole, 1e30f, SearchOptions{}, 600000);
  EXPECT_EQ(expectWalkFirst(before), before.splits.size()) << "the balancing search joined before the stall";
  SearchOptions early;
  early.stallWork = 300000;
  const SearchRun after = RunToEnd(start.ratings, 3, start.allWhole, 1e30f, early, 600000);
  EXPECT_LT(expectWalkFirst(after), after.splits.size()) << "the balancing search found nothing";
}

// Where the exact difference is 0 but the members in ascending order add up to different totals, the
// members are ordered so that the totals come out equal and the split is perfect.
TEST(BalanceSearch, ExactZeroGetsMemberOrdersWithEqualTotals) {
  const std::vector<float> ratings = {23.4f, 24.3f, 31.7f, 12.8f, 17.4f, 49.2f};
  const BalanceValues values = MakeBalanceValues(MakeRatingView(ratings, 3));
  ASSERT_EQ(values.terms, ValueTerms::Decimal);
  BalanceSplit ascending;
  ascending.order = {1, 2, 3, 4, 5, 6};
  AddUpSplit(values, ascending);
  ASSERT_NE(ascending.difference, 0.0f) << "the fixture no longer rounds apart";
  const BalanceSplit split = LayOutSplit(values, {{4, 5, 6}, {1, 2, 3}}, {}, 1e30f, true);
  EXPECT_EQ(split.difference, 0.0f);
  EXPECT_EQ(split.totals[0], split.totals[1]);
  // Teams by their lowest entry.
  EXPECT_LE(*std::min_element(split.order.begin(), split.order.begin() + 3), 3);
  EXPECT_TRUE(IsPerfect(split.difference, false));
}

// A long window question looks for a stop every 16,384 nodes and gives up at once when asked; in the
// split search the call then comes back with a due poll.
TEST(BalanceSearch, AWindowQuestionStopsWhenAsked) {
  std::mt19937 random(3);
  const auto start = InStartingOrder(RandomRatings(random, 60, RatingKind::Tenths, 3600));
  const BalanceValues values = MakeBalanceValues(MakeRatingView(start.ratings, 5));
  WindowSearch search = MakeWindowSearch(values);
  int asked = 0;
  const std::function<bool()> stop = [&] { return ++asked >= 2; };
  Division found;
  int64_t sum = 0;
  for (int entry = 1; entry <= values.playerCount; ++entry) sum += values.value[static_cast<size_t>(entry)];
  // A window of width 0 around the mean: hard to settle, far beyond the nodes it may use here.
  const int64_t mean = sum / values.teamCount;
  const WindowVerdict verdict = SearchWindow(search, mean, mean, 0, uint64_t{1} << 40, &stop, found);
  EXPECT_LE(search.nodes, 2 * 16384u + 1);
  EXPECT_EQ(verdict == WindowVerdict::GaveUp, search.stopped);
}

// Over 64 players only the exchange steps run: on 200 players in tenths, teams of five, they bring the
// difference within a few rating steps in a short run, every split valid, whether they join after the
// walk's first split or before any.
TEST(BalanceSearch, LargeRostersAreBalancedByExchangeSteps) {
  std::mt19937 random(200);
  const auto start = InStartingOrder(RandomRatings(random, 200, RatingKind::Tenths, 360));
  for (const uint64_t stallWork : {uint64_t{1000}, uint64_t{0}}) {
    SCOPED_TRACE(::testing::Message() << "stall at " << stallWork);
    SearchOptions options;
    options.stallWork = stallWork;
    const SearchRun run = RunToEnd(start.ratings, 5, start.allWhole, 1e30f, options, 200000);
    ASSERT_FALSE(run.splits.empty());
    float before = 1e30f;
    for (const Shown& split : run.splits) {
      ExpectValidSplit(start.ratings, 5, split, before);
      before = split.difference;
    }
    EXPECT_EQ(run.splits.back().source, SplitSource::Balance);
    EXPECT_LE(run.splits.back().difference, 0.5f);
  }
}

}  // namespace
}  // namespace korvala
