// SaveRoster: the "Saving File" dialogue and the writing of the roster file.
#include <pthread.h>
#include <signal.h>

#include "console/screen_helpers.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"
#include "rosterfile/file_layer.h"
#include "rosterfile/roster_file_format.h"

namespace korvala {

namespace {

// Holds back the signals that end the program (a closed terminal's SIGHUP, SIGTERM, SIGINT, SIGQUIT)
// while it lives: a save takes milliseconds and is let finish, and the program then ends by the signal as
// it would have. A wait for a key at an error message lets them through, so that one can still end it.
class EndingSignalsHeldBack {
 public:
  EndingSignalsHeldBack() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeldBack(const EndingSignalsHeldBack&) = delete;
  EndingSignalsHeldBack& operator=(const EndingSignalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

// Writes the roster to the file named by entry (in the system's UTF-8), one step at a time. The opening
// reads entry each time it runs, so a new name from the error trap is used. Leaving early (Esc at a retry
// message, or the not-found branch) leaves the previous file as it was and no temporary file behind.
void WriteRosterFile(Program& program) {
  const EndingSignalsHeldBack heldBack;  // let go only after the writer has closed everything
  RosterFileWriter writer;
  RunStep(program, [&] { writer.Open(SystemFileName(program.entry)); });
  for (const std::string& line : EncodeRosterLines(program.roster.Players()))
    RunStep(program, [&] { writer.WriteLine(line); });
  RunStep(program, [&] { writer.Finish(); });
}

}  // namespace

bool IsValidFileName(std::string_view name) { return name.find_first_of(" *?") == std::string_view::npos; }

void SaveRoster(Program& program) {
  Console& console = program.console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Saving File");
  for (;;) {
    console.EndLine();
    program.entry = AskField(console, "Name to save file under (ENTER alone aborts)? ");
    if (program.entry.empty()) return;
    if (!IsValidFileName(program.entry)) {
      ShowRefusal(console, "Invalid file name.");
      continue;
    }
    try {
      WriteRosterFile(program);
    } catch (const FileOrPathNotFound&) {
      // A missing directory, a directory name or a file that may not be written: the message is
      // shown; ask for the name again.
      continue;
    }
    program.isModified = false;
    return;
  }
}

}  // namespace korvala
