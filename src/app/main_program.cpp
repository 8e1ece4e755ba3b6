// The main program and its menu loop.
#include "app/main_program.h"

#include "app/exit_program.h"
#include "app/menu_select.h"
#include "console/screen_helpers.h"
#include "listing/listing.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "roster/roster_editing.h"
#include "rosterfile/file_dialogues.h"
#include "teams/teams.h"

namespace korvala {

namespace {

// The choices that have nothing to work on with an empty roster.
bool NeedsPlayers(MenuChoice choice) {
  return choice != MenuChoice::InputPlayers && choice != MenuChoice::LoadFile && choice != MenuChoice::ExitProgram;
}

// The choices that divide the roster and need MIN_PLAYERS_FOR_GROUPS for it.
bool FormsGroups(MenuChoice choice) {
  return choice == MenuChoice::SelectGroupsByEqualPlayers || choice == MenuChoice::CreateEqualTeams;
}

// The menu's refusals pause before the menu comes again.
void Refuse(Console& console, std::string_view message) {
  ShowRefusal(console, message);
  WaitForSpace(console);
}

// Every choice is named here and none is left to a default, so that the compiler warns of a menu
// item without a handler.
void RunChoice(Program& program, MenuChoice choice) {
  switch (choice) {
    case MenuChoice::InputPlayers: InputPlayers(program); return;
    case MenuChoice::DeletePlayers: DeletePlayers(program); return;
    case MenuChoice::CorrectRatings: CorrectRatings(program); return;
    case MenuChoice::SaveFile: SaveRoster(program); return;
    case MenuChoice::LoadFile: LoadRoster(program); return;
    case MenuChoice::PrintSortedFile: ListSortedRoster(program); return;
    case MenuChoice::SelectGroupsByEqualPlayers: FormEqualGroups(program); return;
    case MenuChoice::CreateEqualTeams: CreateEqualTeams(program); return;
    case MenuChoice::ExitProgram: ExitProgram(program);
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
  const auto choice = static_cast<MenuChoice>(program.choice);

  const int playerCount = program.roster.playerCount();
  if (playerCount == 0 && NeedsPlayers(choice)) return Refuse(console, "There is no data in memory.");
  if (FormsGroups(choice) && playerCount < MIN_PLAYERS_FOR_GROUPS)
    return Refuse(console, "Insufficient number of players to form groups.");

  try {
    RunChoice(program, choice);
  } catch (const OperationAbandoned&) {
    // The user gave up a failed operation at a retry message: back to the menu, nothing changed.
  } catch (const FileOrPathNotFound&) {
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
