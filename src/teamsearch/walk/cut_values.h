// The values and windows the ending cuts compare: the ratings, or in decimal steps the whole numbers
// of steps, gathered for one question in ascending order.
#pragma once

#include <cstdint>
#include <limits>

#include "teamsearch/walk/ending_cut.h"
#include "teamsearch/walk/rating_view.h"

namespace korvala {

constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The cuts add up values and compare them with windows of the same kind: the ratings, in which the
// window of a team is given, or with decimal steps the whole numbers of steps. The unit is what every
// sum of values is a multiple of: the rating unit with exact sums, 1 in steps, else 0.
inline double CutUnit(const RatingView& view) { return view.unit != 0 ? view.unit : view.scale != 0 ? 1.0 : 0.0; }

// A window of exact sums of ratings as a window of the sums of their steps: an exact sum lies within
// stepRounding of step times its steps, so those lie strictly inside the window widened by that and
// multiplied by 10^d, each edge rounded outward.
Window InCutValues(const RatingView& view, Window window);

// The open interval that the sum of k team totals lies in when each lies in the window. With a unit
// the window's edges lie half a unit outside its first and last multiple of the unit (see
// RefuteInValues), and k totals lie between k times those multiples; without, k times the edges.
inline Window SumOfTeams(const Window& window, double unit, int k) {
  if (unit == 0) return {k * window.low, k * window.high};
  return {k * (window.low + unit / 2) - unit / 2, k * (window.high - unit / 2) + unit / 2};
}

// The unplaced entries' values in ascending order into cuts.values, and the entry of each into
// cuts.valueEntry; gives their number.
int Gather(CutState& cuts, uint64_t freeSet);

// The sums of values, in the window of the edge's teams, that pass or fail by the rounding of their
// single-precision totals: outside near, the orders of a team are tested as the walk tests them.
// With exact sums none: a passing sum passes in every order. Only a matter of speed: a team counted
// that the walk would not accept makes a refutation no less sound.
Window NearWindow(const RatingView& view, const Edge* edge);

}  // namespace korvala
