// Input players: names and ratings typed in one player at a time, until ENTER alone.
#include <string>

#include "console/screen_helpers.h"
#include "program/program.h"
#include "roster/find_exact_name.h"
#include "roster/roster_editing.h"

namespace korvala {

namespace {

void ShowInputScreen(Console& console) {
  console.ClearScreen();
  ShowBoxedHeading(console, "Inputting Player Data");
  console.EndLine();
  console.SetColor(COLOR_YELLOW);
  ShowCentered(console, "Press ENTER without inputting name to quit.");
}

// A roster of MAX_PLAYERS has no position for another player: refused before a name is asked for.
void RefuseFullRoster(Console& console) {
  console.EndLine();
  ShowRefusal(console, "The roster is full (" + std::to_string(MAX_PLAYERS) + " players).");
  WaitForSpace(console);
}

// Asks for names until one is typed that no player has yet; empty when the user typed ENTER alone.
std::string ReadNewName(Program& program) {
  Console& console = program.console;
  for (;;) {
    console.EndLine();
    program.entry = AskLine(console, "Name of player #" + std::to_string(program.roster.playerCount() + 1) + "? ");
    if (program.entry.empty()) return program.entry;
    if (!FindExactName(program.roster, program.entry)) return program.entry;
    ShowRefusal(console, program.entry + " is already in data file.");
  }
}

}  // namespace

void InputPlayers(Program& program) {
  Console& console = program.console;
  for (;;) {
    ShowInputScreen(console);
    if (program.roster.IsFull()) return RefuseFullRoster(console);
    const std::string name = ReadNewName(program);
    if (name.empty()) return;

    // The player belongs to the roster from here on, before the rating is typed.
    const int position = program.roster.AppendPlayer(name);
    program.isModified = true;
    program.roster.SetRating(position, AskNumber(console, "Rating (handicap, etc.) for " + name + "? "));
  }
}

}  // namespace korvala
