// Teams of two: the fold of the unplaced ratings against the window and the teams above a boundary.
#include "teamsearch/walk/pair_fold.h"

#include <algorithm>
#include <cmath>

#include "teamsearch/walk/rounding.h"
#include "teamsearch/walk/team_difference.h"

namespace korvala {

namespace {

// The largest and the smallest exact sum of some pairs, and of their single-precision totals.
struct Spread {
  double most = -INFINITY;
  double least = INFINITY;
  float high = -INFINITY;
  float low = INFINITY;

  void Add(double sum, float total) {
    most = std::max(most, sum);
    least = std::min(least, sum);
    high = std::max(high, total);
    low = std::min(low, total);
  }
  Spread With(const Spread& other) const {
    return {std::max(most, other.most), std::min(least, other.least), std::max(high, other.high),
            std::min(low, other.low)};
  }
};

// Judges pairs of the unplaced ratings: the exact sum of their values against the window, the exact
// sum of their ratings against a band of sums (none: every sum), and the single-precision total the
// walk adds up for them (either order gives the same) against the edge. Each of the three grows with
// either member, the values and the ratings ascending together.
class PairJudge {
 public:
  PairJudge(const CutState& cuts, const Window& window, const Edge* edge, const Window& band = {-INFINITY, INFINITY})
      : values_(cuts.values.data()),
        entry_(cuts.valueEntry.data()),
        rating_(cuts.view.rating.data()),
        window_(window),
        band_(band),
        edge_(edge) {}

  double Sum(int i, int j) const { return values_[i] + values_[j]; }
  double RatingSum(int i, int j) const { return Rating(i) + Rating(j); }
  float Total(int i, int j) const { return rating_[entry_[i]] + rating_[entry_[j]]; }

  // A pair on its own. A total that fails the difference test while no higher than the highest total
  // above fails for every smaller sum too (rounding to single precision keeps the order, and the
  // highest above minus a smaller total is no smaller), so such a pair lies below all that count;
  // one that fails while no lower than the lowest above lies above all of them. What is left counts:
  // an interval of each of the three, as MostPairs needs.
  PairPlace Place(int i, int j) const {
    const double sum = Sum(i, j);
    if (!(sum > window_.low)) return PairPlace::Below;
    if (!(sum < window_.high)) return PairPlace::Above;
    const double ratingSum = RatingSum(i, j);
    if (!(ratingSum > band_.low)) return PairPlace::Below;
    if (!(ratingSum < band_.high)) return PairPlace::Above;
    if (edge_ == nullptr) return PairPlace::Inside;
    const float total = Total(i, j);
    if (PassesDifference(total, edge_->high, edge_->low, edge_->limit)) return PairPlace::Inside;
    if (total <= edge_->high) return PairPlace::Below;
    if (total >= edge_->low) return PairPlace::Above;
    return PairPlace::Inside;
  }

  // Pairs together: every sum inside the window, and every total within the limit of every other and
  // of those above, as the walk's difference test at the last of them computes it.
  bool Fit(const Spread& pairs) const {
    if (!(pairs.least > window_.low && pairs.most < window_.high)) return false;
    if (edge_ == nullptr) return true;
    const float high = HighWith(pairs.high, edge_->high);
    const float low = LowWith(pairs.low, edge_->low);
    return high - low < edge_->limit;
  }

 private:
  double Rating(int i) const { return static_cast<double>(rating_[entry_[i]]); }

  const double* values_;
  const int* entry_;
  const float* rating_;
  Window window_;
  Window band_;
  const Edge* edge_;
};

// With no value left over: folding the values gives at once the smallest largest sum and the largest
// smallest sum of all ways to pair them. Any other pairing holds the lowest value x with some a and the
// highest y with some b; holding x with y and a with b instead gives two sums that both lie between
// x + a and b + y, so the largest sum does not grow and the smallest does not shrink; and so on with the
// values left. Every test of Fit only gets easier as the largest sum falls and the smallest rises.
bool FoldFits(const PairJudge& judge, int teams, uint64_t& steps) {
  Spread fold;
  for (int p = 0; p < teams; ++p) fold.Add(judge.Sum(p, 2 * teams - 1 - p), judge.Total(p, 2 * teams - 1 - p));
  steps += static_cast<uint64_t>(teams);
  return judge.Fit(fold);
}

// With one value of 2 * teams + 1 left over: the fold of the others, for each value left over. Leaving
// out value j, the p-th pair from outside holds values p and 2 * teams - p while both ends are clear of
// j (p below j and j below 2 * teams - p); outside that it holds p + 1 and 2 * teams - p (j below the
// pair's low end, j at most teams) or p and 2 * teams - 1 - p (j above the pair's high end, j above
// teams). So each fold is a run of the first kind from outside and a run of the second or the third
// kind inside it, whose spreads are kept by where they begin.
constexpr int MOST_PAIRS = 33;

bool FoldLeavingOneFits(const PairJudge& judge, int teams, uint64_t& steps) {
  const int k = teams;
  Spread outer[MOST_PAIRS];     // outer[p]: the first kind, pairs 0 to p - 1
  Spread lowLeft[MOST_PAIRS];   // lowLeft[p]: the second kind, pairs p to k - 1
  Spread highLeft[MOST_PAIRS];  // highLeft[p]: the third kind, pairs p to k - 1
  for (int p = 0; p < k; ++p) {
    outer[p + 1] = outer[p];
    outer[p + 1].Add(judge.Sum(p, 2 * k - p), judge.Total(p, 2 * k - p));
  }
  for (int p = k; p-- > 0;) {
    lowLeft[p] = lowLeft[p + 1];
    lowLeft[p].Add(judge.Sum(p + 1, 2 * k - p), judge.Total(p + 1, 2 * k - p));
    highLeft[p] = highLeft[p + 1];
    highLeft[p].Add(judge.Sum(p, 2 * k - 1 - p), judge.Total(p, 2 * k - 1 - p));
  }
  steps += static_cast<uint64_t>(5 * k);
  for (int left = 0; left <= 2 * k; ++left) {
    const int run = left <= k ? left : 2 * k - left;
    if (judge.Fit(outer[run].With(left <= k ? lowLeft[run] : highLeft[run]))) return true;
  }
  return false;
}

// With two or more values left over, which pairs to take depends on where their band lies. The pairs
// that pass together with the teams above have sums of ratings from some b to below b + width, where b
// is the lowest of them or the lowest above, whichever is lower: so b is a sum of two free ratings or
// the lowest above, and lies above the highest above minus width. A range of such b is narrowed to
// the first and the last b in it, then the most pairs with sums from the first to below the last plus
// width are found: too few, and no band there fits; enough that pass together, and the ending fits.
// Otherwise the range is halved, down to single values of b, for at most MOST_BAND_RANGES ranges;
// past that, and where a single b leaves pairs that fail only as their totals round, as if it fit.
constexpr int MOST_BAND_RANGES = 24;
// A step of the scans for the first and the last b: a few sums, about as long as judging one pair.
constexpr int SCAN_SUMS_PER_STEP = 4;

class BandSearch {
 public:
  BandSearch(const CutState& cuts, int count, int teams, const Window& window, const Edge& edge)
      : cuts_(cuts),
        count_(count),
        teams_(teams),
        window_(window),
        edge_(edge),
        judge_(cuts, window, &edge_),
        // Pairs whose totals pass together lie within less than the limit of each other and of the teams
        // above (rounding keeps the order, so a rounded difference below the limit is one below it);
        // their sums of ratings, each within teamError of its total, within less than this.
        width_(SumUp(static_cast<double>(edge.limit), 2 * cuts.view.teamError)),
        low_(static_cast<double>(edge.low)) {}

