// The program's entry: the title screen, then the main menu for the rest of the run.
#pragma once

#include <array>
#include <string_view>

namespace korvala {

struct Program;

constexpr int MIN_PLAYERS_FOR_GROUPS = 4;

#ifndef KORVALA_VERSION
#error "KORVALA_VERSION is defined by the build, from project() in CMakeLists.txt"
#endif

// The name and version, boxed on the title screen and answered to --version.
constexpr std::string_view PROGRAM_TITLE = "Korvala " KORVALA_VERSION;

constexpr std::array<std::string_view, 9> MENU_ITEMS = {
    "Input players",      "Delete players",   "Correct ratings",
    "Save file",          "Load file",        "Print sorted file",
    "Select groups by equal players", "Create equal teams", "Exit program"};

// The main menu's choices, numbered as MenuSelect gives them back for MENU_ITEMS.
enum class MenuChoice {
  InputPlayers = 1,
  DeletePlayers,
  CorrectRatings,
  SaveFile,
  LoadFile,
  PrintSortedFile,
  SelectGroupsByEqualPlayers,
  CreateEqualTeams,
  ExitProgram,
};
static_assert(MENU_ITEMS.size() == static_cast<size_t>(MenuChoice::ExitProgram), "one choice for each menu item");

// Shows the title screen, then runs the main menu until the program ends (ProgramEnd is thrown).
[[noreturn]] void MainProgram(Program& program);
// The title screen: "Presenting", the boxed name and version, "by", the credits; waits for the space bar.
void ShowTitleScreen(Program& program);
// One round of the main menu: the menu, the choice, its guards and its handler.
void RunMainMenuOnce(Program& program);

}  // namespace korvala
