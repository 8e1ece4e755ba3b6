// The printer page header and page break, and the name-and-rating line of the lists.
#include "listing/printer_pages.h"

#include <string>

#include "app/error_trap.h"
#include "app/program.h"
#include "console/number_format.h"
#include "console/screen_helpers.h"

namespace korvala {

// Every printer line is printed whole inside one step, so that a failed line is printed again from its start.
void PrintTextLine(Program& program, std::string_view text) {
  RunStep(program, [&] {
    program.printer.PrintText(text);
    program.printer.EndLine();
  });
}

void EndPrintout(Program& program) {
  RunStep(program, [&] { program.printer.EndPrintout(); });
}

void PrintListHeader(Program& program) {
  RunStep(program, [&] {
    program.printer.PrintText("Player");
    program.printer.TabTo(RATING_COLUMN);
    program.printer.PrintText("Rating");
    program.printer.EndLine();
  });
  RunStep(program, [&] { program.printer.EndLine(); });
  program.printerLine = 2;
}

void StartNewPrinterPage(Program& program) {
  PrintTextLine(program, std::string(1, FORM_FEED));
  PrintListHeader(program);
}

void WaitForPrinterReady(Console& console, std::string_view prompt) {
  ShowCentered(console, prompt);
  while (!console.WaitKey().Is(CHAR_SPACE)) {
  }
}

void ShowPlayerLine(Console& console, const PlayerRecord& player) {
  console.PrintText(player.name);
  console.TabTo(RATING_COLUMN);
  PrintNumber(console, player.rating);
  console.EndLine();
}

void PrintPlayerLine(Program& program, const PlayerRecord& player) {
  RunStep(program, [&] {
    program.printer.PrintText(player.name);
    program.printer.TabTo(RATING_COLUMN);
    PrintNumber(program.printer, player.rating);
    program.printer.EndLine();
  });
}

}  // namespace korvala
