// The single-precision argument in one place: how far a team total added in single precision can be
// from the exact sum of its members, when sums are exact, and the outward rounding and slack of the
// double-precision bounds. The design note (README.md) derives each bound.
#pragma once

#include <cmath>
#include <limits>
#include <span>

namespace korvala {

// The most a team total of groupSize single-precision terms, added in any order, can differ from the
// exact sum of its members, given the largest sum of groupSize sizes |rating| it can have.
double TeamRoundingBound(int groupSize, double largestSizes);

// The largest power of two that every rating is a whole multiple of, when the sum of all their sizes
// stays below 2^24 of it: then every partial sum and every difference of two sums is exact, and every
// team total is a multiple of it. 0 when sums are not exact (or a rating is not finite).
double SumUnit(std::span<const float> ratings);

// Whether every sum of any of the ratings, added in double precision in any order, is exact: the
// bounds add ratings in double precision and compare the sums without a margin of their own.
bool DoubleSumsExact(std::span<const float> ratings);

// The margin for a few double-precision operations (a product, a sum, a comparison) on values whose
// sizes add up to size. The cuts run only where the sums of ratings themselves are exact
// (DoubleSumsExact); the last-team chooser, which runs without them too, adds TeamRoundingBound, which
// is 2^30 times any rounding of a double-precision sum of a team's ratings.
inline double DoubleSlack(double size) { return size * 0x1p-50; }

// A value no greater (SumDown) or no smaller (SumUp) than the exact a + b: the rounded sum, moved one
// step outward when the rounding went the wrong way.
inline double RoundingError(double a, double b, double sum) {
  const double bPart = sum - a;
  return (a - (sum - bPart)) + (b - bPart);
}
inline double SumDown(double a, double b) {
  const double sum = a + b;
  return RoundingError(a, b, sum) < 0 ? std::nextafter(sum, -std::numeric_limits<double>::infinity()) : sum;
}
inline double SumUp(double a, double b) {
  const double sum = a + b;
  return RoundingError(a, b, sum) > 0 ? std::nextafter(sum, std::numeric_limits<double>::infinity()) : sum;
}
// The same for the product a * b (the fused product gives its rounding error exactly).
inline double ProductDown(double a, double b) {
  const double product = a * b;
  return std::fma(a, b, -product) < 0 ? std::nextafter(product, -std::numeric_limits<double>::infinity()) : product;
}
inline double ProductUp(double a, double b) {
  const double product = a * b;
  return std::fma(a, b, -product) > 0 ? std::nextafter(product, std::numeric_limits<double>::infinity()) : product;
}

// Decimal steps, for ratings typed with a few decimals, whose single-precision sums are not exact.
// A rating r accepted by DecimalScale lies within 2^-24 of its size of a whole number D of steps
// 10^-d (as the float nearest to any such number does): |r - D 10^-d| <= STEP_ROUNDING |r|. A team
// total in single precision then lies within TeamRoundingBound + STEP_ROUNDING times the sizes of
// its members of 10^-d times the exact decimal sum of their steps; the design note derives it.
constexpr int MOST_DECIMALS = 4;
constexpr double STEP_ROUNDING = 0x1p-23;

// The whole number of steps of 10^-d nearest to the rating, for scale = 10^d.
inline double WholeSteps(float rating, double scale) { return std::nearbyint(static_cast<double>(rating) * scale); }

// 10^d for the smallest d from 1 to MOST_DECIMALS such that every rating lies within 2^-24 of its
// size of a whole number of 10^-d, with all their steps adding up to less than 2^53 (sums of steps in
// double precision are exact); 0 when no d does or a rating is not finite.
double DecimalScale(std::span<const float> ratings);

}  // namespace korvala
