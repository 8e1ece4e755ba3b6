// The unsaved-changes guard: before the roster in memory is given up, an offer to save it.
#pragma once

namespace korvala {

struct Program;

// When the roster has unsaved changes: the warning in bright green, the beep, and the question whether to
// save first; Y runs the save dialogue. The caller goes on whatever the answer.
void UnsavedGuard(Program& program);

}  // namespace korvala
