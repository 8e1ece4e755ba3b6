// The exchange steps of the balancing search: a division into teams is improved by re-splitting the
// highest or the lowest team with another team in the best way, and by swapping members with the
// left-over players, until no such step helps; then a few random exchanges (fixed seed) and again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "teamsearch/balance/balance_values.h"
#include "teamsearch/balance/division.h"

namespace korvala {

struct ExchangeSearch {
  Division current;
  Division best;           // the least spread found (then the least sum of squared sums)
  uint64_t random = 0x9E3779B97F4A7C15u;  // fixed seed: the same steps on every run
  uint64_t work = 0;       // candidates looked at, in all
};

// A search that begins with the given split (entries at positions, from position 1), or where none is
// given with the largest ratings first, each to the team of least sum that has room.
ExchangeSearch StartExchangeSearch(const BalanceValues& values, std::span<const int> order);

// Exchange steps for about `work` candidates; true when the best division improved.
bool RunExchangeSteps(ExchangeSearch& search, const BalanceValues& values, uint64_t work);

}  // namespace korvala
