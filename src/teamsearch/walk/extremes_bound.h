// A bound from both ends of the free values, which the sum bounds and a search that takes the lowest
// value first see only late.
#pragma once

#include <cstdint>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

// The highest values of which no two can share a team (two of them with the g - 2 lowest others reach
// the window's high edge) each need a team of their own, with g - 1 members from below them; at most
// spare of them are left over. The lowest such teams, the lowest of them in teams with the lowest
// others, must still fit below the high edge, and there must be teams enough. The same from the
// lowest values up, against the low edge. True: no choice of teams teams of the values in mask (bit k
// for values[k], ascending, with exact sums) lies strictly inside the window.
bool ExtremesRefute(const double* values, uint64_t mask, int g, int teams, int spare, const Window& window);

}  // namespace korvala
