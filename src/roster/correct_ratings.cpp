// Correct ratings: players found by exact or sound-alike name get a new rating, until ENTER alone.
#include <optional>
#include <string>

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
    console.EndLine();
    console.EndLine();
    program.entry = AskLine(console, "Name of player to correct rating for? ");
    if (program.entry.empty()) return;

    const std::optional<int> position = ChoosePlayer(console, program.roster, program.entry);
    if (!position) {
      ShowNotFound(console, program.entry);
      continue;
    }
    // The prompt shows the name as typed, not as stored.
    program.roster.SetRating(*position, AskNumber(console, "New rating for " + program.entry + "? "));
    program.isModified = true;
  }
}

}  // namespace korvala
