// PrintBestSolution: the offer of a printed copy of the best split, and the printout with its page rule.
#include <string>

#include "console/number_format.h"
#include "console/screen_helpers.h"
#include "program/print_line.h"
#include "program/program.h"
#include "teams/team_list.h"
#include "teams/team_run.h"

namespace korvala {

namespace {

// Before a heading: a new page when more than TEAM_PAGE_LINES lines are on this one.
void KeepPageRule(Program& program) {
  if (program.printerLine <= TEAM_PAGE_LINES) return;
  PrintNewPage(program);
  PrintLine(program, {});
  program.printerLine = 1;
}

}  // namespace

void PrintBestSolution(Program& program, const TeamRun& run) {
  Console& console = program.console;
  program.hardCopy = AskYesNo(console, "Output best solution to printer");
  if (!program.hardCopy) return;
  WaitForPrinterReady(console, "Prepare print. Press space bar when ready.");
  program.printerLine = 1;
  program.printer.BeginPrintout(console, "Korvala teams");
  if (run.solutionCount == 0) {
    // The search ended before any split met the limit: there is no division to print.
    PrintLine(program, {"No solution found within the maximum allowable difference."});
    ++program.printerLine;
    EndPrintout(program);
    return;
  }
  for (const TeamListLine& line : TeamListLines(program.roster, program.groupSize, run.bestOrder, run.bestTotals)) {
    if (line.isHeading) KeepPageRule(program);
    PrintLine(program, line.pieces);
    ++program.printerLine;
  }
  PrintLine(program, {});
  PrintLine(program, {"Maximum difference between team totals=", FormatNumber(run.differenceLimit)});
  EndPrintout(program);
}

}  // namespace korvala
