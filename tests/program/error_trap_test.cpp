// The error trap: every branch, on steps that fail as often as a test says, and a real failing printer.
#include "program/error_trap.h"

#include <gtest/gtest.h>

#include "console/error_numbers.h"
#include "program/program.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Rows;

// A step that fails with the error number the first `failures` times it runs.
struct FailingStep {
  int number;
  int failures;
  int runs = 0;
  void operator()() {
    // The run is counted before the test, so failing runs are included: with one failure the first
    // run throws, the second succeeds, and runs ends at 2.
    if (++runs <= failures) throw RunError(number, "the test step");
  }
};

// Fixes the colour and the cursor row beforehand, since the tests check where the trap's message
// lands and which colour is in force afterwards.
void StartAtRow(Program& program, int row) {
  program.console.SetColor(COLOR_BRIGHT_WHITE);
  program.console.ClearScreen();
  program.console.MoveCursor(row, 1);
}

TEST(ErrorTrap, RetryBranchShowsItsMessageAndRepeatsTheStepOnTheSpaceBar) {
  const std::vector<std::pair<int, std::string>> cases = {
      {24, "Device not ready. Fix"}, {25, "Device not ready. Fix"}, {27, "Device not ready. Fix"},
      {57, "Device not ready. Fix"}, {72, "Bad disk. Replace"},     {61, "Disk full. Replace"},
      {67, "Disk full. Replace"},    {70, "Disk write protected. Change disk"},
      {71, "Disk not ready. Fix"}};
  for (const auto& [number, message] : cases) {
    Program program;
    StartAtRow(program, 10);
    FailingStep step{number, 1};
    program.console.PushText("x\n");  // other keys are thrown away
    program.console.PushKey(Key::Extended(SCAN_UP));
    program.console.PushKey(Key::Ordinary(CHAR_SPACE));
    // std::ref passes the step by reference, so the runs are counted in this object and can be
    // read after the call.
    RunStep(program, std::ref(step));
    const std::string line = message + " and press space bar.";
    EXPECT_EQ(step.runs, 2) << number;
    EXPECT_EQ(program.console.BeepCount(), 1);
    // The message is centred on 80 columns, with the division rounding down. "Disk full. Replace
    // and press space bar." has 39 characters, so it starts at column 20 after 19 blanks.
    const int column = (80 - static_cast<int>(line.size())) / 2;
    EXPECT_EQ(program.console.RowText(10), std::string(static_cast<size_t>(column - 1), ' ') + line) << number;
    EXPECT_EQ(program.console.CellAt(10, column).foreground, COLOR_BRIGHT_GREEN);
    // The green is only for the message; the colour set by StartAtRow must be back in force.
    EXPECT_EQ(program.console.Foreground(), COLOR_BRIGHT_WHITE);
    // The keys typed before the space were taken from the queue too, so none is left to answer a
    // later prompt.
    EXPECT_EQ(program.console.QueuedKeys(), 0u);
  }
}

TEST(ErrorTrap, APersistentFailureShowsTheMessageAgainAtEachRetry) {
  Program program;
  StartAtRow(program, 5);
  FailingStep step{61, 3};
  // One space for each failure: three messages, three retries, and the fourth run succeeds.
  program.console.PushText("   ");
  RunStep(program, std::ref(step));
  EXPECT_EQ(step.runs, 4);
  EXPECT_EQ(program.console.BeepCount(), 3);
  const std::string row = std::string(19, ' ') + "Disk full. Replace and press space bar.";
  // Each message ends its line, so the repeats stand below one another instead of overwriting the
  // first.
  EXPECT_EQ(Rows(program.console, 5, 8), (std::vector<std::string>{row, row, row, ""}));
}

TEST(ErrorTrap, EscAtARetryMessageAbandonsTheOperation) {
  Program program;
  StartAtRow(program, 5);
  FailingStep step{70, 5};
  // The space repeats the step once, and Esc at the second message gives up although the step
  // would have failed further.
  program.console.PushText(" \x1b");
  EXPECT_THROW(RunStep(program, std::ref(step)), OperationAbandoned);
  EXPECT_EQ(step.runs, 2);
}

TEST(ErrorTrap, NotFoundBranchShowsItsMessageInTheColourInForceAndContinuesAtTheLoadPrompt) {
  for (const int number : {53, 75, 76}) {
    Program program;
    StartAtRow(program, 7);
    // Yellow differs from the white set by StartAtRow and from the green of the retry messages, so
    // the cell check shows that this branch keeps the current colour.
    program.console.SetColor(COLOR_YELLOW);
    FailingStep step{number, 1};
    // This branch does not repeat the step; the exception hands control back to the caller.
    EXPECT_THROW(RunStep(program, std::ref(step)), FileOrPathNotFound);
    EXPECT_EQ(program.console.RowText(7), std::string(26, ' ') + "File (or path) not found.");
    EXPECT_EQ(program.console.CellAt(7, 28).foreground, COLOR_YELLOW);
    EXPECT_EQ(program.console.CursorRow(), 8);
    EXPECT_EQ(program.console.BeepCount(), 1);
  }
}

