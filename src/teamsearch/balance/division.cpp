// The spread of a division.
#include "teamsearch/balance/division.h"

#include <algorithm>

namespace korvala {

int64_t Spread(const Division& division) {
  const auto [low, high] = std::minmax_element(division.sums.begin(), division.sums.end());
  return *high - *low;
}

}  // namespace korvala
