// The team search run as the team builder runs it, for the differential and golden tests: the roster
// in its starting order, then every split the search shows until it ends or a poll budget runs out.
#pragma once

#include <cstdint>
#include <vector>

#include "teamsearch/reference_walk.h"
#include "teamsearch/split_search.h"

namespace korvala::testing {

// Ratings in roster order put into the team builder's starting order; allWhole as it decides it.
struct StartingOrder {
  std::vector<float> ratings;
  bool allWhole = false;
};
StartingOrder InStartingOrder(const std::vector<float>& rosterRatings);

// Every split the search shows, in the form of the reference walk's results. With a poll budget it
// stops (stopped set) at the first due poll at or past that many rejections and step backs.
ReferenceResult RunSearch(const std::vector<float>& ratings, int groupSize, bool allWhole, float limit,
                          SearchOptions options, uint64_t pollBudget = 0);

}  // namespace korvala::testing
