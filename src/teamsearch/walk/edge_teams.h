// Teams whose exact sum lies at the window's edge, where their single-precision totals decide: the
// orders of such a team tried as the walk tries them, and the edge steps of a window in decimal
// steps at which no team of the free values passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

// Teams at the window's edge have their orders tested up to this size (720 orders).
constexpr int EDGE_MOST_PLACES = 6;

// Whether an order of k members (1 to EDGE_MOST_PLACES) with these ratings (by place, in ascending
// entry order) passes against the edge, the orders tried as the walk tries them, from the ascending
// one; tried counts them up to the first that passes. Each total is added as the walk adds it, place
// by place from 0.
bool FirstPassingOf(const float* rating, int k, const Edge& edge, size_t& tried);

// A new limit is the difference of a split shown, so in decimal steps the window's edges fall on
// whole steps where a team's single-precision total decides, and most often no order passes there
// (an equal difference is not below the limit). A step at the edge that no team of the gathered
// values (count of them, see Gather) with that sum passes at is no part of the window: the window is
// narrowed past it, each side as far as the near-edge margin (see NearWindow) reaches. Few teams
// have one sum, so finding them costs far less than the exact search spends on the wider window.
// True when it narrowed; tried counts the choices made.
bool NarrowedPastEdgeSteps(const CutState& cuts, int count, const Edge& edge, Window& window, uint64_t& tried);

}  // namespace korvala
