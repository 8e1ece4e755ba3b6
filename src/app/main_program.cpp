// The main program and its menu loop.
#include "app/main_program.h"

#include "app/exit_program.h"
#include "app/menu_select.h"
#include "console/screen_helpers.h"
#include "listing/listing.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "roster/roster_editing.h"
#include "rosterfile/roster_files.h"
#include "teams/teams.h"

namespace korvala {

namespace {

bool NeedsPlayers(int choice) {
  return choice == 2 || choice == 3 || choice == 4 || choice == 6 || choice == 7 || choice == 8;
}

// The menu's refusals pause before the menu comes again.
void Refuse(Console& console, std::string_view message) {
  ShowRefusal(console, message);
  WaitForSpace(console);
}

void RunChoice(Program& program) {
  switch (program.choice) {
    case 1: InputPlayers(program); break;
    case 2: DeletePlayers(program); break;
    case 3: CorrectRatings(program); break;
    case 4: SaveRoster(program); break;
    case 5: LoadRoster(program); break;
    case 6: ListSortedRoster(program); break;
    case 7: FormEqualGroups(program); break;
    case 8: CreateEqualTeams(program); break;
    default: ExitProgram(program);
  }
}

}  // namespace

void RunMainMenuOnce(Program& program) {
  Console& console = program.console;
  console.SetColor(console.Foreground(), COLOR_BLACK);
  console.ClearScreen();
  ShowBoxedHeading(console, "Main Menu");
  int left = 0;
  int top = 0;
  program.choice = MenuSelect(console, MENU_ITEMS, left, top);

  const int playerCount = program.roster.playerCount();
  if (playerCount == 0 && NeedsPlayers(program.choice)) return Refuse(console, "There is no data in memory.");
  if ((program.choice == 7 || program.choice == 8) && playerCount < MIN_PLAYERS_FOR_GROUPS)
    return Refuse(console, "Insufficient number of players to form groups.");

  try {
    RunChoice(program);
  } catch (const OperationAbandoned&) {
    // The user gave up a failed operation at a retry message: back to the menu, nothing changed.
  } catch (const ContinueAtLoadPrompt&) {
    // A not-found failure outside a file dialogue has no prompt to go back to: back to the menu.
  } catch (const RunError& error) {
    EndWithError(program, error);
  }
}

void MainProgram(Program& program) {
  ShowTitleScreen(program);
  for (;;) RunMainMenuOnce(program);
}

}  // namespace korvala