  bool Fits(uint64_t& steps) {
    steps_ = &steps;
    const double above = SumDown(static_cast<double>(edge_.high), -width_);
    return !(above < low_) ? false : Fits(FirstAbove(above), low_);
  }

 private:
  // Whether a band whose b lies from `from` to `to` fits (from and to are themselves such b).
  bool Fits(double from, double to) {
    to = LastUpTo(to);
    if (!(from <= to)) return false;
    if (++ranges_ > MOST_BAND_RANGES) return true;
    const PairJudge judge(cuts_, window_, &edge_, Window{std::nextafter(from, -INFINITY), SumUp(to, width_)});
    Spread found;
    const int pairs = MostPairs(count_, teams_, [&](int i, int j) {
      ++*steps_;
      const PairPlace place = judge.Place(i, j);
      if (place == PairPlace::Inside) found.Add(judge.Sum(i, j), judge.Total(i, j));
      return place;
    });
    if (pairs < teams_) return false;
    if (judge_.Fit(found) || from == to) return true;
    const double middle = from + (to - from) / 2;
    return Fits(from, middle) || Fits(FirstAbove(middle), to);
  }

  // The least b above x (+infinity: none), and the greatest b up to x (-infinity: none): the lowest
  // above or the sum of two free ratings, found by walking in from both ends of the sorted ratings.
  double FirstAbove(double x) {
    *steps_ += static_cast<uint64_t>(count_ / SCAN_SUMS_PER_STEP);
    double first = low_ > x ? low_ : INFINITY;
    for (int lo = 0, hi = count_ - 1; lo < hi;) {
      const double sum = judge_.RatingSum(lo, hi);
      if (sum > x) {
        first = std::min(first, sum);
        --hi;
      } else {
        ++lo;
      }
    }
    return first;
  }
  double LastUpTo(double x) {
    if (low_ <= x) return low_;  // no b lies above the lowest above
    *steps_ += static_cast<uint64_t>(count_ / SCAN_SUMS_PER_STEP);
    double last = -INFINITY;
    for (int lo = 0, hi = count_ - 1; lo < hi;) {
      const double sum = judge_.RatingSum(lo, hi);
      if (sum <= x) {
        last = std::max(last, sum);
        ++lo;
      } else {
        --hi;
      }
    }
    return last;
  }

  const CutState& cuts_;
  int count_;
  int teams_;
  Window window_;
  Edge edge_;
  PairJudge judge_;
  double width_;
  double low_;
  uint64_t* steps_ = nullptr;
  int ranges_ = 0;
};

}  // namespace

Verdict RefutePairs(const CutState& cuts, int count, int teams, const Window& window, const Edge* edge) {
  Verdict verdict;
  if (teams <= 0) return verdict;
  if (count < 2 * teams) {
    verdict.refuted = true;
    return verdict;
  }
  const PairJudge judge(cuts, window, edge);
  if (edge == nullptr) {
    verdict.refuted = MostPairs(count, teams, [&](int i, int j) {
                        ++verdict.steps;
                        return judge.Place(i, j);
                      }) < teams;
  } else if (count == 2 * teams) {
    verdict.refuted = !FoldFits(judge, teams, verdict.steps);
  } else if (count == 2 * teams + 1 && teams < MOST_PAIRS) {
    verdict.refuted = !FoldLeavingOneFits(judge, teams, verdict.steps);
  } else {
    verdict.refuted = !BandSearch(cuts, count, teams, window, *edge).Fits(verdict.steps);
  }
  return verdict;
}

}  // namespace korvala
