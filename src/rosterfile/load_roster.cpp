// LoadRoster: the "Loading File" dialogue; the roster is replaced only by a whole, sound file.
#include "console/screen_helpers.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"
#include "rosterfile/file_layer.h"
#include "rosterfile/roster_file_format.h"
#include "rosterfile/unsaved_guard.h"

namespace korvala {

namespace {

// Reads the file named by entry (in the system's UTF-8, or as earlier versions saved it) whole, one step
// at a time (the opening reads entry each time it runs).
DecodedRoster ReadRosterFile(Program& program) {
  RosterFileReader reader;
  RunStep(program, [&] { reader.Open(SystemFileName(program.entry), program.entry); });
  std::string bytes;
  RunStep(program, [&] { bytes = reader.ReadAll(); });
  RunStep(program, [&] { reader.Close(); });
  return DecodeRosterFile(bytes);
}

}  // namespace

void LoadRoster(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Loading File");
  console.EndLine();
  UnsavedGuard(program);
  // The load prompt: the error trap's not-found branch continues here too.
  for (;;) {
    program.entry = AskField(console, "Name of file to load (ENTER alone aborts)? ");
    if (program.entry.empty()) return;
    DecodedRoster decoded;
    try {
      decoded = ReadRosterFile(program);
    } catch (const FileOrPathNotFound&) {
      continue;
    }
    if (decoded.refusal) {
      ShowRefusal(console, decoded.refusal->message);
      continue;
    }
    program.roster.ReplaceRoster(std::move(decoded.players));
    program.isModified = false;
    return;
  }
}

}  // namespace korvala
