// The passing orders of one team made one at a time: every order the walk would try, in its order and
// against it, checked against trying every sequence of members, for small teams and for teams too
// large for keys; the candidates the reach cut keeps, found at once; and the steps the cursor counts,
// checked against making the orders one candidate a turn.
#include "teamsearch/walk/team_passers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/random_roster.h"
#include "teamsearch/walk/team_difference.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

struct Passing {
  uint64_t members;
  float total;
  bool operator==(const Passing&) const = default;
};

// Every sequence of groupSize distinct entries of rest, entries ascending at each position, totals
// added in position order: the ones that pass the difference test.
void EverySequence(const std::vector<float>& rating, uint64_t rest, int places, float sum, uint64_t members,
                   float high, float low, float limit, std::vector<Passing>& out) {
  if (places == 0) {
    if (PassesDifference(sum, high, low, limit)) out.push_back({members, sum});
    return;
  }
  for (int entry = 1; entry <= 64; ++entry) {
    const uint64_t bit = uint64_t{1} << (entry - 1);
    if ((rest & bit) == 0 || (members & bit) != 0) continue;
    EverySequence(rating, rest, places - 1, sum + rating[static_cast<size_t>(entry)], members | bit, high, low, limit, out);
  }
}

TEST(BlockCursor, GivesEveryPassingOrderInWalkOrderAndAgainstIt) {
  std::mt19937 random(7);
  int passing = 0;
  for (int round = 0; round < 40; ++round) {
    const int groupSize = round % 2 == 0 ? 3 : 7;
    const int n = 2 * groupSize + static_cast<int>(random() % 3);
    std::vector<float> ratings;
    for (int k = 0; k < n; ++k) ratings.push_back(static_cast<float>(random() % 300) / 10.0f);
    const float limit = static_cast<float>(1 + random() % 40) / 2.0f;
    SplitSearch search = StartSplitSearch(ratings, groupSize, false, limit);
    WalkState& state = *search.walk;
    StartSteps(state.cuts.steps, ~uint64_t{0});
    // The unplaced entries: all but a few, so that teams of 7 stay quick to try every way.
    uint64_t rest = (uint64_t{1} << n) - 1;
    while (std::popcount(rest) > groupSize + 3) rest &= ~(uint64_t{1} << (random() % static_cast<unsigned>(n)));
    const float high = 10.0f * static_cast<float>(groupSize) + static_cast<float>(random() % 40);
    const float low = high - static_cast<float>(random() % 4);
    std::vector<Passing> expected;
    EverySequence(state.cuts.view.rating, rest, groupSize, 0.0f, 0, high, low, limit, expected);
    for (const bool backward : {false, true}) {
      BlockCursor cursor;
      cursor.Open(state, limit, rest, high, low, backward);
      std::vector<Passing> given;
      for (BlockOrder order; cursor.Take(order);) {
        given.push_back({order.members, order.total});
        EXPECT_EQ(order.rest, rest & ~order.members);
      }
      if (backward) std::reverse(given.begin(), given.end());
      ASSERT_EQ(given, expected) << "round " << round << (backward ? ", against walk order" : ", in walk order");
    }
    passing += static_cast<int>(expected.size());
  }
  EXPECT_GT(passing, 100);
}

