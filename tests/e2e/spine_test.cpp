// The program started in a real terminal: title, main menu, a refused choice, exit, and the terminal as it
// was before, on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The rows below are laid out for a title of 11 characters; another length moves the box.
static_assert(sizeof("Korvala " KORVALA_VERSION) - 1 == 11, "lay the title screen rows out again for the new version");

void ExpectTitleScreen(const TmuxSession& session) {
  const PaneCells cells = session.CaptureCells();
  EXPECT_EQ(RowText(cells, 1), "");
  EXPECT_EQ(RowText(cells, 2), std::string(34, ' ') + "Presenting");
  EXPECT_EQ(RowText(cells, 4), std::string(31, ' ') + "╔═════════════╗");
  EXPECT_EQ(RowText(cells, 5), std::string(31, ' ') + "║ Korvala " KORVALA_VERSION " ║");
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

// The screen as the user sees it: every cell with its colours, and the cursor.
std::string ScreenAndCursor(const TmuxSession& session) {
  return session.CaptureWithColors() + session.Format("cursor #{cursor_flag} #{cursor_y} #{cursor_x}");
}

// The state of a process as /proc shows it: 'T' when stopped, 'S' when waiting, and so on.
char ProcessState(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(") ");
  return end == std::string::npos ? '?' : stat[end + 2];
}

// Ctrl-Z under a shell with job control: the shell's prompt on the terminal as it was, the program stopped;
// fg brings back the screen as it was and the typing goes on. A SIGTSTP from outside does the same. Ctrl-C
// and Ctrl-\ stay characters of the name; Ctrl-Z never becomes one.
TEST(SpineSuspend, CtrlZStopsWithTheTerminalRestoredAndFgBringsTheScreenBack) {
  const std::string prompt = "korvala-e2e$ ";
  TmuxSession session(80, 25, "env PS1='" + prompt + "' bash --norc --noprofile -i", PaneCommand::AsGiven);
  ASSERT_TRUE(session.WaitFor(prompt.substr(0, prompt.size() - 1))) << session.Capture();  // no trailing blank
  const std::string directory = session.Directory();
  session.TypeLine("stty -a > stty-before.txt");
  ASSERT_TRUE(session.WaitUntil([&] { return !ReadFile(directory + "/stty-before.txt").empty(); }));
  const std::string modesBefore = ReadFile(directory + "/stty-before.txt");
  session.TypeLine(PROGRAM + " 2> stderr.txt");
  ASSERT_TRUE(session.PassTitle()) << session.Capture();
  const int pid = session.ProgramPid();
  ASSERT_GT(pid, 0);

  session.SendKeys("I Enter");
  ASSERT_TRUE(session.WaitFor("Name of player #1?"));
  session.SendText("Ann");
  session.SendKeys("C-c 'C-\\'");
  ASSERT_TRUE(session.WaitFor("Name of player #1? Ann♥∟")) << session.Capture();
  const std::string screen = ScreenAndCursor(session);

  const struct {
    const char* how;
    std::function<void()> suspend;
    int stops;  // "Stopped" lines the shell has shown by then
  } suspensions[] = {
      {"Ctrl-Z", [&] { session.SendKeys("C-z"); }, 1},
      {"SIGTSTP", [&] { kill(pid, SIGTSTP); }, 2},
  };
  for (const auto& suspension : suspensions) {
    SCOPED_TRACE(suspension.how);
    suspension.suspend();
    ASSERT_TRUE(session.WaitUntil([&] {
      const std::string text = session.Capture();
      size_t stops = 0;
      for (size_t at = text.find("Stopped"); at != std::string::npos; at = text.find("Stopped", at + 1)) ++stops;
      return stops == static_cast<size_t>(suspension.stops) && ProcessState(pid) == 'T';
    })) << session.Capture();
    EXPECT_EQ(session.Capture().find("Name of player"), std::string::npos) << session.Capture();
    EXPECT_EQ(session.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"), "0 1 0 0");
    const std::string during = directory + "/stty-during-" + std::to_string(suspension.stops) + ".txt";
    session.TypeLine("stty -a > " + during);
    ASSERT_TRUE(session.WaitUntil([&] { return !ReadFile(during).empty(); }));
    EXPECT_EQ(ReadFile(during), modesBefore);

    session.TypeLine("fg");
    const bool back = session.WaitUntil([&] { return ScreenAndCursor(session) == screen; });
    EXPECT_TRUE(back) << "before:\n" << screen << "\nafter fg:\n" << ScreenAndCursor(session);
  }

  // The line entry goes on where it was; the glyph of code 26 typed as itself is a character like any other.
  session.SendText("x→");
  ASSERT_TRUE(session.WaitFor("Name of player #1? Ann♥∟x→\n")) << session.Capture();
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Rating (handicap"));
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("Name of player #2?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("Down");  // the arrow keys still arrive as arrows
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 6; }));
  session.SendKeys("e Enter");
  ASSERT_TRUE(session.WaitFor("(Y/N)?"));
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitUntil([&] { return ProcessState(pid) == '?' || ProcessState(pid) == 'Z'; }));
  session.TypeLine("echo $? > status.txt; stty -a > stty-after.txt");
  ASSERT_TRUE(session.WaitUntil([&] { return !ReadFile(directory + "/stty-after.txt").empty(); }));
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(ReadFile(directory + "/stty-after.txt"), modesBefore);
  EXPECT_EQ(session.Format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"), "0 1 0 0");
  EXPECT_EQ(session.Stderr(), "");
}

// Without job control (no shell could resume it) Ctrl-Z stops nothing: the program goes on, its screen as
// it was.
TEST(SpineSuspend, CtrlZWithoutJobControlLeavesTheProgramRunning) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 5; }));
  const int pid = session.ProgramPid();
  ASSERT_GT(pid, 0);
  const std::string screen = ScreenAndCursor(session);
  const long long readBefore = BytesRead(pid);
  session.SendKeys("C-z");
  ASSERT_TRUE(session.WaitUntil([&] { return BytesRead(pid) > readBefore; }));
  EXPECT_TRUE(session.WaitUntil([&] { return ScreenAndCursor(session) == screen; })) << session.Capture();
  EXPECT_NE(ProcessState(pid), 'T');
  session.SendKeys("Down");
  ASSERT_TRUE(session.WaitUntil([&] { return HighlightedRow(session.CaptureCells()) == 6; }));
  session.SendKeys("e Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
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

// A command's exit status, standard output and standard error, run by the shell with no terminal at all.
struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

Outcome RunWithoutTerminal(const std::string& command, const std::string& directory, const std::string& output = "") {
  const std::string outputFile = output.empty() ? directory + "/stdout.txt" : output;
  const std::string errorFile = directory + "/stderr.txt";
  const int result = std::system((command + " < /dev/null > " + outputFile + " 2> " + errorFile).c_str());
  Outcome outcome;
  if (WIFEXITED(result)) outcome.status = WEXITSTATUS(result);
  outcome.output = output.empty() ? ReadFile(outputFile) : "";
  outcome.errors = ReadFile(errorFile);
  return outcome;
}

// --help and --version, and their short forms -h and -V, answer on standard output without a terminal;
// every other argument gets the same usage on standard error, after a line naming the argument.
TEST(SpineStart, HelpVersionAndOtherArguments) {
  const testing::TempDirectory directory(testing::WorkingDirectory::Unchanged);

  for (const char* option : {"--version", "-V"}) {
    const Outcome version = RunWithoutTerminal(PROGRAM + " " + option, directory.Path());
    EXPECT_EQ(version.status, 0) << option;
    EXPECT_EQ(version.output, "Korvala " KORVALA_VERSION "\n") << option;
    EXPECT_EQ(version.errors, "") << option;
  }

  const Outcome help = RunWithoutTerminal(PROGRAM + " --help", directory.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  const std::string& usage = help.output;
  EXPECT_EQ(usage.rfind("Usage: korvala [-h | --help | -V | --version]\n", 0), 0u) << usage;
  for (const char* part : {"\n  -h, --help ", "\n  -V, --version ", "man korvala"})
    EXPECT_NE(usage.find(part), std::string::npos) << part << " in\n" << usage;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(usage.back(), '\n');
  const Outcome shortHelp = RunWithoutTerminal(PROGRAM + " -h", directory.Path());
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.output, usage);
  EXPECT_EQ(shortHelp.errors, "");

  const struct {
    std::string arguments;
    std::string unexpected;
  } refusals[] = {
      {"extra", "extra"},         {"-v", "-v"}, {"--help extra", "extra"}, {"--version --help", "--help"},
      {"--Version", "--Version"}, {"''", ""},   {"-- --help", "--"},          {"-hV", "-hV"},
      {"-H", "-H"},               {"-h -V", "-V"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.arguments);
    const Outcome outcome = RunWithoutTerminal(PROGRAM + " " + refusal.arguments, directory.Path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "korvala: unexpected argument \"" + refusal.unexpected + "\"\n" + usage);
  }

  // An answer that cannot be written is no answer: a script must not take it for complete.
  const Outcome full = RunWithoutTerminal(PROGRAM + " --version", directory.Path(), "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.errors, "korvala: cannot write to standard output\n");
}

// Without a terminal, or on a terminal that is unknown or cannot show a full screen, the program says so on
// standard error and ends at once.
TEST(SpineStart, RefusesMissingAndUnusableTerminals) {
  const testing::TempDirectory directory(testing::WorkingDirectory::Unchanged);
  const Outcome noTerminal = RunWithoutTerminal(PROGRAM, directory.Path(), "/dev/null");
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_EQ(noTerminal.errors, "korvala: standard input and output must be a terminal.\n");

  // Terminal types that cannot place the cursor: one that prints on paper (the terminal library refuses it
  // itself) and one that overstrikes, described in a terminfo folder of the test's own.
  const std::string terminfo = directory.Path() + "/terminfo";
  const std::string source = directory.Path() + "/types.src";
  {
    std::ofstream types(source);
    types << "korvala-hardcopy|a printing terminal,\n\thc, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
          << "korvala-overstrike|a screen that overstrikes,\n\tam, os, cols#80, lines#25, bel=^G, "
             "clear=\\E[H\\E[2J, cr=\\r, cub1=^H, cud1=\\n, cup=\\E[%i%p1%d;%p2%dH, ind=\\n,\n";
  }
  ASSERT_EQ(std::system(("tic -o " + terminfo + " " + source + " 2>/dev/null").c_str()), 0);

  // In a terminal: standard output elsewhere, or a terminal type that is unknown or not full-screen; the
  // screen is never taken.
  const std::string cannotMove = "\" cannot move the cursor; Korvala needs a full-screen terminal";
  const struct {
    std::string command;
    std::string message;
  } terminalCases[] = {
      {PROGRAM + " > /dev/null", "korvala: standard input and output must be a terminal."},
      {"TERM=korvala-no-such-terminal " + PROGRAM,
       "korvala: cannot use the terminal type \"korvala-no-such-terminal\""},
      {"TERM=dumb " + PROGRAM, "korvala: the terminal type \"dumb" + cannotMove},
      {"TERMINFO=" + terminfo + " TERM=korvala-hardcopy " + PROGRAM,
       "korvala: the terminal type \"korvala-hardcopy" + cannotMove},
      {"TERMINFO=" + terminfo + " TERM=korvala-overstrike " + PROGRAM,
       "korvala: the terminal type \"korvala-overstrike" + cannotMove},
  };
  for (const auto& terminalCase : terminalCases) {
    SCOPED_TRACE(terminalCase.command);
    TmuxSession session(80, 25, RecordedRun(terminalCase.command));
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 1);
    EXPECT_EQ(session.Stderr().rfind(terminalCase.message, 0), 0u) << session.Stderr();
    EXPECT_EQ(session.Stderr().find('\n'), session.Stderr().size() - 1) << "one line: " << session.Stderr();
    ExpectTerminalRestored(session);
  }
}

}  // namespace
}  // namespace korvala::e2e
