// The rating view: the ratings by entry and in rating order, equal ratings, and their rounding.
#include "teamsearch/walk/rating_view.h"

#include <algorithm>
#include <cmath>

#include "teamsearch/walk/rounding.h"

namespace korvala {

namespace {

// Each member's rating lies within STEP_ROUNDING of its size of step times its steps, so an exact sum
// of members within STEP_ROUNDING times the largest sum of sizes of step times the sum of their steps,
// and a single-precision total within teamError more. Below a quarter step, the total's nearest whole
// number of steps is the decimal sum itself (the bands read the totals above that way).
void SetUpDecimalSteps(RatingView& view, std::span<const float> ratings, double largestSizes) {
  const double scale = DecimalScale(ratings);
  if (scale == 0) return;
  const double rounding = STEP_ROUNDING * largestSizes;
  const double error = SumUp(view.teamError, rounding);
  if (!(ProductUp(error, scale) <= 0.25)) return;
  view.scale = scale;
  view.stepRounding = rounding;
  view.stepError = error;
  view.steps.assign(1, 0.0);
  for (float rating : ratings) view.steps.push_back(WholeSteps(rating, scale));
}

// Parts of equal width from the lowest rating to the highest, each with the first place in rating order
// whose rating is at least its low end.
void SetUpNearPlaces(RatingView& view) {
  const std::vector<float>& ascending = view.ascending;
  view.nearPlace.assign(RatingView::NEAR_PARTS + 1, 0);
  if (ascending.empty()) return;
  const double low = ascending.front();
  const double range = static_cast<double>(ascending.back()) - low;
  if (!(range > 0) || !std::isfinite(range)) return;
  view.nearLow = low;
  view.nearScale = RatingView::NEAR_PARTS / range;
  size_t place = 0;
  for (int part = 0; part <= RatingView::NEAR_PARTS; ++part) {
    const double edge = low + part / view.nearScale;
    while (place < ascending.size() && static_cast<double>(ascending[place]) < edge) ++place;
    view.nearPlace[static_cast<size_t>(part)] = static_cast<int>(place);
  }
}

}  // namespace

RatingView MakeRatingView(std::span<const float> ratings, int groupSize) {
  RatingView view;
  const int playerCount = static_cast<int>(ratings.size());
  view.playerCount = playerCount;
  view.groupSize = groupSize;
  view.teamCount = playerCount / groupSize;
  view.rating.assign(1, 0.0f);
  view.rating.insert(view.rating.end(), ratings.begin(), ratings.end());
  const std::vector<float>& rating = view.rating;
  for (int entry = 1; entry <= playerCount; ++entry) view.byRating.push_back(entry);
  std::sort(view.byRating.begin(), view.byRating.end(),
            [&](int a, int b) { return rating[static_cast<size_t>(a)] < rating[static_cast<size_t>(b)]; });
  for (int entry : view.byRating) view.ascending.push_back(rating[static_cast<size_t>(entry)]);
  SetUpNearPlaces(view);
  view.ratingPlace.assign(static_cast<size_t>(playerCount) + 1, 0);
  for (int place = 0; place < playerCount;) {
    int end = place + 1;
    const float value = rating[static_cast<size_t>(view.byRating[static_cast<size_t>(place)])];
    while (end < playerCount && rating[static_cast<size_t>(view.byRating[static_cast<size_t>(end)])] == value) ++end;
    for (int k = place; k < end && k < 64; ++k) view.ratingPlace[static_cast<size_t>(view.byRating[static_cast<size_t>(k)])] = uint64_t{1} << k;
    if (end - place > 1 && end <= 64) view.equalRuns.push_back((~uint64_t{0} >> (64 - (end - place))) << place);
    place = end;
  }
  if (playerCount <= 64) {
    view.lowestRated.assign(1, 0);
    for (int entry : view.byRating) view.lowestRated.push_back(view.lowestRated.back() | uint64_t{1} << (entry - 1));
  }
  view.unit = SumUnit(ratings);
  view.exactSums = view.unit != 0;
  std::vector<double> sizes;
  for (float value : ratings) sizes.push_back(std::fabs(static_cast<double>(value)));
  std::sort(sizes.rbegin(), sizes.rend());
  double largest = 0;
  for (int k = 0; k < groupSize && k < playerCount; ++k) largest += sizes[static_cast<size_t>(k)];
  view.teamError = view.exactSums ? 0.0 : TeamRoundingBound(groupSize, largest);
  if (!view.exactSums) SetUpDecimalSteps(view, ratings, largest);
  return view;
}

}  // namespace korvala
