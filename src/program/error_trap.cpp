// The error trap: retry, a new file name, back to the load prompt, or the end of the program.
#include "program/error_trap.h"

#include <string>

#include "console/error_numbers.h"
#include "console/line_entry.h"
#include "console/number_format.h"
#include "console/screen_helpers.h"
#include "program/program.h"

namespace korvala {

namespace {

constexpr std::string_view NOT_FOUND_TEXT = "File (or path) not found.";
constexpr std::string_view NO_DEVICE_TEXT =
    "You are trying to use a device that you do not have. Program terminating.";

bool IsNotFound(int number) {
  return number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_FILE_ACCESS || number == ERROR_PATH_NOT_FOUND;
}

// The line for stderr under the screen's last line: the number, its name and where it arose.
std::string ErrorDetail(const RunError& error) {
  return "Error " + std::to_string(error.number) + " (" + std::string(ErrorName(error.number)) + ") arose in " +
         error.where + ".";
}

// The last branch after the beep: the line at the cursor, then the end with both lines for stderr
// (the terminal is restored before they are written there).
[[noreturn]] void EndProgram(Program& program, const RunError& error) {
  const std::string line = "Error # " + FormatNumber(static_cast<float>(error.number)) +
                           ". Cannot recover. Program aborted.";
  program.console.PrintText(line);
  program.console.EndLine();
  throw ProgramEnd{1, line + "\n" + ErrorDetail(error)};
}

// Waits for the space bar (retry) or Esc (abandon); other keys are read and thrown away.
void WaitForRetryOrEsc(Console& console) {
  for (;;) {
    const Key key = console.WaitKey();
    if (key.Is(CHAR_SPACE)) return;
    if (key.Is(CHAR_ESC)) throw OperationAbandoned{};
  }
}

// Handles one error of a step; returns when the step is to run again.
void Trap(Program& program, const RunError& error) {
  Console& console = program.console;
  const std::string retry = RetryMessage(error.number);
  if (!retry.empty()) {
    ShowRefusal(console, retry + " and press space bar.");
    console.SetColor(COLOR_BRIGHT_WHITE);
    WaitForRetryOrEsc(console);
    return;
  }
  console.Beep();
  if (IsNotFound(error.number)) {
    ShowCentered(console, NOT_FOUND_TEXT);
    throw FileOrPathNotFound{};
  }
  if (error.number == ERROR_DEVICE_UNAVAILABLE) {
    console.PrintText(NO_DEVICE_TEXT);
    console.EndLine();
    throw ProgramEnd{1, std::string(NO_DEVICE_TEXT) + "\n" + ErrorDetail(error)};
  }
  if (error.number == ERROR_BAD_FILE_NAME) {
    program.entry = ReadField(console, "Bad file name. New file name");
    return;
  }
  EndProgram(program, error);
}

}  // namespace

std::string RetryMessage(int number) {
  switch (number) {
    case ERROR_DEVICE_TIMEOUT:
    case ERROR_DEVICE_FAULT:
    case ERROR_OUT_OF_PAPER:
    case ERROR_DEVICE_IO: return "Device not ready. Fix";
    case ERROR_DISK_MEDIA: return "Bad disk. Replace";
    case ERROR_DISK_FULL:
    case ERROR_TOO_MANY_FILES: return "Disk full. Replace";
    case ERROR_PERMISSION_DENIED: return "Disk write protected. Change disk";
    case ERROR_DISK_NOT_READY: return "Disk not ready. Fix";
    default: return "";
  }
}

void RunStep(Program& program, const std::function<void()>& step) {
  for (;;) {
    try {
      step();
      return;
    } catch (const RunError& error) {
      // An error raised while the trap itself is active is not trapped again: the program ends.
      try {
        Trap(program, error);
      } catch (const RunError& inner) {
        EndProgram(program, inner);
      }
    }
  }
}

void EndWithError(Program& program, const RunError& error) {
  program.console.Beep();
  EndProgram(program, error);
}

}  // namespace korvala
