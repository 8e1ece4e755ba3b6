// ShowSolution: each new best split on the screen, replacing the one before.
#include "console/number_format.h"
#include "console/screen_helpers.h"
#include "program/program.h"
#include "teams/team_list.h"
#include "teams/team_run.h"

namespace korvala {

// Redraws the whole screen for one split, building its rows with the same TeamListLines call as
// the printout.
void ShowSolution(Program& program, const TeamRun& run, std::span<const int> order, std::span<const float> totals) {
  Console& console = program.console;
  console.ClearScreen();
  console.SetColor(COLOR_BRIGHT_WHITE);
  ShowCentered(console, "Solution" + NumberText(static_cast<float>(run.solutionCount)));
  for (const TeamListLine& line : TeamListLines(program.roster, program.groupSize, order, totals)) {
    for (const std::string& piece : line.pieces) console.PrintText(piece);
    console.EndLine();
  }
  console.EndLine();
  console.PrintText("Maximum difference between scores=");
  // ShowNewBest sets this limit to the shown split's own difference before calling here; the next
  // split must come in strictly below it.
  PrintNumber(console, run.differenceLimit);
  console.EndLine();
  console.EndLine();
}

}  // namespace korvala
