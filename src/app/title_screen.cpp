// The title screen.
#include "app/main_program.h"
#include "console/screen_helpers.h"
#include "program/program.h"

namespace korvala {

void ShowTitleScreen(Program& program) {
  Console& console = program.console;
  // Set before the clearing, which fills the cells with the current colours; the background stays
  // as it was.
  console.SetColor(COLOR_BRIGHT_WHITE);
  console.ClearScreen();
  console.EndLine();
  ShowCentered(console, "Presenting");
  console.EndLine();
  ShowBoxedHeading(console, PROGRAM_TITLE);
  ShowCentered(console, "by");
  console.EndLine();
  ShowCentered(console, "The Korvala team");
  console.EndLine();
  ShowCentered(console, "Fair groups and balanced teams from a roster of ratings");
  // Holds the screen until the space bar, because the main menu clears it as soon as this returns.
  WaitForSpace(console);
}

}  // namespace korvala
