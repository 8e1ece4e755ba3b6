// The unsaved-changes guard: silent without changes; otherwise the warning, the beep and the offer to save.
#include "rosterfile/unsaved_guard.h"

#include <gtest/gtest.h>

#include "program/program.h"
#include "rosterfile/file_test_support.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Rows;

// The leading blanks are part of the expected row: 8 of them put the first letter in column 9, and
// 26 and 7 do the same for columns 27 and 8 below.
const std::string WARNING = std::string(8, ' ') + "The file in memory has been modified since it was last saved.";
const std::string ERASE = std::string(26, ' ') + "You are about to erase it.";
const std::string QUESTION = std::string(7, ' ') + "Do you want to save the data to disk before you proceed (Y/N)? ";

class UnsavedGuardTest : public ::testing::Test {
 protected:
  UnsavedGuardTest() {
    program.roster.ReplaceRoster({{"Ann", 12.5f}});
    program.console.SetColor(COLOR_BRIGHT_WHITE);
    program.console.ClearScreen();
    program.console.MoveCursor(15, 1);  // where the main menu leaves the cursor
  }
  // Becomes the working directory, so the relative name saved.txt in a test lands here and not in
  // the source tree.
  testing::TempDirectory directory;
  Program program;
};

TEST_F(UnsavedGuardTest, WithoutChangesShowsAndAsksNothing) {
  UnsavedGuard(program);
  EXPECT_EQ(program.console.RowText(15), "");
  EXPECT_EQ(program.console.BeepCount(), 0);
  EXPECT_EQ(program.console.CursorRow(), 15);
}

TEST_F(UnsavedGuardTest, WarnsBeepsAndAcceptsNoWithoutSaving) {
  program.isModified = true;
  // Lower case counts as an answer too; the save test types a capital Y.
  program.console.PushText("xn");  // keys other than Y and N are ignored
  UnsavedGuard(program);
  // The blank that ends QUESTION stays, since the echoed N follows it; only blanks at the end of a
  // row are dropped.
  EXPECT_EQ(Rows(program.console, 15, 18), (std::vector<std::string>{WARNING, ERASE, QUESTION + "N", ""}));
  EXPECT_EQ(program.console.CellAt(15, 9).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(program.console.CellAt(16, 27).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(program.console.CellAt(17, 8).foreground, COLOR_BRIGHT_CYAN);
  // The echoed answer: 7 blanks and 63 characters of question fill columns 1 to 70, so N stands in
  // 71.
  EXPECT_EQ(program.console.CellAt(17, 71).foreground, COLOR_BRIGHT_WHITE);
  // One beep in all, so the ignored x adds none.
  EXPECT_EQ(program.console.BeepCount(), 1);
  // The two lines are in view while the beep sounds; the question comes after it.
  EXPECT_EQ(Rows(program.console.ScreenAtLastBeep(), 15, 17), (std::vector<std::string>{WARNING, ERASE, ""}));
  // Declining leaves the changes marked as unsaved.
  EXPECT_TRUE(program.isModified);
  EXPECT_TRUE(testing::DirectoryEntries(directory.Path()).empty());
}

TEST_F(UnsavedGuardTest, YesRunsTheSaveDialogue) {
  program.isModified = true;
  // Y answers the guard; the rest is read by the save dialogue as the file name and Enter.
  program.console.PushText("Ysaved.txt\n");
  UnsavedGuard(program);
  EXPECT_EQ(program.console.RowText(6), "Name to save file under (ENTER alone aborts)? saved.txt");
  // The number of entries, then name and rating, each on a CRLF line, with numbers set between
  // blanks.
  EXPECT_EQ(testing::ReadBytes("saved.txt"), " 1 \r\nAnn\r\n 12.5 \r\n");
  EXPECT_FALSE(program.isModified);
}

TEST_F(UnsavedGuardTest, YesThenEnterAloneSavesNothingAndGoesOn) {
  program.isModified = true;
  // The empty name aborts the save, so the flag must stay set.
  program.console.PushText("y\n");
  UnsavedGuard(program);
  EXPECT_TRUE(program.isModified);
  EXPECT_TRUE(testing::DirectoryEntries(directory.Path()).empty());
}

}  // namespace
}  // namespace korvala
