// Teams of two: the fold of the unplaced ratings against the window and the teams above a boundary.
#include "teamsearch/internal/pair_fold.h"

#include <algorithm>
#include <cmath>

#include "teamsearch/internal/rounding.h"
#include "teamsearch/internal/team_difference.h"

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
// that pass together, with the teams above, have exact sums from some b to below b + width, with b
// between the highest above minus width and the lowest above. The range of b is halved while the most
// pairs inside the sums it allows are enough but those found do not pass together; a range whose sums
// hold too few pairs holds no band that fits. Past MOST_BAND_HALVINGS the range counts as fitting.
constexpr int MOST_BAND_HALVINGS = 6;

class BandSearch {
 public:
  BandSearch(const CutState& cuts, int count, int teams, const Window& window, const Edge& edge)
      : cuts_(cuts),
        count_(count),
        teams_(teams),
        window_(window),
        edge_(edge),
        // Pairs whose totals pass together lie within less than the limit of each other and of the teams
        // above (rounding keeps the order, so a rounded difference below the limit is one below it);
        // their exact sums, each within teamError of its total, within less than this.
        width_(SumUp(static_cast<double>(edge.limit), 2 * cuts.view.teamError)) {}

  bool Fits(uint64_t& steps) {
    const double from = SumDown(static_cast<double>(edge_.high), -width_);
    const auto to = static_cast<double>(edge_.low);
    return from < to && Fits(from, to, 0, steps);
  }

 private:
  // Whether the pairs fit a band whose b lies in [from, to] (from itself excluded at the start): their
  // sums of ratings lie from b to below b + width.
  bool Fits(double from, double to, int halvings, uint64_t& steps) {
    const Window band{std::nextafter(from, -INFINITY), SumUp(to, width_)};
    const PairJudge judge(cuts_, window_, &edge_, band);
    Spread found;
    const int pairs = MostPairs(count_, teams_, [&](int i, int j) {
      ++steps;
      const PairPlace place = judge.Place(i, j);
      if (place == PairPlace::Inside) found.Add(judge.Sum(i, j), judge.Total(i, j));
      return place;
    });
    if (pairs < teams_) return false;
    if (judge.Fit(found) || halvings == MOST_BAND_HALVINGS) return true;
    const double middle = from + (to - from) / 2;
    if (!std::isfinite(middle)) return true;  // a band of no finite bounds: no halving, as if it fit
    return Fits(from, middle, halvings + 1, steps) || Fits(middle, to, halvings + 1, steps);
  }

  const CutState& cuts_;
  int count_;
  int teams_;
  Window window_;
  Edge edge_;
  double width_;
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
