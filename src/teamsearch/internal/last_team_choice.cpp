// The last-team chooser: member sets in lexicographic order, each order of a set where sums are inexact.
#include "teamsearch/internal/last_team_choice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "teamsearch/internal/rounding.h"
#include "teamsearch/internal/team_difference.h"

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

bool ChooseLastTeam(LastTeamChooser& chooser, const RatingView& view, uint64_t freeSet, float high, float low, float limit, Window window,
                    uint64_t& points, float& total) {
  const int groupSize = chooser.groupSize;
  const float* rating = view.rating.data();
  int* entries = chooser.freeEntries.data();
  int count = 0;
  for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1) entries[count++] = std::countr_zero(bits) + 1;
  if (count < groupSize) return false;
  // least and most at index i, q: what q of the entries from index i on add up to at least and at most,
  // so that member sets whose exact sum cannot reach the window are skipped whole.
  const auto stride = static_cast<size_t>(groupSize) + 1;
  double* least = chooser.least.data();
  double* most = chooser.most.data();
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
    double* leastAt = least + static_cast<size_t>(i) * stride;
    double* mostAt = most + static_cast<size_t>(i) * stride;
    leastAt[0] = 0;
    mostAt[0] = 0;
    for (int q = 1; q <= groupSize; ++q) {
      leastAt[q] = q <= kept ? leastAt[q - 1] + sorted[q - 1] : INFINITY;
      mostAt[q] = q <= kept ? mostAt[q - 1] + sorted[kept - q] : -INFINITY;
    }
  }
  int* members = chooser.members.data();
  int* best = chooser.best.data();
  bool found = false;
  bool done = false;
  // Member sets in lexicographic order, members ascending. With exact sums the first that passes is
  // the answer; otherwise the first passing order of each set competes, and sets whose members come
  // after the best order found cannot give an earlier one.
  auto choose = [&](auto& self, int place, int from, double sum) -> void {
    for (int index = from; index <= count - (groupSize - place) && !done; ++index) {
      const double with = sum + static_cast<double>(rating[entries[index]]);
      const int open = groupSize - place - 1;
      const size_t after = static_cast<size_t>(index + 1) * stride + static_cast<size_t>(open);
      if (with + most[after] <= window.low || with + least[after] >= window.high) continue;
      members[place] = entries[index];
      if (open > 0) {
        self(self, place + 1, index + 1, with);
        continue;
      }
      ++points;
      if (found && std::lexicographical_compare(best, best + groupSize, members, members + groupSize)) {
        done = true;
        return;
      }
      if (view.exactSums) {
        const float teamSum = OrderTotal(rating, members, groupSize);
        if (PassesDifference(teamSum, high, low, limit)) {
          std::copy(members, members + groupSize, best);
          total = teamSum;
          found = true;
          done = true;
        }
      } else if (!SurelyFails(rating, members, groupSize, high, low, limit)) {
        int order[64];
        std::copy(members, members + groupSize, order);
        std::sort(order, order + groupSize);  // the walk's first order of the set
        float teamSum = 0;
        uint64_t orders = 0;
        if (FirstPassingOrder(rating, order, groupSize, false, high, low, limit, teamSum, orders) &&
            (!found || std::lexicographical_compare(order, order + groupSize, best, best + groupSize))) {
          std::copy(order, order + groupSize, best);
          total = teamSum;
          found = true;
        }
      }
    }
  };
  choose(choose, 0, 0, 0.0);
  return found;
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
