// The roster file dialogues: Save file and Load file.
#pragma once

#include <string_view>

namespace korvala {

struct Program;

// Main-menu choice 4 (and the unsaved-changes guard): asks a file name and writes the roster to it.
void SaveRoster(Program& program);
// Main-menu choice 5: after the unsaved-changes guard, asks a file name and replaces the roster with it.
void LoadRoster(Program& program);

// A file name to save under must hold no blank, "*" or "?".
bool IsValidFileName(std::string_view name);

}  // namespace korvala
