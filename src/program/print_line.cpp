// The printer line inside the error trap.
#include "program/print_line.h"

#include "program/error_trap.h"
#include "program/program.h"

namespace korvala {

void PrintLine(Program& program, const std::vector<std::string>& pieces) {
  RunStep(program, [&] {
    for (const std::string& piece : pieces) program.printer.PrintText(piece);
    program.printer.EndLine();
  });
}

}  // namespace korvala
