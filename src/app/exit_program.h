// Exit program: the end of the run from the main menu.
#pragma once

namespace korvala {

struct Program;

// Main-menu choice 9: the unsaved-changes guard, then white on black, a cleared screen, and the end of
// the program (throws ProgramEnd).
[[noreturn]] void ExitProgram(Program& program);

}  // namespace korvala
