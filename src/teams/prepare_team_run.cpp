// PrepareTeamRun: the team size, the starting order and the maximum allowable difference.
#include "console/line_entry.h"
#include "console/screen_helpers.h"
#include "listing/group_size.h"
#include "program/program.h"
#include "teams/team_run.h"

namespace korvala {

// Asks for the group size before anything else, since the team count depends on it, and returns
// the TeamRun that the search then updates.
TeamRun PrepareTeamRun(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Creating (Nearly) Equal Teams");
  AskGroupSize(program);
  const int playerCount = program.roster.playerCount();

  TeamRun run;
  run.allWhole = PrepareTeamOrder(program.roster);
  console.ClearScreen();
  // Whole division: 14 players in groups of 4 give 3 teams, with 2 players left over.
  run.teamCount = playerCount / program.groupSize;
  // Zero makes PrintBestSolution report that no solution was found, without reading the
  // zero-filled lists below.
  run.solutionCount = 0;
  run.bestOrder.assign(static_cast<size_t>(playerCount), 0);
  run.bestTotals.assign(static_cast<size_t>(run.teamCount), 0.0f);
  run.differenceLimit = NO_MAXIMUM;
  console.SetColor(COLOR_BRIGHT_WHITE);
  program.entry = ReadField(console, "Input maximum allowable difference (default = no maximum)");
  run.differenceLimit = DifferenceLimitFrom(program.entry);
  return run;
}

}  // namespace korvala
