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

}  // namespace korvala
