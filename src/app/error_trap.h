// The error trap: the one place that decides what a failure of the running program leads to.
#pragma once

#include <functional>

#include "console/run_error.h"

namespace korvala {

struct Program;

// Thrown by the trap's not-found branch; the load prompt catches it and asks for a file name again.
struct ContinueAtLoadPrompt {};
// Thrown when the user abandons a failed operation at a retry message; the main menu catches it.
struct OperationAbandoned {};

// Runs one step that can fail (opening a file, writing or reading one line, printing one line, closing)
// so that it can be repeated from its start. On a RunError the trap decides: the step runs again, or
// ContinueAtLoadPrompt or OperationAbandoned is thrown, or the program ends (ProgramEnd).
void RunStep(Program& program, const std::function<void()>& step);

// The trap's last branch: "Error # " with the number, then the end of the program (throws ProgramEnd).
[[noreturn]] void EndWithError(Program& program, const RunError& error);

}  // namespace korvala
