// The team builder's run: its state, the starting order, the questions, the search and its results.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "program/roster.h"

namespace korvala {

struct Program;

// The difference limit when the user gives no maximum.
constexpr float NO_MAXIMUM = 1E+30f;
// A printed team list starts a new page before a heading when more lines than this are on the page.
constexpr int TEAM_PAGE_LINES = 55;

// The state of one run of the team builder.
struct TeamRun {
  int teamCount = 0;
  bool allWhole = false;
  float differenceLimit = NO_MAXIMUM;  // a split must stay strictly below; falls with every new best split
  int solutionCount = 0;
  std::vector<int> bestOrder;     // entry at each position 1 to playerCount of the best split; all 0 = none
  std::vector<float> bestTotals;  // total of each team 1 to teamCount of the best split
};

// Puts the roster into the starting order: sorted by rating, then entry i exchanged with entry
// playerCount - i for odd i up to (playerCount - 1) / 2. Gives true when every rating is whole.
bool PrepareTeamOrder(Roster& roster);
// The limit for an answer to the maximum question: the leading number plus 1, NO_MAXIMUM when empty.
float DifferenceLimitFrom(std::string_view answer);

// Asks the team size, puts the roster into the starting order and asks the maximum; a fresh run.
TeamRun PrepareTeamRun(Program& program);
// Walks for ever better splits, showing each, until none is left, a perfect one or Esc; then the
// printed-copy offer.
void SearchBestSplit(Program& program, TeamRun& run);
// Shows a split (entries at positions 1 to playerCount, totals of teams 1 to teamCount) as solution
// run.solutionCount with the difference run.differenceLimit.
void ShowSolution(Program& program, const TeamRun& run, std::span<const int> order, std::span<const float> totals);
// Offers the best split on the printer and prints it after Y.
void PrintBestSolution(Program& program, const TeamRun& run);

}  // namespace korvala
