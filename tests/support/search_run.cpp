// The team search run as the team builder runs it.
#include "support/search_run.h"

#include <utility>

#include "program/roster.h"
#include "teams/team_run.h"

namespace korvala::testing {

// Drives the real search for tests in two steps that share no state: InStartingOrder passes
// ratings through a roster to get them ordered, and RunSearch then collects each split found until
// the search finishes or the poll budget is reached.
StartingOrder InStartingOrder(const std::vector<float>& rosterRatings) {
  std::vector<PlayerRecord> players;
  for (float rating : rosterRatings) players.push_back({"P", rating});
  Roster roster;
  roster.ReplaceRoster(players);
  StartingOrder start;
  // Must come before the ratings are read back, because it puts the roster itself into the
  // starting order.
  start.allWhole = PrepareTeamOrder(roster);
  for (const PlayerRecord& player : roster.Players()) start.ratings.push_back(player.rating);
  return start;
}

ReferenceResult RunSearch(const std::vector<float>& ratings, int groupSize, bool allWhole, float limit,
                          SearchOptions options, uint64_t pollBudget) {
  SplitSearch search = StartSplitSearch(ratings, groupSize, allWhole, limit, std::move(options));
  ReferenceResult result;
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (status == SearchStatus::Finished) return result;
    if (status == SearchStatus::PollDue) {
      result.polls = search.pollPoints;  // the keyboard is read here: polls up to the last look
      // A budget of 0 means no limit; the budget is looked at only when a poll is due, so the
      // count may already be past it.
      if (pollBudget != 0 && search.pollPoints >= pollBudget) {
        result.stopped = true;
        return result;
      }
      continue;
    }
    result.splits.push_back({search.bestOrder, search.bestTotals, search.differenceLimit});
  }
}

}  // namespace korvala::testing
