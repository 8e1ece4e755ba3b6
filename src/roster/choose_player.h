// The player a typed name stands for, as Delete players and Correct ratings look it up.
#pragma once

namespace korvala {

struct Program;

// The player named by program.entry: the exact name first, otherwise the sound-alike questions of
// FindPlayer (with the typed name in capitals, kept in program.upperName). -1 when none was chosen.
int FindPlayerByName(Program& program);
// The typed name followed by " not found." centred in the colour in force, then the space-bar pause.
void ShowNotFound(Program& program);

}  // namespace korvala