TEST(PassingEnds, AreTheFirstAndTheLastPassingOrderOfTheBlock) {
  // Against the cursor, which makes every passing order in walk order: its first one each way. The
  // collection behind PassingEnds passes over the member sets that cannot hold an end; these blocks,
  // with many sets in the window and ends far apart, let it do so often.
  std::mt19937 random(20261224);
  using testing::RatingKind;
  const RatingKind kinds[] = {RatingKind::Tenths, RatingKind::Whole, RatingKind::Halves};
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    const int groupSize = 2 + static_cast<int>(random() % 4);
    const int n = 4 * groupSize + static_cast<int>(random() % 12);
    const RatingKind kind = kinds[round % 3];
    const std::vector<float> ratings = testing::RandomRatings(random, n, kind, kind == RatingKind::Whole ? 12 : 40);
    const float limit = static_cast<float>(1 + random() % 16) / 2.0f;
    SplitSearch search = StartSplitSearch(ratings, groupSize, false, limit);
    WalkState& state = *search.walk;
    StartSteps(state.cuts.steps, ~uint64_t{0});
    uint64_t rest = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    while (std::popcount(rest) > 2 * groupSize + static_cast<int>(random() % 6))
      rest &= ~(uint64_t{1} << (random() % static_cast<unsigned>(n)));
    // High and low about a team's mean total, so that many sets pass and some do not.
    double mean = 0;
    for (int entry = 1; entry <= n; ++entry) mean += state.cuts.view.rating[static_cast<size_t>(entry)];
    mean = mean / n * groupSize;
    const float high = static_cast<float>(mean) + static_cast<float>(random() % 5) / 2.0f;
    const float low = high - static_cast<float>(random() % 3) / 2.0f;
    BlockOrder first;
    BlockOrder last;
    BlockCursor forward;
    forward.Open(state, limit, rest, high, low, false);
    const bool any = forward.Take(first);
    BlockCursor backward;
    backward.Open(state, limit, rest, high, low, true);
    ASSERT_EQ(backward.Take(last), any);
    const Ends ends = PassingEnds(state, limit, 2, rest, high, low);
    const std::string where = "round " + std::to_string(round);
    ASSERT_EQ(ends.found, any) << where;
    if (!any) continue;
    ++found;
    EXPECT_EQ(ends.first, first.members) << where;
    EXPECT_EQ(ends.last, last.members) << where;
  }
  EXPECT_GT(found, 200);
}

// What InReach must give: the entries for which OutOfReach is false, each tested on its own with its
// rating added to the partial total in single precision.
uint64_t KeptOneByOne(const RatingView& view, float sum, const Window& window, double least, double most) {
  uint64_t kept = 0;
  for (int entry = 1; entry <= view.playerCount; ++entry)
    if (!OutOfReach(sum + view.rating[static_cast<size_t>(entry)], window, least, most, view.teamError))
      kept |= uint64_t{1} << (entry - 1);
  return kept;
}

// A value exactly where the test of one side turns: the rounded total of sum and rating with the open
// places and the margin, computed as OutOfReach computes it.
double LowEdgeAt(const RatingView& view, float sum, float rating, double most) {
  return static_cast<double>(sum + rating) + most + view.teamError;
}
double HighEdgeAt(const RatingView& view, float sum, float rating, double least) {
  return static_cast<double>(sum + rating) + least - view.teamError;
}

