// The unit that every sum of ratings is a whole multiple of, when single-precision sums are exact.
#pragma once

#include <span>

namespace korvala {

// The largest power of two that every rating is a whole multiple of, when the sum of all their sizes
// stays below 2^24 of it: then every partial sum and every difference of two sums is exact, and every
// team total is a multiple of it. 0 when sums are not exact (or a rating is not finite).
double SumUnit(std::span<const float> ratings);

}  // namespace korvala
