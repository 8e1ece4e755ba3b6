// Runs the built program under tmux.
#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvala::e2e {

namespace {

// Makes one shell word of any text: inside single quotes sh leaves everything but the quote itself
// alone, so each ' closes the quoting, adds an escaped quote and opens it again. it's becomes
// 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Blocks until the command closes its standard output, then returns all of it. The exit status
// from pclose is dropped, so a command that fails shows only in what it printed; the exception
// covers a pipe that could not be opened.
std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  pclose(pipe);
  return output;
}

// Together with the process id this keeps session names distinct, both within one test process and
// between processes sharing the tmux server.
std::atomic<int> sessionNumber{0};

// ANSI colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white) as text
// colour numbers.
int TextColorOfAnsi(int ansi) {
  // The two numberings swap the bits for red and blue: ANSI 1 (red) is text colour 4, ANSI 3
  // (yellow) is 6, and 0, 2, 5 and 7 stay put.
  static constexpr int TEXT_COLORS[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi >= 0 && ansi < 8) return TEXT_COLORS[ansi];
  if (ansi >= 8 && ansi < 16) return TEXT_COLORS[ansi - 8] + 8;
  return 100 + ansi;  // a colour outside the 16
}

// The added semicolon flushes the last number. An empty parameter counts as 0, so an empty text
// gives {0}, a reset, and "1;31" gives {1, 31}.
std::vector<int> SgrParameters(const std::string& text) {
  std::vector<int> parameters;
  std::string number;
  for (char c : text + ";") {
    if (c == ';' || c == ':') {
      parameters.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += c;
    }
  }
  return parameters;
}

// Applies the codes left to right on top of the look so far, so attributes a sequence does not
// mention carry on. Codes without a branch here are ignored.
void ApplySgr(const std::vector<int>& parameters, PaneCell& look) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int code = parameters[i];
    if (code == 0) {
      look = PaneCell{};
    } else if (code == 1) {
      look.bold = true;
    } else if (code == 22) {
      look.bold = false;
    } else if (code == 7) {
      look.reverse = true;
    } else if (code == 27) {
      look.reverse = false;
    } else if (code >= 30 && code <= 37) {
      look.foreground = TextColorOfAnsi(code - 30);
    } else if (code >= 90 && code <= 97) {
      look.foreground = TextColorOfAnsi(code - 90 + 8);
    } else if (code == 39) {
      look.foreground = -1;
    } else if (code >= 40 && code <= 47) {
      look.background = TextColorOfAnsi(code - 40);
    } else if (code >= 100 && code <= 107) {
      look.background = TextColorOfAnsi(code - 100 + 8);
    } else if (code == 49) {
      look.background = -1;
    } else if ((code == 38 || code == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
      (code == 38 ? look.foreground : look.background) = TextColorOfAnsi(parameters[i + 2]);
      // Steps over the 5 and the colour index, which would otherwise be read as codes of their
      // own: in 38;5;1 the 1 would turn on bold.
      i += 2;
    } else if ((code == 38 || code == 48) && i + 4 < parameters.size() && parameters[i + 1] == 2) {
      (code == 38 ? look.foreground : look.background) = 1000;
      // Skips the 2 and the three colour components. Every 24-bit colour is recorded as the same
      // 1000, which no palette index up to 255 can reach (at most 355).
      i += 4;
    }
  }
}

}  // namespace

// Cells the capture does not reach keep their defaults, and text beyond the given columns or rows
// is dropped. Each UTF-8 character advances one column.
PaneCells ParseCapture(const std::string& capture, int columns, int rows) {
  PaneCells cells(static_cast<size_t>(rows), std::vector<PaneCell>(static_cast<size_t>(columns)));
  PaneCell look;  // tmux carries the colours from one row to the next
  size_t row = 0;
  size_t column = 0;
  for (size_t i = 0; i < capture.size() && row < cells.size();) {
    const auto byte = static_cast<unsigned char>(capture[i]);
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (byte == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      // An escape sequence runs to its final byte, between @ and ~. Only those ending in m change
      // the look; others are skipped without taking a column. An unfinished one leaves end at the
      // capture's size, which ends the loop.
      size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      if (end < capture.size() && capture[end] == 'm')
        ApplySgr(SgrParameters(capture.substr(i + 2, end - i - 2)), look);
      i = end + 1;
    } else {
      // The lead byte tells how many bytes the character has, so that one cell gets the whole of
      // it.
      size_t length = 1;
      if (byte >= 0xf0) length = 4;
      else if (byte >= 0xe0) length = 3;
      else if (byte >= 0xc0) length = 2;
      if (column < cells[row].size()) {
        PaneCell cell = look;
        cell.character = capture.substr(i, length);
        cells[row][column] = cell;
      }
      ++column;
      i += length;
    }
  }
  return cells;
}

// Binary mode keeps \r\n and control bytes as written, which the tests compare exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

