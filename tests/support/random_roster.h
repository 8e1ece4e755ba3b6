// Random ratings for the property and differential tests, drawn from the test's own seeded generator so
// that a failure repeats.
#pragma once

#include <random>
#include <span>
#include <vector>

namespace korvala::testing {

// What the ratings of a random roster look like; spread is the number of different values drawn from.
enum class RatingKind {
  Whole,     // 0 to spread - 1; a small spread gives many equal ratings and totals
  Halves,    // 0 to (spread - 1) / 2 in halves: every sum exact in single precision
  Tenths,    // 20 and above in tenths: sums that round in single precision
  Negative,  // multiples of 1.1 around 0, negative and positive: sums that round
  Awkward,   // the first spread of -2.5, -0, 0, 1, 1, 3.25, 5, 5, 5, 1e20 (spread 1 to 10): a negative zero,
             // ties and a value beyond every sum
};

std::vector<float> RandomRatings(std::mt19937& random, int count, RatingKind kind, int spread);

// Every rating is a whole number, as the team builder decides it for its perfect split.
bool AllWhole(std::span<const float> ratings);

}  // namespace korvala::testing
