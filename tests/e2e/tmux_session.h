// Runs the built program in a real pseudo-terminal under tmux, in a fresh temporary directory.
#pragma once

#include <chrono>
#include <string>

namespace korvala::e2e {

class TmuxSession {
 public:
  // Starts the program (or another command line) in a detached tmux session of the given size.
  explicit TmuxSession(int columns = 80, int rows = 25, const std::string& command = KORVALA_BINARY);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux send-keys notation, each word one key name or literal text: Send({"Down", "Enter"}).
  void SendKeys(const std::string& keys);
  // Literal text, typed as it is.
  void SendText(const std::string& text);
  // The visible screen as plain text, one line per row.
  std::string Capture() const;
  // The visible screen with colour escape sequences.
  std::string CaptureWithColors() const;
  // Waits until the screen contains the text; false when the deadline passes first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // Waits until the program has ended; false when the deadline passes first.
  bool WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
  // The exit status of the program once it has ended (-1 when unknown).
  int ExitStatus() const;
  void Resize(int columns, int rows);
  // The temporary directory the program runs in (its roster files and korvala.prn land here).
  const std::string& Directory() const { return directory_; }
  // Standard error of the program, as far as written.
  std::string Stderr() const;

 private:
  std::string Tmux(const std::string& arguments) const;
  std::string name_;
  std::string directory_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace korvala::e2e