TmuxSession::TmuxSession(int columns, int rows, const std::string& command, PaneCommand how)
    : columns_(columns), rows_(rows) {
  name_ = "korvala-e2e-" + std::to_string(getpid()) + "-" + std::to_string(sessionNumber++);
  // The program's exit status and standard error are kept in the directory for the tests to read.
  const std::string recorded = command + " 2>" + Quote(Directory() + "/stderr.txt") + "; echo $? > " +
                               Quote(Directory() + "/status.txt") + "; sleep 600";
  // Printouts go to korvala.prn, never to a print queue of the machine: no scheduler answers on port 1.
  const std::string shell = "unset LPDEST PRINTER; export CUPS_SERVER=127.0.0.1:1; cd " + Quote(Directory()) +
                            " && " + (how == PaneCommand::AsGiven ? "exec " + command : recorded);
  // The pane runs /bin/sh itself, given as a program with its arguments: a single command line would go
  // to tmux's default shell ($SHELL or the login shell), which for a build user like nobody is no shell.
  // Tests run side by side share one tmux server, which exits when its last session ends: a session
  // started just then meets a server on its way out, and is started again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    Tmux("-f /dev/null new-session -d -s " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -e TERM=xterm-256color /bin/sh -c " + Quote(shell));
    // Run gives no exit status, so the echoed yes stands for success.
    if (Run("tmux -L korvala-e2e has-session -t " + name_ + " 2>/dev/null && echo yes") == "yes\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The status line would take a row from the program's screen.
  Tmux("set-option -t " + name_ + " status off");
}

// The body runs before the members are destroyed, so the session is killed while its directory
// still exists.
TmuxSession::~TmuxSession() {
  Tmux("kill-session -t " + name_);
}

// The -L name gives the tests a server of their own, apart from the user's. Arguments pass through
// a shell, so callers quote free text; errors are discarded.
std::string TmuxSession::Tmux(const std::string& arguments) const {
  return Run("tmux -L korvala-e2e " + arguments + " 2>/dev/null");
}

// The keys go unquoted so that the shell splits them: "Down Enter" is two keys.
void TmuxSession::SendKeys(const std::string& keys) { Tmux("send-keys -t " + name_ + " " + keys); }

// With -l a text such as Enter is typed as letters, and -- lets it begin with a dash.
void TmuxSession::SendText(const std::string& text) { Tmux("send-keys -t " + name_ + " -l -- " + Quote(text)); }

void TmuxSession::TypeLine(const std::string& text) {
  SendText(text);
  SendKeys("Enter");
}

bool TmuxSession::PassTitle() {
  if (!WaitFor("Press space bar to continue.")) return false;
  SendKeys("Space");
  return WaitFor("Main Menu");
}

// Needs unsaved changes: if the program leaves without asking, the wait for the question runs out
// and the result is false.
bool TmuxSession::ExitWithoutSaving() {
  SendKeys("E Enter");
  if (!WaitFor("(Y/N)?")) return false;
  SendKeys("n");
  return WaitForExit();
}

bool TmuxSession::TypeRoster(const std::vector<std::pair<std::string, std::string>>& players) {
  if (!WaitFor("Main Menu")) return false;
  SendKeys("I Enter");
  for (size_t k = 0; k < players.size(); ++k) {
    if (!WaitFor("Name of player #" + std::to_string(k + 1) + "?")) return false;
    TypeLine(players[k].first);
    // The prompt repeats the name, so a name the program alters on input would fail here.
    if (!WaitFor("Rating (handicap, etc.) for " + players[k].first + "?")) return false;
    TypeLine(players[k].second);
  }
  if (!WaitFor("Name of player #" + std::to_string(players.size() + 1) + "?")) return false;
  SendKeys("Enter");
  return WaitFor("Main Menu");
}

void TmuxSession::RecordOutput() {
  // Quoted twice: the inner quotes are for the shell tmux starts, the outer for the one Run
  // starts.
  Tmux("pipe-pane -O -t " + name_ + " " + Quote("cat >> " + Quote(Directory() + "/output.bin")));
}

std::string TmuxSession::RecordedOutput() const { return ReadFile(Directory() + "/output.bin"); }

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t " + name_); }

std::string TmuxSession::CaptureWithColors() const { return Tmux("capture-pane -p -e -t " + name_); }

// Matches anywhere on the screen, so text left from an earlier step succeeds at once.
bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The pane's shell writes status.txt after the program ends; a pane started AsGiven writes none.
bool TmuxSession::WaitForExit(std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (!ReadFile(Directory() + "/status.txt").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int TmuxSession::ExitStatus() const {
  const std::string status = ReadFile(Directory() + "/status.txt");
  return status.empty() ? -1 : std::atoi(status.c_str());
}

// The new size is kept because CaptureCells lays out its cells by it.
void TmuxSession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  Tmux("resize-window -t " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

PaneCells TmuxSession::CaptureCells() const { return ParseCapture(CaptureWithColors(), columns_, rows_); }

bool TmuxSession::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last check, so a condition met during the final sleep still counts.
  return condition();
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string value = Tmux("display-message -p -t " + name_ + " " + Quote(format));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

int TmuxSession::ProgramPid(std::chrono::milliseconds deadline) const {
  const std::string shell = Format("#{pane_pid}");
  int found = -1;
  // Polls because the child may not have started yet, or may still bear the shell's name. On a
  // timeout found stays -1.
  WaitUntil(
      [&] {
        std::istringstream children(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
        for (int pid = 0; children >> pid;) {
          std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
          if (name.rfind("korvala", 0) == 0) {
            found = pid;
            return true;
          }
        }
        return false;
      },
      deadline);
  return found;
}

// The directory outlives the session, so Stderr and the status files can still be read afterwards.
void TmuxSession::HangUp() { Tmux("kill-session -t " + name_); }

std::string TmuxSession::Stderr() const { return ReadFile(Directory() + "/stderr.txt"); }

}  // namespace korvala::e2e
