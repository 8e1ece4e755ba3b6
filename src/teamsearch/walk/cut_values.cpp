// The values and windows the ending cuts compare.
#include "teamsearch/walk/cut_values.h"

#include <bit>

#include "teamsearch/walk/rounding.h"

namespace korvala {

Window InCutValues(const RatingView& view, Window window) {
  if (view.scale == 0) return window;
  // The widening comes before the multiplication because stepRounding is measured in ratings, not
  // in steps; added afterwards it would widen by the wrong amount.
  return {ProductDown(SumDown(window.low, -view.stepRounding), view.scale),
          ProductUp(SumUp(window.high, view.stepRounding), view.scale)};
}

// Found through their places in byRating (the cuts run for up to 64 players), which ascend with the
// values.
int Gather(CutState& cuts, uint64_t freeSet) {
  const RatingView& view = cuts.view;
  uint64_t places = 0;
  // Sorts without comparing: with entries 1 and 3 free at places 2 and 0 of byRating, places
  // becomes binary 101, and draining its lowest bit first gives entry 3, then entry 1.
  for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1)
    places |= view.ratingPlace[static_cast<size_t>(std::countr_zero(bits)) + 1];
  const double* steps = view.scale != 0 ? view.steps.data() : nullptr;
  int count = 0;
  for (; places != 0; places &= places - 1) {
    const int entry = view.byRating[static_cast<size_t>(std::countr_zero(places))];
    const auto at = static_cast<size_t>(entry);
    cuts.valueEntry[static_cast<size_t>(count)] = entry;
    cuts.values[static_cast<size_t>(count++)] = steps != nullptr ? steps[at] : static_cast<double>(view.rating[at]);
  }
  // Slots from count on keep what an earlier question left there, so callers must stop at this
  // number.
  return count;
}

Window NearWindow(const RatingView& view, const Edge* edge) {
  // With an unbounded interval no sum lies outside near, so NarrowedPastEdgeSteps tries no orders
  // and leaves its window unchanged.
  if (edge == nullptr || view.teamError == 0) return {-INFINITE, INFINITE};
  const Window window = InCutValues(view, TeamWindow(view, edge->high, edge->low, edge->limit));
  const double margin = view.scale != 0 ? 2 * view.stepError * view.scale : 2 * view.teamError;
  // Both edges move inward: a window of 10 to 20 with margin 2 gives 12 to 18, so a sum of 11 has
  // its orders tried and 15 does not.
  return {window.low + margin, window.high - margin};
}

}  // namespace korvala
