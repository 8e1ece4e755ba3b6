// A division found by the balancing search as a split the walk could have shown: entries at positions,
// team totals added in position order in single precision, and its difference as the walk computes it.
#pragma once

#include <vector>

#include "teamsearch/balance/balance_values.h"

namespace korvala {

struct BalanceSplit {
  std::vector<int> order;     // entry at each position, from position 1
  std::vector<float> totals;  // total of each team, from team 1, added in position order
  float difference = 0;       // largest total minus smallest, in single precision
};

// The teams (groupSize entries each) and the left-over entries as a split: teams by their lowest entry,
// members ascending, then the left-over entries ascending. Where that difference is not below limit, or
// where the exact difference is 0 and the totals in single precision do not all come out equal, the
// members of each team are tried in other orders (up to 5,040 each) for the totals that lie closest
// together; the split keeps ascending members wherever that is good enough.
BalanceSplit LayOutSplit(const BalanceValues& values, std::vector<std::vector<int>> teams, std::vector<int> rest,
                         float limit, bool exactlyEqual);

// The totals and difference of a split from its order, as the walk adds them.
void AddUpSplit(const BalanceValues& values, BalanceSplit& split);

}  // namespace korvala
