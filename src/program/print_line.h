// The printer line: the one step in which every printout prints a line.
#pragma once

#include <string>
#include <vector>

namespace korvala {

struct Program;

// Prints the pieces one by one (a piece that does not fit the rest of the line starts a new one) and ends
// the line, all inside one RunStep, so that a line the printer did not take is printed again from its start.
void PrintLine(Program& program, const std::vector<std::string>& pieces);

}  // namespace korvala
