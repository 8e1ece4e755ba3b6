// The printer steps inside the error trap.
#include "program/print_line.h"

#include "program/error_trap.h"
#include "program/program.h"

namespace korvala {

// With no pieces only the line end is sent, which is how PrintListHeader gets its empty line.
void PrintLine(Program& program, const std::vector<std::string>& pieces) {
  RunStep(program, [&] {
    for (const std::string& piece : pieces) program.printer.PrintText(piece);
    program.printer.EndLine();
  });
}

// Leaves printerLine unchanged, so StartNewPrinterPage follows it with PrintListHeader, which
// resets the count.
void PrintNewPage(Program& program) {
  RunStep(program, [&] {
    program.printer.FormFeed();
    program.printer.EndLine();
  });
}

void EndPrintout(Program& program) {
  RunStep(program, [&] { program.printer.EndPrintout(); });
}

}  // namespace korvala
