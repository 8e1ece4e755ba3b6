// Exit program: the guard, then white on black, a cleared screen and the end of the run.
#include "app/exit_program.h"

#include <gtest/gtest.h>

#include "app/main_program.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_test_support.h"

namespace korvala {
namespace {

// Runs Exit program from the main menu with the keys; gives the exit status it ended with.
int ExitFromTheMenu(Program& program, const std::string& keys) {
  // E moves the bar to the only item with that letter and Enter chooses it; the remaining keys are
  // left for the questions that follow.
  program.console.PushText("E\n" + keys);
  try {
    RunMainMenuOnce(program);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.message, "");
    return end.exitStatus;
  }
  // Reached only when the menu returned normally. The -1 also fails the caller's comparison with
  // 0.
  ADD_FAILURE() << "the program went on";
  return -1;
}

void ExpectClearedWhiteOnBlack(const Program& program) {
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(program.console.RowText(row), "") << row;
  // RowText shows no colours, so they are read from the bottom right cell, the last one a full
  // clear must reach.
  EXPECT_EQ(program.console.CellAt(25, 80).foreground, COLOR_WHITE);
  EXPECT_EQ(program.console.CellAt(25, 80).background, COLOR_BLACK);
}

// The directory is declared first, so it exists before the program is built and is removed after
// the program is gone.
class ExitProgramTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  Program program;
};

TEST_F(ExitProgramTest, EndsAtOnceWithoutChanges) {
  program.roster.ReplaceRoster({{"Ann", 1.0f}});
  EXPECT_EQ(ExitFromTheMenu(program, ""), 0);
  EXPECT_EQ(program.console.BeepCount(), 0);
  ExpectClearedWhiteOnBlack(program);
}

TEST_F(ExitProgramTest, AsksAfterAChangeAndEndsAfterNoWithoutSaving) {
  program.roster.ReplaceRoster({{"Ann", 1.0f}});
  program.isModified = true;
  EXPECT_EQ(ExitFromTheMenu(program, "n"), 0);
  // The single beep belongs to the question, and the n is taken without Enter.
  EXPECT_EQ(program.console.BeepCount(), 1);
  EXPECT_EQ(program.console.QueuedKeys(), 0u);
  EXPECT_TRUE(testing::DirectoryEntries(directory.Path()).empty());
  ExpectClearedWhiteOnBlack(program);
}

// The roster stays empty here, so the saved file holds just a count of 0.
TEST_F(ExitProgramTest, SavesAfterYesEvenAnEmptyRosterThenEnds) {
  program.isModified = true;  // every player was deleted
  EXPECT_EQ(ExitFromTheMenu(program, "yempty.txt\n"), 0);
  EXPECT_EQ(testing::ReadBytes("empty.txt"), " 0 \r\n");
  ExpectClearedWhiteOnBlack(program);
}

TEST_F(ExitProgramTest, EndsAfterYesAndEnterAloneWithoutSaving) {
  program.roster.ReplaceRoster({{"Ann", 1.0f}});
  program.isModified = true;
  EXPECT_EQ(ExitFromTheMenu(program, "y\n"), 0);
  EXPECT_TRUE(testing::DirectoryEntries(directory.Path()).empty());
}

// Writing to /dev/full fails as on a full disk. Esc then abandons the save, and the change must
// stay marked as unsaved so that nothing is lost silently.
TEST_F(ExitProgramTest, AbandoningTheSaveAtAFullDiskDoesNotExit) {
  program.roster.ReplaceRoster({{"Ann", 1.0f}});
  program.isModified = true;
  program.console.PushText("E\ny/dev/full\n\x1b");
  EXPECT_NO_THROW(RunMainMenuOnce(program));  // back at the menu loop
  EXPECT_TRUE(program.isModified);
  EXPECT_EQ(program.roster.playerCount(), 1);
}

}  // namespace
}  // namespace korvala
