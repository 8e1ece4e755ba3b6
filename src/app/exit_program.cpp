// Exit program.
#include "app/exit_program.h"

#include "app/program.h"

namespace korvala {

void ExitProgram(Program& program) {
  program.console.SetColor(COLOR_WHITE, COLOR_BLACK);
  program.console.ClearScreen();
  throw ProgramEnd{0, ""};
}

}  // namespace korvala
