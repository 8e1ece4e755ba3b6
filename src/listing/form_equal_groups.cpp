// FormEqualGroups: the sorted roster cut into consecutive groups of the chosen size, on screen and on paper.
#include <string>

#include "console/number_format.h"
#include "console/screen_helpers.h"
#include "listing/group_size.h"
#include "listing/listing.h"
#include "listing/printer_pages.h"
#include "listing/sort.h"
#include "program/print_line.h"
#include "program/program.h"

namespace korvala {

namespace {

// One line on the screen and, with a printed copy, the same line on paper.
void ShowAndPrint(Program& program, const std::string& text) {
  program.console.PrintText(text);
  program.console.EndLine();
  if (program.hardCopy) PrintLine(program, {text});
}

void ShowAndPrintPlayer(Program& program, const PlayerRecord& player) {
  ShowPlayerLine(program.console, player);
  if (program.hardCopy) PrintPlayerLine(program, player);
}

void ShowGroup(Program& program) {
  ++program.groupNumber;
  ShowAndPrint(program, "    Group" + FormatNumber(static_cast<float>(program.groupNumber)));
  if (program.hardCopy) ++program.printerLine;
  for (int k = program.groupStart + 1; k <= program.groupStart + program.groupSize; ++k) {
    const PlayerRecord& player = program.roster.PlayerAt(k);
    // A player without a name ends the member list of the group it falls in.
    if (player.name.empty()) break;
    ShowAndPrintPlayer(program, player);
    if (program.hardCopy) ++program.printerLine;
  }
  if (program.hardCopy) {
    PrintLine(program, {""});
    ++program.printerLine;
  }
  program.groupStart += program.groupSize;
  if (program.hardCopy && program.groupSize + program.printerLine > PRINTER_PAGE_LINES) StartNewPrinterPage(program);
}

// The players that fill no whole group; these lines are not counted on the printer page.
void ShowRemainingPlayers(Program& program) {
  const int playerCount = program.roster.playerCount();
  if (program.hardCopy && (playerCount - program.groupStart) + program.printerLine > PRINTER_PAGE_LINES)
    StartNewPrinterPage(program);
  ShowAndPrint(program, "    Remaining players");
  for (int k = program.groupStart + 1; k <= playerCount; ++k) ShowAndPrintPlayer(program, program.roster.PlayerAt(k));
}

}  // namespace

void FormEqualGroups(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Creating Groups of (Nearly) Equal Players");
  AskGroupSize(program);
  SortRosterByRating(program.roster);

  const int playerCount = program.roster.playerCount();
  const int leftOver = playerCount % program.groupSize;
  if (leftOver > 0)
    ShowCentered(console, "There will be" + NumberText(static_cast<float>(leftOver)) + " players left over.");

  program.hardCopy = AskYesNo(console, "Do you want hard copy");
  if (program.hardCopy) {
    WaitForPrinterReady(console, "Prepare print. Press space bar when ready.");
    program.printer.BeginPrintout(console, "Korvala groups");
    PrintListHeader(program);
  }

  console.ClearScreen();
  program.groupNumber = 0;
  program.groupStart = 0;
  do {
    ShowGroup(program);
  } while (program.groupStart + program.groupSize <= playerCount);
  if (program.groupStart < playerCount) ShowRemainingPlayers(program);
  if (program.hardCopy) EndPrintout(program);
  WaitForSpace(console);
}

}  // namespace korvala
