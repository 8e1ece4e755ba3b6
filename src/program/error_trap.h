// The error trap: the one place that decides what a failure of the running program leads to.
#pragma once

#include <functional>
#include <string>

#include "console/run_error.h"

namespace korvala {

struct Program;

// Thrown by the trap's not-found branch once "File (or path) not found." is shown: the file could not be
// opened as asked. The load and save dialogues catch it and ask for a file name again.
struct FileOrPathNotFound {};

// Runs one step that can fail (opening a file, writing or reading one line, printing one line, closing)
// so that it can be repeated from its start. On a RunError the trap beeps and decides by its number:
//   retry (24 25 27 57 61 67 70 71 72): the message in bright green; space runs the step again, Esc
//     throws OperationAbandoned;
//   not found (53 75 76): "File (or path) not found.", then FileOrPathNotFound;
//   bad file name (64): a new name is read into program.entry and the step runs again;
//   device unavailable (68) and every other number: the program ends (ProgramEnd).
void RunStep(Program& program, const std::function<void()>& step);

// The message of the retry branch for an error number, without " and press space bar."; empty for
// numbers that have no retry.
std::string RetryMessage(int number);

// The trap's last branch for an error that arose outside RunStep: the beep, "Error # " with the number
// and ". Cannot recover. Program aborted.", then the end of the program (throws ProgramEnd, whose
// message repeats that line and names the error and where it arose).
[[noreturn]] void EndWithError(Program& program, const RunError& error);

}  // namespace korvala
