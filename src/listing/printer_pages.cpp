// The printer page header and page break, and the name-and-rating line of the lists.
#include "listing/printer_pages.h"

#include "console/number_format.h"
#include "program/error_trap.h"
#include "program/print_line.h"
#include "program/program.h"

namespace korvala {

// The title line and the empty line are separate steps, so an error on the empty line does not
// print the titles twice.
void PrintListHeader(Program& program) {
  RunStep(program, [&] {
    program.printer.PrintText("Player");
    program.printer.TabTo(RATING_COLUMN);
    program.printer.PrintText("Rating");
    program.printer.EndLine();
  });
  PrintLine(program, {});
  // Set rather than added to, which restarts the count on each page: 2 header lines and 58 players
  // make the 60 at which ListSortedRoster breaks the page.
  program.printerLine = 2;
}

void StartNewPrinterPage(Program& program) {
  PrintNewPage(program);
  PrintListHeader(program);
}

void ShowPlayerLine(Console& console, const PlayerRecord& player) {
  console.PrintText(player.name);
  console.TabTo(RATING_COLUMN);
  PrintNumber(console, player.rating);
  console.EndLine();
}

// Leaves printerLine alone; the caller counts the line.
void PrintPlayerLine(Program& program, const PlayerRecord& player) {
  RunStep(program, [&] {
    program.printer.PrintText(player.name);
    program.printer.TabTo(RATING_COLUMN);
    PrintNumber(program.printer, player.rating);
    program.printer.EndLine();
  });
}

}  // namespace korvala
