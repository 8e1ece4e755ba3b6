// The printer page rules shared by the sorted listing and the groups, and the player line they both print.
#pragma once

#include <string_view>

namespace korvala {

struct Program;
class Console;
struct PlayerRecord;

// Printer lines counted per page, header included, before a form feed.
constexpr int PRINTER_PAGE_LINES = 60;
// The column at which a rating follows the name, on screen and on paper.
constexpr int RATING_COLUMN = 20;
// The screen list pauses once the cursor has moved below this row.
constexpr int LIST_LAST_ROW = 22;

// "Player", "Rating" at column 20 and an empty line, on the printer; printerLine becomes 2.
void PrintListHeader(Program& program);
// A form feed and its line end (not counted), then PrintListHeader.
void StartNewPrinterPage(Program& program);

// The name, the rating at column 20, and the line end: on the screen, and as one printer line.
void ShowPlayerLine(Console& console, const PlayerRecord& player);
void PrintPlayerLine(Program& program, const PlayerRecord& player);
// Shows the prompt centred and waits for the space bar; every other key is read and thrown away.
void WaitForPrinterReady(Console& console, std::string_view prompt);
// Ends the printout on the printer (for the spooler, sends it), inside one step.
void EndPrintout(Program& program);
// One printer line of plain text.
void PrintTextLine(Program& program, std::string_view text);

}  // namespace korvala
