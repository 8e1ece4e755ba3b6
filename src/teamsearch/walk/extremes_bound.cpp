// The bound from both ends of the free values.
#include "teamsearch/walk/extremes_bound.h"

#include <bit>
#include <cmath>

#include "teamsearch/walk/free_sums.h"
#include "teamsearch/walk/rounding.h"

namespace korvala {

bool ExtremesRefute(const double* values, uint64_t mask, int g, int teams, int spare, const Window& window) {
  const int n = std::popcount(mask);
  if (g < 3 || n < 2) return false;
  // The m highest, from rank n - m on: those in teams are at least the ones from n - m to n - spare - 1
  // with the lowest (g - 1) of the others each.
  {
    const double lowestOthers = LeastOf(values, mask, g - 2);
    uint64_t above = mask;   // the values not yet taken from the top
    uint64_t below = mask;   // the values not yet taken as partners from the bottom
    double before = 0;       // the value taken last from the top
    double inTeamsSum = 0;   // of the ones from rank n - m to n - spare - 1
    double partnersSum = 0;  // of the (g - 1) inTeams lowest
    for (int m = 1; m <= n; ++m) {
      const int top = 63 - std::countl_zero(above);
      above &= ~(uint64_t{1} << top);
      const double value = values[top];
      if (m >= 2 && value + before + lowestOthers < window.high) break;
      before = value;
      const int inTeams = m - spare;
      if (inTeams <= 0) continue;
      if (inTeams > teams || (g - 1) * inTeams > n - m) return true;
      inTeamsSum += value;
      for (int k = 0; k < g - 1; ++k, below &= below - 1) partnersSum += values[std::countr_zero(below)];
      const double least = inTeamsSum + partnersSum;
      const double edges = inTeams * window.high;
      if (least >= edges + DoubleSlack(std::fabs(least) + std::fabs(edges))) return true;
    }
  }
  // The m lowest, up to rank m - 1, against the low edge.
  const double highestOthers = MostOf(values, mask, g - 2);
  uint64_t rest = mask;     // the values not yet taken from the bottom
  uint64_t highest = mask;  // the values not yet taken as partners from the top
  double before = 0;
  double inTeamsSum = 0;
  double partnersSum = 0;
  for (int m = 1; m <= n; ++m) {
    const int bottom = std::countr_zero(rest);
    rest &= rest - 1;
    const double value = values[bottom];
    if (m >= 2 && !(value + before + highestOthers <= window.low)) break;
    before = value;
    const int inTeams = m - spare;
    if (inTeams <= 0) continue;
    if (inTeams > teams || (g - 1) * inTeams > n - m) return true;
    inTeamsSum += value;
    for (int k = 0; k < g - 1; ++k) {
      const int top = 63 - std::countl_zero(highest);
      partnersSum += values[top];
      highest &= ~(uint64_t{1} << top);
    }
    const double most = inTeamsSum + partnersSum;
    const double edges = inTeams * window.low;
    if (most <= edges - DoubleSlack(std::fabs(most) + std::fabs(edges))) return true;
  }
  return false;
}

}  // namespace korvala
