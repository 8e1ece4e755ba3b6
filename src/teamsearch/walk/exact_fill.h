// The exact ending search: whether the gathered values (see Gather) give so many teams inside a
// window, with the rest left over, found by trying the teams of the lowest value first.
#pragma once

#include <cstdint>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

// What the search found. fits: a fill of every team; gaveUp: it ran out of steps or was asked to stop,
// so that there is no verdict; steps counts its work. After a fill, found holds the least and the most
// sum of its teams.
struct FillOutcome {
  bool fits = false;
  bool gaveUp = false;
  uint64_t steps = 0;
  Window found;
};

// Whether the values in mask (indices into cuts.values, ascending) give teams teams strictly inside
// the window with spare values left over; with an edge, a team near the window's edge counts only
// when one of its orders passes against it. At most budget steps. With keep, a fill found gives its
// teams to cuts.foundTeams. What failed is remembered in cuts.caches.failed by the ratings left.
FillOutcome SearchFill(CutState& cuts, uint64_t mask, int teams, int spare, const Window& window, const Edge* edge,
                       uint64_t budget, bool keep);

}  // namespace korvala
