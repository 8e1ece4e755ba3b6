// The balancing search's whole-number values of the ratings, and what a proof must rule out.
#include "teamsearch/balance/balance_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "teamsearch/walk/rating_view.h"

namespace korvala {

namespace {

// Values stay below this in size, and so do their sums over a whole roster of 2000 players.
constexpr double MOST_VALUE = 0x1p50;

// The exact binary values scaled by the smallest power of two that makes every one whole; false when
// they would grow too large.
bool SetUpBinaryValues(BalanceValues& values) {
  int lowestExponent = std::numeric_limits<int>::max();
  double largest = 0;
  for (int entry = 1; entry <= values.playerCount; ++entry) {
    const float rating = values.rating[static_cast<size_t>(entry)];
    if (rating == 0) continue;
    int exponent = 0;
    std::frexp(rating, &exponent);
    lowestExponent = std::min(lowestExponent, exponent - 24);  // 24 significant bits
    largest = std::max(largest, std::fabs(static_cast<double>(rating)));
  }
  if (lowestExponent == std::numeric_limits<int>::max()) lowestExponent = 0;
  values.unit = std::ldexp(1.0, lowestExponent);
  if (!(largest / values.unit * values.playerCount < MOST_VALUE)) return false;
  for (int entry = 1; entry <= values.playerCount; ++entry)
    values.value[static_cast<size_t>(entry)] =
        static_cast<int64_t>(static_cast<double>(values.rating[static_cast<size_t>(entry)]) / values.unit);
  values.terms = ValueTerms::Binary;
  return true;
}

}  // namespace

BalanceValues MakeBalanceValues(const RatingView& view) {
  BalanceValues values;
  values.playerCount = view.playerCount;
  values.groupSize = view.groupSize;
  values.teamCount = view.teamCount;
  values.leftOver = values.playerCount - values.teamCount * values.groupSize;
  values.rating = view.rating;
  values.value.assign(values.rating.size(), 0);
  const std::span<const float> ratings = std::span<const float>(view.rating).subspan(1);
  for (float rating : ratings)
    if (!std::isfinite(rating) || std::fabs(rating) > 1e15f) return values;
  double largest = 0;
  for (float rating : ratings) largest = std::max(largest, std::fabs(static_cast<double>(rating)));
  if (view.exactSums && largest / view.unit * values.playerCount < MOST_VALUE) {
    values.unit = view.unit;
    for (int entry = 1; entry <= values.playerCount; ++entry)
      values.value[static_cast<size_t>(entry)] =
          static_cast<int64_t>(static_cast<double>(values.rating[static_cast<size_t>(entry)]) / view.unit);
    values.terms = ValueTerms::Exact;
  } else if (view.scale != 0 && largest * view.scale * values.playerCount < MOST_VALUE) {
    values.unit = 1 / view.scale;
    for (int entry = 1; entry <= values.playerCount; ++entry)
      values.value[static_cast<size_t>(entry)] = static_cast<int64_t>(view.steps[static_cast<size_t>(entry)]);
    values.stepError = view.stepError;
    values.terms = ValueTerms::Decimal;
  } else {
    SetUpBinaryValues(values);
  }
  return values;
}

int64_t DifferenceToRuleOut(const BalanceValues& values, float limit, int64_t bestDifference) {
  // A limit this far above every rating rules out nothing a proof could reach in time.
  constexpr double FAR = 0x1p40;
  double units = 0;
  switch (values.terms) {
    case ValueTerms::Exact:
      // A total is value times unit exactly, and so is a difference: it must be below the limit.
      units = static_cast<double>(limit) / values.unit;
      break;
    case ValueTerms::Decimal:
      // Two totals in single precision are each within stepError of their decimal sums, so a difference
      // below the limit comes from decimal totals less than limit + 2 stepError apart; a little is added
      // for the rounding of this product.
      units = (static_cast<double>(limit) + 2 * values.stepError) / values.unit * (1 + 0x1p-40);
      break;
    case ValueTerms::None:
    case ValueTerms::Binary:
      return -1;
  }
  if (!(units < FAR)) units = FAR;
  int64_t most = static_cast<int64_t>(std::ceil(units)) - 1;
  if (values.terms == ValueTerms::Decimal && bestDifference >= 0) most = std::min(most, bestDifference - 1);
  return most;
}

int64_t SplitDifference(const BalanceValues& values, std::span<const int> order) {
  const int g = values.groupSize;
  int64_t high = std::numeric_limits<int64_t>::min();
  int64_t low = std::numeric_limits<int64_t>::max();
  for (int team = 0; team < values.teamCount; ++team) {
    int64_t sum = 0;
    for (int k = 0; k < g; ++k) sum += values.value[static_cast<size_t>(order[static_cast<size_t>(team * g + k)])];
    high = std::max(high, sum);
    low = std::min(low, sum);
  }
  return high - low;
}

}  // namespace korvala
