// The program started in a real terminal: title, main menu, a refused choice, exit, and the terminal as it
// was before, on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_directory.h"

namespace korvala::e2e {
namespace {

const std::string PROGRAM = KORVALA_BINARY;
const std::string BEFORE_MARKER = "korvala-e2e: the shell before the program";
const std::string NOTICE = "Korvala needs a terminal of at least 80 x 25.";

constexpr int BLACK = 0;
constexpr int BROWN = 6;
constexpr int WHITE = 7;
constexpr int BRIGHT_GREEN = 10;
constexpr int BRIGHT_CYAN = 11;
constexpr int YELLOW = 14;
constexpr int BRIGHT_WHITE = 15;

// Runs the program between two records of the terminal's modes (stty-before.txt, stty-after.txt), after a
// line on the screen that must be there again when it has ended. The exit status is the program's.
std::string RecordedRun(const std::string& program = PROGRAM) {
  return "ulimit -c 0; echo '" + BEFORE_MARKER + "' && stty -a > stty-before.txt && { " + program +
         "; status=$?; stty -a > stty-after.txt; (exit $status); }";
}

// The text of one row (1-based), trailing blanks removed.
std::string RowText(const PaneCells& cells, int row) {
  std::string text;
  for (const PaneCell& cell : cells[static_cast<size_t>(row - 1)]) text += cell.character;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Every non-blank cell of a row from the given column on has this foreground (and background, when given).
::testing::AssertionResult TextColored(const PaneCells& cells, int row, int firstColumn, int lastColumn,
                                       int foreground, int background = -2) {
  for (int column = firstColumn; column <= lastColumn; ++column) {
    const PaneCell& cell = cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
    if (cell.character == " ") continue;
    if (cell.foreground != foreground || (background != -2 && cell.background != background))
      return ::testing::AssertionFailure() << "row " << row << ", column " << column << " '" << cell.character
                                           << "' has colours " << cell.foreground << " on " << cell.background;
  }
  return ::testing::AssertionSuccess();
}

// The main-menu row (5 to 13) whose item is highlighted (its text on a white background); 0 for none.
int HighlightedRow(const PaneCells& cells) {
  int found = 0;
  for (int row = 5; row <= 13; ++row) {
    if (cells[static_cast<size_t>(row - 1)][24].background != WHITE) continue;
    if (found != 0) return -1;
    found = row;
  }
  return found;
}

// Bytes the program has read so far (its terminal input, once the program is running).
long long BytesRead(int pid) {
  std::istringstream io(ReadFile("/proc/" + std::to_string(pid) + "/io"));
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// The terminal is as it was before the program started: the former screen, the cursor shown, no keypad
// mode, the same terminal modes, nothing written to standard error.
void ExpectTerminalRestored(const TmuxSession& session) {
  EXPECT_TRUE(session.WaitFor(BEFORE_MARKER)) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_EQ(screen.find("Main Menu"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Press space bar"), std::string::npos) << screen;
  EXPECT_EQ(session.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"), "0 1 0 0");
  const std::string before = ReadFile(session.Directory() + "/stty-before.txt");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFile(session.Directory() + "/stty-after.txt"), before);
}

void ExpectTitleScreen(const TmuxSession& session) {
  const PaneCells cells = session.CaptureCells();
  EXPECT_EQ(RowText(cells, 1), "");
  EXPECT_EQ(RowText(cells, 2), std::string(34, ' ') + "Presenting");
  EXPECT_EQ(RowText(cells, 4), std::string(31, ' ') + "╔═════════════╗");
  EXPECT_EQ(RowText(cells, 5), std::string(31, ' ') + "║ Korvala 1.2 ║");
  EXPECT_EQ(RowText(cells, 6), std::string(31, ' ') + "╚═════════════╝");
  EXPECT_EQ(RowText(cells, 8), std::string(38, ' ') + "by");
  EXPECT_EQ(RowText(cells, 25), std::string(25, ' ') + "Press space bar to continue.");
  EXPECT_TRUE(TextColored(cells, 2, 1, 80, BRIGHT_WHITE, BLACK));
  for (int row = 4; row <= 6; ++row) EXPECT_TRUE(TextColored(cells, row, 1, 80, BRIGHT_CYAN, BLACK));
  EXPECT_TRUE(TextColored(cells, 25, 1, 80, YELLOW, BLACK));
}

TEST(SpineJourney, TitleMenuRefusalAndExit) {
  TmuxSession session(80, 25, RecordedRun());
  ASSERT_TRUE(session.WaitFor("Press space bar to continue.")) << session.Capture();
  ExpectTitleScreen(session);
  // The cursor is shown at start, after the pause text (row 25, column 54).
  EXPECT_EQ(session.Format("#{alternate_on} #{cursor_flag} #{cursor_y} #{cursor_x}"), "1 1 24 53");

  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 5; }));
  PaneCells cells = session.CaptureCells();
  EXPECT_EQ(RowText(cells, 1), std::string(32, ' ') + "╔═══════════╗");
  EXPECT_EQ(RowText(cells, 2), std::string(32, ' ') + "║ Main Menu ║");
  EXPECT_EQ(RowText(cells, 3), std::string(32, ' ') + "╚═══════════╝");
  for (int row = 1; row <= 3; ++row) EXPECT_TRUE(TextColored(cells, row, 1, 80, BRIGHT_CYAN, BLACK));
  const char* items[] = {"Input players", "Delete players",   "Correct ratings",
                         "Save file",     "Load file",        "Print sorted file",
                         "Select groups by equal players",    "Create equal teams", "Exit program"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(RowText(cells, 5 + i), std::string(24, ' ') + items[i]);
  EXPECT_TRUE(TextColored(cells, 5, 24, 55, BLACK, WHITE));
  for (int row = 6; row <= 13; ++row) EXPECT_TRUE(TextColored(cells, row, 1, 80, BRIGHT_WHITE, BLACK));
  EXPECT_EQ(cells[4][23].background, WHITE);  // the bar starts in column 24 ...
  EXPECT_NE(cells[4][22].background, WHITE);  // ... not before
  EXPECT_EQ(session.Format("#{cursor_flag} #{window_bell_flag}"), "0 0");

  // Arrows wrap, letters jump to the next item with that letter; other function keys move nothing.
  const struct {
    const char* keys;
    int row;
  } moves[] = {{"Down", 6}, {"Up", 5}, {"Up", 13}, {"Down", 5}, {"s", 8}, {"S", 11},
               {"NPage F1 Home Right Down", 12}, {"d", 6}};
  for (const auto& move : moves) {
    session.SendKeys(move.keys);
    EXPECT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == move.row; }))
        << move.keys << " should highlight row " << move.row << "\n" << session.CaptureWithColors();
  }
  cells = session.CaptureCells();
  EXPECT_TRUE(TextColored(cells, 6, 24, 55, BLACK, WHITE));
  EXPECT_TRUE(TextColored(cells, 5, 1, 80, BRIGHT_WHITE, BLACK));

