// Delete players: players found by exact or sound-alike name and removed at once, until ENTER alone.
#include <optional>
#include <string>

#include "console/screen_helpers.h"
#include "program/program.h"
#include "roster/choose_player.h"
#include "roster/roster_editing.h"

namespace korvala {

void DeletePlayers(Program& program) {
  Console& console = program.console;
  for (;;) {
    console.ClearScreen();
    ShowBoxedHeading(console, "Deleting players");
    console.EndLine();
    console.SetColor(COLOR_YELLOW);
    ShowCentered(console, "Press ENTER without inputting name to quit.");
    console.EndLine();
    program.entry = AskLine(console, "Name of player to delete? ");
    if (program.entry.empty()) return;

    const std::optional<int> position = ChoosePlayer(console, program.roster, program.entry);
    if (!position) {
      ShowNotFound(console, program.entry);
      continue;
    }
    program.roster.RemovePlayerAt(*position);
    program.isModified = true;
  }
}

}  // namespace korvala
