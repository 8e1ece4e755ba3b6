// Exit program: the guard, then white on black, a cleared screen and the end of the run.
#include "app/exit_program.h"

#include "program/program.h"
#include "rosterfile/unsaved_guard.h"

namespace korvala {

void ExitProgram(Program& program) {
  UnsavedGuard(program);
  program.console.SetColor(COLOR_WHITE, COLOR_BLACK);
  program.console.ClearScreen();
  throw ProgramEnd{0, ""};
}

}  // namespace korvala