  // Delete players with an empty roster is refused: the bell, the message, the pause.
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("There is no data in memory."));
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  cells = session.CaptureCells();
  EXPECT_EQ(RowText(cells, 15), std::string(25, ' ') + "There is no data in memory.");
  EXPECT_TRUE(TextColored(cells, 15, 1, 80, BRIGHT_GREEN, BLACK));
  EXPECT_EQ(RowText(cells, 25), std::string(25, ' ') + "Press space bar to continue.");
  EXPECT_TRUE(TextColored(cells, 25, 1, 80, YELLOW, BLACK));
  EXPECT_EQ(session.Format("#{window_bell_flag}"), "1");

  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 5; }));
  EXPECT_EQ(session.Capture().find("There is no data"), std::string::npos);
  session.SendKeys("e Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
  ExpectTerminalRestored(session);
  EXPECT_EQ(session.Stderr(), "");
}

// Typed UTF-8 arrives as code page 437 and shows again as Unicode; Ctrl-C and Ctrl-A are characters (their
// glyphs), not signals; Backspace, Left and Esc edit the line.
TEST(SpineKeys, TypedCharactersAndTheEditingKeys) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  session.SendKeys("I Enter");
  ASSERT_TRUE(session.WaitFor("Name of player #1?"));

  session.SendText("Zoë€x");  // the euro sign has no code page 437 form and is dropped
  session.SendKeys("BSpace C-a C-c");
  EXPECT_TRUE(session.WaitFor("Name of player #1? Zoë☺♥")) << session.Capture();
  session.SendKeys("Left BSpace");
  session.SendText("y");
  EXPECT_TRUE(session.WaitFor("Name of player #1? Zoëy\n")) << session.Capture();
  session.SendKeys("Escape");
  session.SendText("Dan");
  EXPECT_TRUE(session.WaitFor("Name of player #1? Dan\n")) << session.Capture();
  EXPECT_EQ(session.Format("#{cursor_flag} #{cursor_x}"), "1 22");  // shown, after the typed name

  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Rating (handicap, etc.) for Dan?"));
  session.TypeLine("5");
  ASSERT_TRUE(session.WaitFor("Name of player #2?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(SpineSmallTerminal, NoticeUntilLargeEnoughThenTheScreenComesBack) {
  TmuxSession session(70, 20);
  ASSERT_TRUE(session.WaitFor(NOTICE)) << session.Capture();
  EXPECT_EQ(session.Capture().find("Presenting"), std::string::npos);
  EXPECT_EQ(session.Format("#{cursor_flag}"), "0");

  // A key typed while the notice shows is dropped: the title, not the menu, comes back.
  const int pid = session.ProgramPid();
  ASSERT_GT(pid, 0);
  const long long readBefore = BytesRead(pid);
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitUntil([&] { return BytesRead(pid) > readBefore; }));
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitFor("Press space bar to continue.")) << session.Capture();
  EXPECT_EQ(session.Capture().find(NOTICE), std::string::npos);
  ExpectTitleScreen(session);

  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.Resize(79, 30);
  ASSERT_TRUE(session.WaitFor(NOTICE)) << session.Capture();
  // Larger than needed: the screen in the top-left corner, the rest unused.
  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitFor("Main Menu")) << session.Capture();
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 5; }));
  EXPECT_EQ(session.Capture().find(NOTICE), std::string::npos);
  EXPECT_EQ(RowText(session.CaptureCells(), 2), std::string(32, ' ') + "║ Main Menu ║");

  session.SendKeys("e Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(SpineColors, EightColorTerminalShowsBrightColoursAsBold) {
  TmuxSession session(80, 25, "TERM=xterm " + PROGRAM);
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  ASSERT_TRUE(session.WaitUntil(
      [&] { return RowText(session.CaptureCells(), 5).find("Korvala") != std::string::npos; }));
  PaneCells cells = session.CaptureCells();
  const PaneCell& pause = cells[24][25];  // "P" of the pause: yellow is bold brown
  EXPECT_EQ(pause.character, "P");
  EXPECT_EQ(pause.foreground, BROWN);
  EXPECT_TRUE(pause.bold);
  const PaneCell& box = cells[3][31];  // bright cyan is bold cyan
  EXPECT_EQ(box.foreground, 3);
  EXPECT_TRUE(box.bold);

  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 5; }));
  cells = session.CaptureCells();
  EXPECT_EQ(cells[4][24].foreground, BLACK);  // "I" of the highlighted item: black on white, not bold
  EXPECT_FALSE(cells[4][24].bold);
  EXPECT_EQ(cells[5][24].foreground, WHITE);  // "D" of the next item: bright white is bold white
  EXPECT_TRUE(cells[5][24].bold);
  session.SendKeys("e Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

// Every signal that ends the program gives the terminal back first; the program ends by that signal.
TEST(SpineSignals, EverySignalThatEndsTheProgramRestoresTheTerminal) {
  const struct {
    int signal;
    int status;  // as the shell reports it; 0 for "any failure" (a sanitizer may report a fault its own way)
  } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGINT, 128 + SIGINT},
               {SIGSEGV, 0},             {SIGABRT, 128 + SIGABRT}};
  for (const auto& signalCase : cases) {
    SCOPED_TRACE("signal " + std::to_string(signalCase.signal));
    TmuxSession session(80, 25, RecordedRun());
    ASSERT_TRUE(session.PassTitle());
    const int pid = session.ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signalCase.signal), 0);
    ASSERT_TRUE(session.WaitForExit());
    if (signalCase.status != 0) {
      EXPECT_EQ(session.ExitStatus(), signalCase.status);
    } else {
      EXPECT_NE(session.ExitStatus(), 0);
    }
    ExpectTerminalRestored(session);
  }
}

