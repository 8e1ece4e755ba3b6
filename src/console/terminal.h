// The real terminal (ncursesw): paints the screen model and reads keys. Nothing else touches the terminal.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console/key.h"
#include "console/screen.h"

namespace korvala {

// Shown instead of the screen while the terminal has fewer than 80 columns or 25 rows.
constexpr std::string_view SMALL_TERMINAL_NOTICE = "Korvala needs a terminal of at least 80 x 25.";

// The terminal cannot be taken over: standard input or output is no terminal, or its type is unknown or
// cannot show a full screen (no cursor addressing: a dumb or hardcopy terminal).
// The text is the complete message for standard error.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The terminal went away (hung up, end of input) while the program waited for a key.
struct TerminalLost : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class KeyWait { Block, NoWait };

// One terminal per process. While it is open, SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the terminal
// and end the program by that signal; SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore it and take their
// usual course; an exception that nothing catches restores it, is named on standard error, and aborts.
// Ctrl-C and Ctrl-\ are no signals here: they arrive as the ordinary keys 3 and 28, so only Exit program
// (with its unsaved-changes question) ends the program from the keyboard. Ctrl-Z and SIGTSTP suspend the
// program with the terminal restored, and SIGCONT paints the screen again; Ctrl-Z never reaches the program.
class Terminal {
 public:
  // Takes over the terminal on standard input and output; throws TerminalUnavailable when it cannot.
  Terminal();
  // Restores the terminal (same as Close).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Shows the screen model in the top-left corner: code page 437 as Unicode, the 16 colours, the cursor.
  // A terminal smaller than 80 x 25 shows SMALL_TERMINAL_NOTICE instead until it is large enough.
  void Paint(const Screen& screen);
  // The next key. Block waits in the kernel until one comes; NoWait gives nothing at once when none is
  // waiting. A resize repaints the last painted screen; keys typed while the notice shows are dropped.
  // Throws TerminalLost when the terminal has gone, NoWait included.
  std::optional<Key> ReadKey(KeyWait wait);
  // Waits in the kernel, costing no processor time, until the terminal has input, the descriptor (unless
  // it is -1) is ready for the poll events, a resize or suspend is to be handled (by the next ReadKey), or
  // the deadline passes. True when the descriptor is ready. Throws TerminalLost when the terminal has gone.
  bool AwaitInput(std::chrono::steady_clock::time_point deadline, int fd = -1, short events = 0);
  // The terminal bell.
  void Beep();
  // Restores the terminal as it was; safe to call more than once.
  void Close();

 private:
  void Show();
  void DrawScreen();
  void ShowNotice();
  void ShowCursor(bool visible);
  void OnResize();
  // Who stops on a suspend: the process group, as the keyboard's suspend would stop it, or this process
  // alone, as a SIGTSTP sent to it asks.
  enum class StopWhom { ProcessGroup, ThisProcess };
  void Suspend(StopWhom whom);

  Screen lastScreen_;
  bool hasScreen_ = false;
  bool needsErase_ = true;  // the notice or a resize left cells outside the 80 x 25 model
  int cursorShown_ = -1;    // what curs_set last got: -1 nothing yet, 0 hidden, 1 shown
};

// Restores the terminal on every way out; idempotent. Called by Close, atexit and the fatal paths.
void RestoreTerminal();

}  // namespace korvala
