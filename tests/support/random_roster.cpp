// Random ratings for the property and differential tests.
#include "support/random_roster.h"

#include <array>
#include <cmath>

namespace korvala::testing {

namespace {

// Draws each rating from the caller's generator and shapes it by kind, the Awkward ones coming
// from this table, whose repeated entries make ties.
constexpr std::array<float, 10> AWKWARD = {-2.5f, -0.0f, 0.0f, 1.0f, 1.0f, 3.25f, 5.0f, 5.0f, 5.0f, 1e20f};

}  // namespace

std::vector<float> RandomRatings(std::mt19937& random, int count, RatingKind kind, int spread) {
  // Awkward values index the table, so a larger spread is cut to its 10 entries; spread is a
  // divisor below and must be at least 1.
  const auto values = static_cast<unsigned>(kind == RatingKind::Awkward && spread > 10 ? 10 : spread);
  std::vector<float> ratings;
  for (int k = 0; k < count; ++k) {
    const auto value = static_cast<int>(random() % values);
    switch (kind) {
      case RatingKind::Whole: ratings.push_back(static_cast<float>(value)); break;
      case RatingKind::Halves: ratings.push_back(static_cast<float>(value) / 2); break;
      case RatingKind::Tenths: ratings.push_back(static_cast<float>(value) / 10 + 20.0f); break;
      // Spread 60 gives -30 to 29 before scaling, so about -33 to 31.9.
      case RatingKind::Negative: ratings.push_back(static_cast<float>(value - spread / 2) * 1.1f); break;
      case RatingKind::Awkward: ratings.push_back(AWKWARD[static_cast<size_t>(value)]); break;
    }
  }
  return ratings;
}

bool AllWhole(std::span<const float> ratings) {
  // An empty span counts as whole, and so do -0.0 and 1e20.
  for (float rating : ratings)
    if (rating != std::floor(rating)) return false;
  return true;
}

}  // namespace korvala::testing
