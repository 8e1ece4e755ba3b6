// ListSortedRoster: the roster in rating order, a screen page at a time or scrolling beside a printed copy.
#include "console/screen_helpers.h"
#include "listing/listing.h"
#include "listing/printer_pages.h"
#include "listing/sort.h"
#include "program/print_line.h"
#include "program/program.h"

namespace korvala {

namespace {

void ShowListHeader(Console& console) {
  console.PrintText("Player");
  console.TabTo(RATING_COLUMN);
  console.PrintText("Rating");
  console.EndLine();
  console.EndLine();
}

}  // namespace

void ListSortedRoster(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Printing Sorted List");
  console.EndLine();
  program.hardCopy = AskYesNo(console, "Do you want hard copy");
  if (program.hardCopy) WaitForPrinterReady(console, "Prepare printer. Press space bar when ready.");

  ShowCentered(console, "Sorting. Please wait.");
  console.Refresh();
  SortRosterByRating(program.roster);

  console.ClearScreen();
  ShowListHeader(console);
  if (program.hardCopy) program.printer.BeginPrintout(console, "Korvala sorted list");
  if (program.hardCopy) PrintListHeader(program);

  for (const PlayerRecord& player : program.roster.Players()) {
    ShowPlayerLine(console, player);
    if (program.hardCopy) {
      // With a printed copy the screen is not paged: it simply scrolls.
      PrintPlayerLine(program, player);
      ++program.printerLine;
      if (program.printerLine % PRINTER_PAGE_LINES == 0) StartNewPrinterPage(program);
    } else if (console.CursorRow() > LIST_LAST_ROW) {
      WaitForSpace(console);
      console.ClearScreen();
      ShowListHeader(console);
    }
  }
  if (program.hardCopy) EndPrintout(program);
  WaitForSpace(console);
}

}  // namespace korvala
