/*
 * Finds the lowest set bit of all nonzero ratings as a power of two, then accepts it only if the
 * ratings' sizes, counted in it, total below 2^24.
 */
#include "teamsearch/internal/sum_unit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace korvala {

double SumUnit(std::span<const float> ratings) {
  int unitExponent = 1000;
  for (float rating : ratings) {
    if (!std::isfinite(rating)) return 0;
    if (rating == 0.0f) continue;
    int exponent = 0;
    const float mantissa = std::frexp(rating, &exponent);  // rating = mantissa * 2^exponent, 24 bits
    const auto bits = static_cast<int64_t>(std::ldexp(static_cast<double>(mantissa), 24));
    // For 6.5 = 0.8125 * 2^3, bits is 13 * 2^20, so the exponent is 3 - 24 + 20 = -1: 13 halves.
    unitExponent = std::min(unitExponent, exponent - 24 + std::countr_zero(static_cast<uint64_t>(bits < 0 ? -bits : bits)));
  }
  if (unitExponent == 1000) return 1;  // all ratings 0
  double units = 0;
  // Sizes, not signed values, so that ratings cancelling out cannot hide a larger partial sum.
  for (float rating : ratings) units += std::ldexp(std::fabs(static_cast<double>(rating)), -unitExponent);
  return units < 16777216.0 ? std::ldexp(1.0, unitExponent) : 0;
}

}  // namespace korvala
