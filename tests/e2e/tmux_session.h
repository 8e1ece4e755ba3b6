// Runs the built program in a real pseudo-terminal under tmux, in a fresh temporary directory.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_directory.h"

namespace korvala::e2e {

// One cell of the pane as tmux reports it. Colours are text colour numbers (0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 white, 8 to 15 their bright forms); -1 is the terminal's default colour or a
// cell tmux did not report (blanks at the end of a row are left out).
struct PaneCell {
  std::string character = " ";  // UTF-8
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

// The pane's cells: rows[row - 1][column - 1], every row as wide as the pane.
using PaneCells = std::vector<std::vector<PaneCell>>;

// How the pane runs its command line.
enum class PaneCommand {
  Recorded,  // under sh, with the exit status and standard error kept for ExitStatus and Stderr
  AsGiven,   // the command line is the pane's process itself (an interactive shell with job control)
};

class TmuxSession {
 public:
  // Starts the program (or another command line) in a detached tmux session of the given size, in the
  // session's temporary directory.
  explicit TmuxSession(int columns = 80, int rows = 25, const std::string& command = KORVALA_BINARY,
                       PaneCommand how = PaneCommand::Recorded);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux send-keys notation, each word one key name or literal text: Send({"Down", "Enter"}).
  void SendKeys(const std::string& keys);
  // Literal text, typed as it is.
  void SendText(const std::string& text);
  // Literal text followed by Enter: one answer at a prompt.
  void TypeLine(const std::string& text);
  // Waits for the title screen, presses the space bar and waits for the main menu; false on a deadline.
  bool PassTitle();
  // From the main menu: Exit program, N to the unsaved-changes question, and the program's end;
  // false on a deadline.
  bool ExitWithoutSaving();
  // From the main menu with an empty roster: Input players, each name and rating typed at its prompt,
  // Enter alone at the next name, and back at the main menu; false on a deadline.
  bool TypeRoster(const std::vector<std::pair<std::string, std::string>>& players);
  // From now on, everything the program sends to the terminal is kept, bytes as they are (RecordedOutput).
  void RecordOutput();
  std::string RecordedOutput() const;
  // The visible screen as plain text, one line per row.
  std::string Capture() const;
  // The visible screen with colour escape sequences.
  std::string CaptureWithColors() const;
  // Waits until the screen contains the text; false when the deadline passes first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // Waits until the program has ended; false when the deadline passes first.
  bool WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // The pane's cells with their colours, read from CaptureWithColors.
  PaneCells CaptureCells() const;
  // Waits until the condition holds; false when the deadline passes first.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // A tmux format evaluated for the pane, e.g. "#{cursor_flag}" (1 when the cursor is shown).
  std::string Format(const std::string& format) const;
  // The process id of the running program (a child of the pane's shell named korvala); -1 when none comes
  // before the deadline.
  int ProgramPid(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // The exit status of the program once it has ended (-1 when unknown).
  int ExitStatus() const;
  void Resize(int columns, int rows);
  // Closes the pane and its terminal, as when the user closes the window: the program gets SIGHUP and its
  // terminal goes away.
  void HangUp();
  // The temporary directory the program runs in (its roster files and korvala.prn land here).
  const std::string& Directory() const { return directory_.Path(); }
  // Standard error of the program, as far as written.
  std::string Stderr() const;

 private:
  std::string Tmux(const std::string& arguments) const;
  std::string name_;
  testing::TempDirectory directory_{testing::WorkingDirectory::Unchanged};
  int columns_;
  int rows_;
};

// The cells of one captured screen with colour escape sequences (capture-pane -p -e), as wide and high as given.
PaneCells ParseCapture(const std::string& capture, int columns, int rows);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace korvala::e2e
