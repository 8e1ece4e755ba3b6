// Correct ratings: players found by exact or sound-alike name get a new rating, until ENTER alone.
#include <string>

#include "console/line_entry.h"
#include "console/screen_helpers.h"
#include "program/program.h"
#include "roster/choose_player.h"
#include "roster/roster_editing.h"

namespace korvala {

void CorrectRatings(Program& program) {
  Console& console = program.console;
  for (;;) {
    console.ClearScreen();
    ShowBoxedHeading(console, "Correcting Ratings");
    console.EndLine();
    console.SetColor(COLOR_YELLOW);
    ShowCentered(console, "Press ENTER without inputting name to quit.");
    console.SetColor(COLOR_BRIGHT_CYAN);
    console.EndLine();
    console.EndLine();
    console.PrintText("Name of player to correct rating for? ");
    console.SetColor(COLOR_BRIGHT_WHITE);
    program.entry = ReadLine(console);
    if (program.entry.empty()) return;

    const int position = FindPlayerByName(program);
    if (position == -1) {
      ShowNotFound(program);
      continue;
    }
    // The prompt shows the name as typed, not as stored.
    console.SetColor(COLOR_BRIGHT_CYAN);
    console.PrintText("New rating for " + program.entry + "? ");
    console.SetColor(COLOR_BRIGHT_WHITE);
    program.roster.SetRating(position, ReadNumber(console));
    program.isModified = true;
  }
}

}  // namespace korvala
