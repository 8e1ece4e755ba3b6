// A division of the players into teams and left-over players, as the balancing search's parts hand it
// to each other.
#pragma once

#include <cstdint>
#include <vector>

namespace korvala {

struct Division {
  std::vector<std::vector<int>> teams;  // entries, groupSize each
  std::vector<int> rest;                // the left-over entries
  std::vector<int64_t> sums;            // the value sum of each team
};

// The largest team sum minus the smallest.
int64_t Spread(const Division& division);

}  // namespace korvala