TEST(BlockCursor, KeepsInReachExactlyTheCandidatesTheReachCutKeeps) {
  const float tiny = std::ldexp(1.0f, -24);  // a quarter of the spacing of floats just above 1
  const std::vector<float> whole = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<float> nearOne = {tiny, 3 * tiny, 1, 2, 3, -0.0f, 0.0f, 0.5f};
  const RatingView exact = MakeRatingView(whole, 2);
  const RatingView rounding = MakeRatingView(nearOne, 2);
  ASSERT_EQ(exact.teamError, 0.0);
  ASSERT_GT(rounding.teamError, 0.0);
  // 1 + tiny rounds down to 1, 1 + 3 tiny up to 1 + 4 tiny (ties to even): the rounding, not the
  // exact sum, decides which side of an edge between them a candidate falls.
  ASSERT_EQ(1.0f + tiny, 1.0f);
  ASSERT_EQ(1.0f + 3 * tiny, 1.0f + 4 * tiny);
  auto entries = [](std::initializer_list<int> list) {
    uint64_t bits = 0;
    for (int entry : list) bits |= uint64_t{1} << (entry - 1);
    return bits;
  };
  struct Case {
    const RatingView& view;
    float sum;
    Window window;
    double least;
    double most;
    uint64_t kept;
  };
  const double justBelow = std::nextafter(LowEdgeAt(rounding, 1.0f, 3 * tiny, 0), 0.0);
  const Case cases[] = {
      // The edges themselves are out: 10 + 5 at the low one, 10 + 8 at the high one.
      {exact, 10, {15, 18}, 0, 0, entries({6, 7})},
      // Open places widen the run by what they add at least and at most.
      {exact, 10, {15, 18}, -1, 2, entries({4, 5, 6, 7, 8})},
      // No rating reaches; an empty window keeps nothing.
      {exact, 10, {100, 120}, 0, 0, 0},
      {exact, 10, {15, 15}, 0, 0, 0},
      // 1 + tiny rounds onto the low edge and is out, though its exact sum lies above it.
      {rounding, 1.0f, {LowEdgeAt(rounding, 1.0f, tiny, 0), 10}, 0, 0, entries({2, 3, 4, 5, 8})},
      // 1 + 3 tiny rounds up over an edge that its exact sum lies below: kept.
      {rounding, 1.0f, {justBelow, 10}, 0, 0, entries({2, 3, 4, 5, 8})},
      // At the high edge: 1 + 3 tiny out, 1 + tiny and the zeros kept.
      {rounding, 1.0f, {-10, HighEdgeAt(rounding, 1.0f, 3 * tiny, 0)}, 0, 0, entries({1, 6, 7})},
      // A negative zero and a zero are one rating: both at the low edge.
      {rounding,
       0.5f,
       {LowEdgeAt(rounding, 0.5f, -0.0f, 0), HighEdgeAt(rounding, 0.5f, 0.5f, 0)},
       0,
       0,
       entries({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    const uint64_t kept = InReach(c.view, c.sum, c.window, c.least, c.most);
    EXPECT_EQ(kept, KeptOneByOne(c.view, c.sum, c.window, c.least, c.most));
    EXPECT_EQ(kept, c.kept);
  }

  // And on random ratings of every kind, with edges put exactly where some candidate's test turns.
  std::mt19937 random(2412);
  const testing::RatingKind kinds[] = {testing::RatingKind::Whole, testing::RatingKind::Halves,
                                       testing::RatingKind::Tenths, testing::RatingKind::Negative,
                                       testing::RatingKind::Awkward};
  for (int round = 0; round < 3000; ++round) {
    const int n = 2 + static_cast<int>(random() % 63);
    const std::vector<float> ratings = RandomRatings(random, n, kinds[round % 5], 1 + static_cast<int>(random() % 40));
    const RatingView view = MakeRatingView(ratings, 2 + static_cast<int>(random() % 4));
    auto any = [&] { return ratings[random() % ratings.size()]; };
    const float sum = random() % 4 == 0 ? 0.0f : any() + any();
    const double least = random() % 3 == 0 ? 0.0 : static_cast<double>(any());
    const double most = least + (random() % 3 == 0 ? 0.0 : std::fabs(static_cast<double>(any())));
    Window window{LowEdgeAt(view, sum, any(), most), HighEdgeAt(view, sum, any(), least)};
    if (random() % 2 == 0) window.low = std::nextafter(window.low, -INFINITY);
    if (random() % 2 == 0) window.high = std::nextafter(window.high, INFINITY);
    ASSERT_EQ(InReach(view, sum, window, least, most), KeptOneByOne(view, sum, window, least, most))
        << "round " << round;
  }
}

// The cursor as it was before it skipped: one candidate a turn, each turn a step, each candidate the
// reach cut rejects rejected in a turn of its own. The yardstick of the steps the cursor counts.
class OneByOneCursor {
 public:
  OneByOneCursor(WalkState& state, float limit, uint64_t rest, float high, float low, bool backward)
      : cuts_(state.cuts),
        rest_(rest),
        high_(high),
        low_(low),
        limit_(limit),
        backward_(backward),
        window_(TeamWindow(cuts_.view, high, low, limit)) {
    RestSums(cuts_.view, rest, g_, least_, most_);
    chosen_[0] = backward ? 65 : 0;
  }

  // As OpenBefore: against walk order, from the order just before the order of key.
  void Before(uint64_t key) {
    uint64_t packed = key >> PasserList::SET_BITS;
    for (int place = g_ - 1; place >= 0; --place, packed >>= 6) chosen_[place] = static_cast<int>(packed & 63) + 1;
    for (int place = 0; place + 1 < g_; ++place) {
      used_ |= uint64_t{1} << (chosen_[place] - 1);
      partial_[place + 1] = partial_[place] + cuts_.view.rating[static_cast<size_t>(chosen_[place])];
    }
    place_ = g_ - 1;
  }

  bool Take(BlockOrder& out) {
    if (ahead_) {
      ahead_ = false;
      out = next_;
      return true;
    }
    return Pull(out);
  }
  bool TakeWithin(BlockOrder& out, uint64_t steps, bool& paused) {
    pauseAt_ = cuts_.steps.count + steps;
    paused_ = false;
    const bool taken = Take(out);
    pauseAt_ = ~uint64_t{0};
    paused = paused_;
    return taken;
  }
  bool Peek(BlockOrder& out) {
    if (!ahead_) ahead_ = Pull(next_);
    out = next_;
    return ahead_;
  }

 private:
  bool Pull(BlockOrder& out) {
    auto after = [&](int entry) {
      if (backward_) return entry >= 65 ? ~uint64_t{0} : entry <= 1 ? 0 : (uint64_t{1} << (entry - 1)) - 1;
      return entry >= 64 ? 0 : ~uint64_t{0} << entry;
    };
    for (;;) {
      if (cuts_.steps.count >= pauseAt_) {
        paused_ = true;
        return false;
      }
      ++cuts_.steps.count;
      if (OutOfSteps(cuts_.steps)) return false;
      const int place = place_;
      const uint64_t candidates = rest_ & ~used_ & after(chosen_[place]);
      if (candidates == 0) {
        if (place == 0) {
          chosen_[0] = backward_ ? 0 : 64;
          return false;
        }
        place_ = place - 1;
        used_ &= ~(uint64_t{1} << (chosen_[place - 1] - 1));
        continue;
      }
      const int entry = backward_ ? 64 - std::countl_zero(candidates) : std::countr_zero(candidates) + 1;
      chosen_[place] = entry;
      const float sum = partial_[place] + cuts_.view.rating[static_cast<size_t>(entry)];
      const int openPlaces = g_ - place - 1;
      if (OutOfReach(sum, window_, least_[openPlaces], most_[openPlaces], cuts_.view.teamError)) continue;
      if (openPlaces > 0) {
        used_ |= uint64_t{1} << (entry - 1);
        partial_[place + 1] = sum;
        place_ = place + 1;
        chosen_[place + 1] = backward_ ? 65 : 0;
        continue;
      }
      if (!PassesDifference(sum, high_, low_, limit_)) continue;
      out.key = g_ <= KEY_MOST_PLACES ? OrderKey(chosen_, g_, 0) : 0;
      out.members = used_ | (uint64_t{1} << (entry - 1));
      out.rest = rest_ & ~out.members;
      out.total = sum;
      out.high = sum > high_ ? sum : high_;
      out.low = sum < low_ ? sum : low_;
      return true;
    }
  }

  CutState& cuts_;
  int g_ = cuts_.view.groupSize;
  uint64_t rest_;
  float high_, low_, limit_;
  bool backward_;
  Window window_;
  double least_[33] = {};
  double most_[33] = {};
  int place_ = 0;
  uint64_t used_ = 0;
  int chosen_[32] = {};
  float partial_[32] = {};
  bool ahead_ = false;
  BlockOrder next_;
  uint64_t pauseAt_ = ~uint64_t{0};
  bool paused_ = false;
};

// What one call of the cursor gave and left: the order, the steps, the looks for a stop.
struct Outcome {
  bool taken = false;
  bool paused = false;
  uint64_t key = 0, members = 0, rest = 0;
  float total = 0, high = 0, low = 0;
  uint64_t count = 0, nextLook = 0;
  bool stopped = false;
  int asked = 0;
  bool operator==(const Outcome&) const = default;
};

TEST(BlockCursor, CountsTheStepsOfEveryCandidateItSkipsAndStopsWhereOneByOneWould) {
  std::mt19937 random(1225);
  const testing::RatingKind kinds[] = {testing::RatingKind::Whole, testing::RatingKind::Halves,
                                       testing::RatingKind::Tenths, testing::RatingKind::Negative};
  int orders = 0;
  int pauses = 0;
  int ends = 0;
  for (int round = 0; round < 600; ++round) {
    const int groupSize = 2 + static_cast<int>(random() % 4);
    const int n = 3 * groupSize + static_cast<int>(random() % 8);
    const std::vector<float> ratings = RandomRatings(random, n, kinds[round % 4], 10 + static_cast<int>(random() % 60));
    const float limit = static_cast<float>(1 + random() % 30) / 2.0f;
    uint64_t rest = (uint64_t{1} << n) - 1;
    while (std::popcount(rest) > groupSize + 2 + static_cast<int>(random() % 6))
      rest &= ~(uint64_t{1} << (random() % static_cast<unsigned>(n)));
    float mean = 0;
    for (float rating : ratings) mean += rating;
    const float high = mean / static_cast<float>(n) * static_cast<float>(groupSize) + static_cast<float>(random() % 8);
    const float low = high - static_cast<float>(random() % 4);
    const bool backward = random() % 2 == 0;
    // Budgets, looks for a stop and pauses that fall inside runs of skipped candidates.
    const uint64_t budget = random() % 3 == 0 ? ~uint64_t{0} : 1 + random() % 400;
    const uint64_t firstLook = 1 + random() % 300;
    const int stopAt = random() % 2 == 0 ? 0 : 1 + static_cast<int>(random() % 2);
    SplitSearch searches[2] = {StartSplitSearch(ratings, groupSize, false, limit),
                               StartSplitSearch(ratings, groupSize, false, limit)};
    int asked[2] = {0, 0};
    std::function<bool()> stops[2] = {[&, stopAt] { return ++asked[0] == stopAt; },
                                      [&, stopAt] { return ++asked[1] == stopAt; }};
    for (int k = 0; k < 2; ++k) {
      StepBudget& steps = searches[k].walk->cuts.steps;
      StartSteps(steps, budget);
      steps.nextLook = firstLook;
      steps.stopAsked = &stops[k];
    }
    WalkState& state = *searches[0].walk;
    BlockCursor cursor;
    cursor.Open(state, limit, rest, high, low, backward);
    OneByOneCursor yardstick(*searches[1].walk, limit, rest, high, low, backward);
    // Against walk order, from just before some order of the block, now and then.
    if (backward && groupSize <= KEY_MOST_PLACES && random() % 3 == 0) {
      SplitSearch all = StartSplitSearch(ratings, groupSize, false, limit);
      StartSteps(all.walk->cuts.steps, ~uint64_t{0});
      BlockCursor forward;
      forward.Open(*all.walk, limit, rest, high, low, false);
      std::vector<uint64_t> keys;
      for (BlockOrder order; forward.Take(order);) keys.push_back(order.key);
      if (!keys.empty()) {
        const uint64_t key = keys[random() % keys.size()];
        cursor.OpenBefore(state, limit, rest, high, low, key);
        yardstick.Before(key);
      }
    }
    for (int call = 0; call < 400; ++call) {
      Outcome outcome[2];
      const int kind = static_cast<int>(random() % 4);
      const uint64_t within = 1 + random() % 30;
      for (int k = 0; k < 2; ++k) {
        BlockOrder order;
        bool paused = false;
        bool taken = false;
        if (kind == 0)
          taken = k == 0 ? cursor.TakeWithin(order, within, paused) : yardstick.TakeWithin(order, within, paused);
        else if (kind == 1) taken = k == 0 ? cursor.Peek(order) : yardstick.Peek(order);
        else taken = k == 0 ? cursor.Take(order) : yardstick.Take(order);
        const StepBudget& steps = searches[k].walk->cuts.steps;
        if (!taken) order = BlockOrder{};
        outcome[k] = {taken,      paused,    order.key,   order.members,  order.rest,    order.total,
                      order.high, order.low, steps.count, steps.nextLook, steps.stopped, asked[k]};
      }
      ASSERT_EQ(outcome[0], outcome[1]) << "round " << round << ", call " << call << ", kind " << kind;
      orders += outcome[0].taken;
      pauses += outcome[0].paused;
      if (!outcome[0].taken && !outcome[0].paused) {
        ++ends;
        break;
      }
    }
  }
  // The rounds reach orders, pauses and ends of every kind (of the budget, asked to stop, no more orders).
  EXPECT_GT(orders, 1000);
  EXPECT_GT(pauses, 100);
  EXPECT_GT(ends, 300);
}

}  // namespace
}  // namespace korvala