// With SIGHUP ignored (nohup), a terminal that goes away still ends the program instead of leaving it
// waiting for keys that never come.
TEST(SpineSignals, TerminalThatGoesAwayEndsTheProgramEvenWithHangUpIgnored) {
  // The shell ignores SIGHUP too, records the status itself and then ends, so nothing is left running.
  TmuxSession session(80, 25, "trap '' HUP && { " + PROGRAM + "; echo $? > hangup-status.txt; exit; }");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  session.HangUp();
  const std::string status = session.Directory() + "/hangup-status.txt";
  ASSERT_TRUE(session.WaitUntil([&] { return !ReadFile(status).empty(); }));
  EXPECT_EQ(ReadFile(status), "1\n");
  EXPECT_EQ(session.Stderr(), "korvala: the terminal has gone.\n");
}

// Started with an argument, or without a terminal, or on an unknown terminal, the program says so on
// standard error and ends at once.
TEST(SpineStart, RefusesArgumentsAndMissingTerminals) {
  const testing::TempDirectory directory(testing::WorkingDirectory::Unchanged);
  const struct {
    std::string command;
    int status;
    std::string message;
  } cases[] = {
      {PROGRAM + " extra < /dev/null > /dev/null", 2, "usage: korvala"},
      {PROGRAM + " < /dev/null > /dev/null", 1, "korvala: standard input and output must be a terminal."},
  };
  for (const auto& startCase : cases) {
    SCOPED_TRACE(startCase.command);
    const std::string errors = directory.PathOf("stderr.txt");
    const int result = std::system((startCase.command + " 2> " + errors).c_str());
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), startCase.status);
    const std::string message = ReadFile(errors);
    EXPECT_EQ(message.rfind(startCase.message, 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  }

  // In a terminal: standard output elsewhere, or a terminal type nobody knows; the screen is never taken.
  const struct {
    std::string command;
    std::string message;
  } terminalCases[] = {
      {PROGRAM + " > /dev/null", "korvala: standard input and output must be a terminal."},
      {"TERM=korvala-no-such-terminal " + PROGRAM,
       "korvala: cannot use the terminal type \"korvala-no-such-terminal\""},
  };
  for (const auto& terminalCase : terminalCases) {
    SCOPED_TRACE(terminalCase.command);
    TmuxSession session(80, 25, RecordedRun(terminalCase.command));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 1);
    EXPECT_EQ(session.Stderr().rfind(terminalCase.message, 0), 0u) << session.Stderr();
    ExpectTerminalRestored(session);
  }
}

}  // namespace
}  // namespace korvala::e2e