TEST(ErrorTrap, BadFileNameBranchAsksANewNameIntoEntryAndRepeatsTheStep) {
  Program program;
  StartAtRow(program, 3);
  program.entry = "old";
  std::vector<std::string> namesTried;
  int runs = 0;
  auto step = [&] {
    // The step reads entry anew on each run, which is how the name typed at the prompt reaches the
    // retry.
    namesTried.push_back(program.entry);
    if (++runs <= 2) throw RunError(64, "opening");
  };
  // An unquoted name loses its leading blanks and ends at the comma, so the first line yields
  // second. Quotes keep the blank inside the name and are not part of it.
  program.console.PushText("  second,x\n\"third one\"\n");
  RunStep(program, step);
  EXPECT_EQ(namesTried, (std::vector<std::string>{"old", "second", "third one"}));
  // The screen keeps both answers as typed, with blanks, comma and quotes.
  EXPECT_EQ(Rows(program.console, 3, 5), (std::vector<std::string>{"Bad file name. New file name?   second,x",
                                                                    "Bad file name. New file name? \"third one\"", ""}));
}

TEST(ErrorTrap, OtherNumbersPrintTheErrorLineAndEndTheProgram) {
  Program program;
  StartAtRow(program, 4);
  // Text already on the row shows that the error line continues at the cursor and does not start a
  // new row.
  program.console.PrintText("abc");
  FailingStep step{9, 1};
  try {
    RunStep(program, std::ref(step));
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitStatus, 1);
    // The end message carries a second line that names the error and the step. The screen row
    // checked below holds only the first.
    EXPECT_EQ(end.message,
              "Error #  9 . Cannot recover. Program aborted.\n"
              "Error 9 (position out of range) arose in the test step.");
  }
  EXPECT_EQ(program.console.RowText(4), "abcError #  9 . Cannot recover. Program aborted.");
  EXPECT_EQ(program.console.CursorRow(), 5);
  EXPECT_EQ(program.console.BeepCount(), 1);
}

TEST(ErrorTrap, DeviceUnavailableEndsTheProgramWithItsLine) {
  Program program;
  StartAtRow(program, 2);
  FailingStep step{68, 1};
  try {
    RunStep(program, std::ref(step));
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitStatus, 1);
    // Error 68 has its own first line in place of the numbered one, but the second line has the
    // same form as for other errors.
    EXPECT_EQ(end.message,
              "You are trying to use a device that you do not have. Program terminating.\n"
              "Error 68 (device unavailable) arose in the test step.");
  }
  EXPECT_EQ(program.console.RowText(2),
            "You are trying to use a device that you do not have. Program terminating.");
}

TEST(ErrorTrap, ErrorsOutsideAStepEndTheProgramWithTheBeep) {
  Program program;
  StartAtRow(program, 1);
  try {
    // Called directly, with no step to repeat. The text given to RunError reappears after "arose
    // in", so it has to read on from those words.
    EndWithError(program, RunError(6, "storing a group size"));
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.message,
              "Error #  6 . Cannot recover. Program aborted.\nError 6 (numeric overflow) arose in storing a group size.");
  }
  EXPECT_EQ(program.console.BeepCount(), 1);
}

TEST(ErrorTrap, APrinterThatCannotTakeTheLineGoesThroughTheRetryBranch) {
  Program program;
  // On Linux this device accepts being opened but fails each write with a disk full error, which
  // gives a real printer failure without hardware.
  program.printer = Printer("/dev/full");
  StartAtRow(program, 10);
  // The space repeats the step, which fails again, and Esc then ends it, so two runs are expected.
  program.console.PushText(" \x1b");
  int runs = 0;
  EXPECT_THROW(RunStep(program,
                       [&] {
                         ++runs;
                         program.printer.PrintText("Ann");
                         program.printer.EndLine();
                       }),
               OperationAbandoned);
  EXPECT_EQ(runs, 2);
  // A printer failure is reported as a device that is not ready, not with the disk full message.
  EXPECT_EQ(program.console.RowText(10), std::string(18, ' ') + "Device not ready. Fix and press space bar.");
}

TEST(ErrorNumberOf, MapsSystemFailuresToTheTrapsNumbers) {
  struct Case {
    int errnoValue;
    FileStep step;
    int number;
  };
  // The same system error can map to different numbers by step: EACCES gives 75 on opening but 70
  // on writing. EROFS gives 70 in both steps.
  const std::vector<Case> cases = {
      {ENOENT, FileStep::Opening, 53},       {ENOTDIR, FileStep::Opening, 76},
      {EACCES, FileStep::Opening, 75},       {EPERM, FileStep::Opening, 75},
      {EISDIR, FileStep::Opening, 75},       {EACCES, FileStep::Writing, 70},
      {EROFS, FileStep::Opening, 70},        {EROFS, FileStep::Writing, 70},
      {ENOSPC, FileStep::Writing, 61},       {EDQUOT, FileStep::Closing, 61},
      {EMFILE, FileStep::Opening, 67},       {ENFILE, FileStep::Opening, 67},
      {ENAMETOOLONG, FileStep::Opening, 64}, {EILSEQ, FileStep::Opening, 64},
      {ELOOP, FileStep::Opening, 64},        {EIO, FileStep::Reading, 57},
      {ENOMEDIUM, FileStep::Opening, 71},    {EOVERFLOW, FileStep::Reading, 57},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(c.errnoValue, c.step), c.number) << c.errnoValue;
}

}  // namespace
}  // namespace korvala
