// The error trap: for now every failure ends the program with its error number.
#include "app/error_trap.h"

#include <string>

#include "app/program.h"

namespace korvala {

void RunStep(Program& program, const std::function<void()>& step) {
  try {
    step();
  } catch (const RunError& error) {
    EndWithError(program, error);
  }
}

void EndWithError(Program& program, const RunError& error) {
  program.console.Beep();
  throw ProgramEnd{1, "Error #" + std::to_string(error.number) + " in " + error.where};
}

}  // namespace korvala
