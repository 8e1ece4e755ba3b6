// The team builder's starting order and the difference limit.
#include <cmath>
#include <utility>

#include "console/line_entry.h"
#include "console/number_format.h"
#include "listing/sort.h"
#include "teams/team_run.h"

namespace korvala {

bool PrepareTeamOrder(Roster& roster) {
  SortRosterByRating(roster);
  std::span<PlayerRecord> players = roster.Players();
  const int playerCount = roster.playerCount();
  // Entry playerCount - i, not playerCount + 1 - i: the highest rating stays last.
  for (int i = 1; i <= (playerCount - 1) / 2; i += 2)
    std::swap(players[static_cast<size_t>(i - 1)], players[static_cast<size_t>(playerCount - i - 1)]);
  for (const PlayerRecord& player : players)
    if (player.rating != std::floor(player.rating)) return false;
  return true;
}

float DifferenceLimitFrom(std::string_view answer) {
  if (answer.empty()) return NO_MAXIMUM;
  return NumberValue(answer) + 1.0f;  // in single precision
}

}  // namespace korvala
