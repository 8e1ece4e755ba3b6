// The printer steps: the one step in which every printout prints a line, the page break, and the step that
// ends a printout.
#pragma once

#include <string>
#include <vector>

namespace korvala {

struct Program;

// Prints the pieces one by one (a piece that does not fit the rest of the line starts a new one) and ends
// the line, all inside one RunStep, so that a line the printer did not take is printed again from its start.
void PrintLine(Program& program, const std::vector<std::string>& pieces);
// The page break: the form feed and its line end, in one RunStep.
void PrintNewPage(Program& program);
// Ends the printout (for the print queue, sends it as one job) inside one RunStep, so that a job the
// queue refused is sent again whole.
void EndPrintout(Program& program);

}  // namespace korvala
