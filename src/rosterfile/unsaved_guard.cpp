// The unsaved-changes guard.
#include "rosterfile/unsaved_guard.h"

#include "console/screen_helpers.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"

namespace korvala {

// Offers a save before the roster is replaced, and returns at once, showing nothing, when
// isModified is false.
void UnsavedGuard(Program& program) {
  if (!program.isModified) return;
  Console& console = program.console;
  console.SetColor(COLOR_BRIGHT_GREEN);
  ShowCentered(console, "The file in memory has been modified since it was last saved.");
  ShowCentered(console, "You are about to erase it.");
  console.Beep();
  // An empty name makes SaveRoster return without writing, and isModified then stays true.
  if (AskYesNo(console, "Do you want to save the data to disk before you proceed")) SaveRoster(program);
}

}  // namespace korvala
