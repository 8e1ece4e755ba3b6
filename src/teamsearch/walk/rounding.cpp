// Where single-precision team totals and double-precision bounds are exact, and by how much they are not.
#include "teamsearch/walk/rounding.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace korvala {

namespace {

// The exponent of the lowest set bit of the ratings (each a whole multiple of 2 to it), or none when
// a rating is not finite; all ratings 0 give 0.
bool LowestBitExponent(std::span<const float> ratings, int& lowest) {
  lowest = 1000;
  for (float rating : ratings) {
    if (!std::isfinite(rating)) return false;
    if (rating == 0.0f) continue;
    int exponent = 0;
    const float mantissa = std::frexp(rating, &exponent);  // rating = mantissa * 2^exponent, 24 bits
    const auto bits = static_cast<int64_t>(std::ldexp(static_cast<double>(mantissa), 24));
    lowest = std::min(lowest, exponent - 24 + std::countr_zero(static_cast<uint64_t>(bits < 0 ? -bits : bits)));
  }
  if (lowest == 1000) lowest = 0;
  return true;
}

// The sum of the sizes of the ratings in units of 2^exponent.
double SizesInUnits(std::span<const float> ratings, int exponent) {
  double units = 0;
  for (float rating : ratings) units += std::ldexp(std::fabs(static_cast<double>(rating)), -exponent);
  return units;
}

}  // namespace

double TeamRoundingBound(int groupSize, double largestSizes) {
  // Each of the groupSize - 1 additions rounds by at most half a unit in the last place of its partial
  // sum, 2^-24 of a value no larger than the sum of sizes; groupSize units of 2^-23 also cover the
  // double-precision arithmetic of the bounds that compare with it.
  return static_cast<double>(groupSize) * largestSizes * 0x1p-23;
}

double SumUnit(std::span<const float> ratings) {
  int exponent = 0;
  if (!LowestBitExponent(ratings, exponent)) return 0;
  return SizesInUnits(ratings, exponent) < 0x1p24 ? std::ldexp(1.0, exponent) : 0;
}

double DecimalScale(std::span<const float> ratings) {
  double scale = 1;
  for (int decimals = 1; decimals <= MOST_DECIMALS; ++decimals) {
    scale *= 10;
    bool whole = true;
    double steps = 0;
    for (float rating : ratings) {
      if (!std::isfinite(rating)) return 0;
      // x is r 10^d within 2^-53 of its size; D - x is exact (Sterbenz) where it is small. Accepting
      // |x - D| <= 2^-24 |x| gives |r 10^d - D| <= (2^-24 + 2^-53) |x|, so |r - D 10^-d| < 2^-23 |r|.
      const double x = static_cast<double>(rating) * scale;
      const double d = WholeSteps(rating, scale);
      if (!(std::fabs(x - d) <= std::fabs(x) * 0x1p-24)) {
        whole = false;
        break;
      }
      steps += std::fabs(d);
    }
    if (whole) return steps < 0x1p53 ? scale : 0;
  }
  return 0;
}

bool DoubleSumsExact(std::span<const float> ratings) {
  int exponent = 0;
  return LowestBitExponent(ratings, exponent) && SizesInUnits(ratings, exponent) < 0x1p53;
}

}  // namespace korvala
