// The last-team chooser: member sets in lexicographic order, each order of a set where sums are inexact.
#include "teamsearch/walk/last_team_choice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "teamsearch/walk/rounding.h"
#include "teamsearch/walk/team_difference.h"

namespace korvala {

namespace {

// When no order of the members can pass: their exact sum lies, with the rounding of any order of
// adding, wholly where the difference with high and low reaches the limit. Only a sure verdict.
bool SurelyFails(const float* rating, const int* members, int groupSize, float high, float low, float limit) {
  double sum = 0;
  double size = 0;
  for (int k = 0; k < groupSize; ++k) {
    sum += static_cast<double>(rating[members[k]]);
    size += std::fabs(static_cast<double>(rating[members[k]]));
  }
  const double error = TeamRoundingBound(groupSize, size);
  const double high64 = static_cast<double>(high);
  const double low64 = static_cast<double>(low);
  const double limit64 = static_cast<double>(limit);
  double least;  // the smallest difference any order can give
  if (sum + error < low64) least = high64 - (sum + error);
  else if (sum - error > high64) least = (sum - error) - low64;
  else return false;
  const double slack = DoubleSlack(std::fabs(high64) + std::fabs(low64) + std::fabs(sum) + std::fabs(limit64) + error);
  return least >= limit64 + slack;
}

}  // namespace

void SetUpLastTeamChooser(LastTeamChooser& chooser, int playerCount, int groupSize) {
  const auto entries = static_cast<size_t>(playerCount) + 1;
  chooser.groupSize = groupSize;
  chooser.freeEntries.assign(entries + 1, 0);
  chooser.members.assign(static_cast<size_t>(groupSize), 0);
  chooser.best.assign(static_cast<size_t>(groupSize), 0);
  chooser.least.assign((entries + 1) * (static_cast<size_t>(groupSize) + 1), 0.0);
  chooser.most.assign((entries + 1) * (static_cast<size_t>(groupSize) + 1), 0.0);
}

namespace {

// least and most at index i, q: what q of the free entries from index i on (in entry order) add up
// to at least and at most, so that member sets whose exact sum cannot reach the window are skipped
// whole. Built from the last index down, keeping the ratings seen so far sorted.
void SuffixSums(LastTeamChooser& chooser, const float* rating, int count) {
  const int groupSize = chooser.groupSize;
  const auto stride = static_cast<size_t>(groupSize) + 1;
  const int* entries = chooser.freeEntries.data();
  double sorted[64];
  for (int i = count; i >= 0; --i) {
    const int kept = count - i;
    if (i < count) {
      const double value = static_cast<double>(rating[entries[i]]);
      int at = kept - 1;
      while (at > 0 && sorted[at - 1] > value) {
        sorted[at] = sorted[at - 1];
        --at;
      }
      sorted[at] = value;
    }
    double* leastAt = chooser.least.data() + static_cast<size_t>(i) * stride;
    double* mostAt = chooser.most.data() + static_cast<size_t>(i) * stride;
    leastAt[0] = 0;
    mostAt[0] = 0;
    for (int q = 1; q <= groupSize; ++q) {
      leastAt[q] = q <= kept ? leastAt[q - 1] + sorted[q - 1] : INFINITY;
      mostAt[q] = q <= kept ? mostAt[q - 1] + sorted[kept - q] : -INFINITY;
    }
  }
}

// Member sets in lexicographic order, members ascending. With exact sums the first that passes is
// the answer; otherwise the first passing order of each set competes, and sets whose members come
// after the best order found cannot give an earlier one.
class LastTeamSearch {
 public:
  LastTeamSearch(LastTeamChooser& chooser, const RatingView& view, int count, float high, float low, float limit,
                 const Window& window, uint64_t& points)
      : chooser_(chooser), rating_(view.rating.data()), exactSums_(view.exactSums), g_(chooser.groupSize),
        count_(count), high_(high), low_(low), limit_(limit), window_(window), points_(points) {}

  // Chooses the member at the given place from index from on, the exact sum so far given.
  void Choose(int place, int from, double sum) {
    const auto stride = static_cast<size_t>(g_) + 1;
    const int* entries = chooser_.freeEntries.data();
    for (int index = from; index <= count_ - (g_ - place) && !done_; ++index) {
      const double with = sum + static_cast<double>(rating_[entries[index]]);
      const int openPlaces = g_ - place - 1;
      const size_t after = static_cast<size_t>(index + 1) * stride + static_cast<size_t>(openPlaces);
      if (with + chooser_.most[after] <= window_.low || with + chooser_.least[after] >= window_.high) continue;
      chooser_.members[static_cast<size_t>(place)] = entries[index];
      if (openPlaces > 0) {
        Choose(place + 1, index + 1, with);
        continue;
      }
      Consider();
    }
  }

  bool Found(float& total) const {
    total = total_;
    return found_;
  }

 private:
  // A complete member set inside the window.
  void Consider() {
    int* members = chooser_.members.data();
    int* best = chooser_.best.data();
    ++points_;
    if (found_ && std::lexicographical_compare(best, best + g_, members, members + g_)) {
      done_ = true;
      return;
    }
    if (exactSums_) {
      const float teamSum = OrderTotal(rating_, members, g_);
      if (!PassesDifference(teamSum, high_, low_, limit_)) return;
      Keep(members, teamSum);
      done_ = true;
      return;
    }
    if (SurelyFails(rating_, members, g_, high_, low_, limit_)) return;
    int order[64];
    std::copy(members, members + g_, order);
    std::sort(order, order + g_);  // the walk's first order of the set
    float teamSum = 0;
    uint64_t orders = 0;
    if (FirstPassingOrder(rating_, order, g_, false, high_, low_, limit_, teamSum, orders) &&
        (!found_ || std::lexicographical_compare(order, order + g_, best, best + g_)))
      Keep(order, teamSum);
  }

  void Keep(const int* order, float total) {
    std::copy(order, order + g_, chooser_.best.data());
    total_ = total;
    found_ = true;
  }

  LastTeamChooser& chooser_;
  const float* rating_;
  bool exactSums_;
  int g_;
  int count_;
  float high_;
  float low_;
  float limit_;
  Window window_;
  uint64_t& points_;
  bool found_ = false;
  bool done_ = false;
  float total_ = 0;
};

}  // namespace

bool ChooseLastTeam(LastTeamChooser& chooser, const RatingView& view, uint64_t freeSet, float high, float low,
                    float limit, Window window, uint64_t& points, float& total) {
  int* entries = chooser.freeEntries.data();
  int count = 0;
  for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1) entries[count++] = std::countr_zero(bits) + 1;
  if (count < chooser.groupSize) return false;
  SuffixSums(chooser, view.rating.data(), count);
  LastTeamSearch search(chooser, view, count, high, low, limit, window, points);
  search.Choose(0, 0, 0.0);
  return search.Found(total);
}

bool LastTeamBySetsPays(int groupSize, int freeCount, bool exactSums) {
  double sets = 1;
  for (int k = 1; k <= groupSize; ++k) sets = sets * (freeCount - groupSize + k) / k;
  double orders = 1;
  if (!exactSums)
    for (int k = 2; k <= groupSize; ++k) orders *= k;
  return sets * orders <= 20000;
}

}  // namespace korvala
