// The screen helpers: centred lines, boxed headings, the space-bar pause, one-key answers, capitals.
#include "console/screen_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/code_page_437.h"
#include "console/console.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using korvala::testing::Cp437;
using korvala::testing::Rows;
using Lines = std::vector<std::string>;

// The count must not be negative: the cast would turn -1 into a huge size and the string
// constructor would throw. Zero is fine and gives the empty string, as for a text that starts in
// column 1.
std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// The quotient is itself the column, not the number of blanks before it: 27 characters give 53 div
// 2 = 26, so 25 blanks come first. For 79 and 80 characters the quotient is 0, which counts as
// column 1.
TEST(ShowCentered, StartsAtEightyMinusTheLengthDivTwo) {
  const struct {
    int length;
    int column;
  } cases[] = {{10, 35}, {27, 26}, {1, 39}, {2, 39}, {76, 2}, {77, 1}, {78, 1}, {79, 1}, {80, 1}};
  for (const auto& c : cases) {
    Console console;
    console.MoveCursor(3, 1);
    ShowCentered(console, std::string(static_cast<size_t>(c.length), 'x'));
    EXPECT_EQ(console.RowText(3), Blanks(c.column - 1) + std::string(static_cast<size_t>(c.length), 'x'))
        << c.length;
    EXPECT_EQ(console.RowText(4), "") << c.length;
    EXPECT_EQ(console.CursorRow(), 4) << c.length;  // the line end after a full row moves one row only
    EXPECT_EQ(console.CursorColumn(), 1) << c.length;
  }
}

TEST(ShowCentered, TheMessagesOfTheProgram) {
  Console console;
  console.ClearScreen();
  ShowCentered(console, "Presenting");
  ShowCentered(console, "There is no data in memory.");
  EXPECT_EQ(Rows(console, 1, 2),
            (Lines{Blanks(34) + "Presenting", Blanks(25) + "There is no data in memory."}));
}

// Here (80 - 0) div 2 gives column 40, so blanks fill columns 1 to 39 in the current colours.
// RowText still gives "" because it leaves out trailing blanks, so only the cells show how far the
// blanks went.
TEST(ShowCentered, TheEmptyTextMovesToColumn40AndEndsTheLine) {
  Console console;
  console.MoveCursor(7, 1);
  console.SetColor(COLOR_BRIGHT_GREEN, 2);
  ShowCentered(console, "");
  EXPECT_EQ(console.RowText(7), "");
  EXPECT_EQ(console.CellAt(7, 39), (Cell{' ', COLOR_BRIGHT_GREEN, 2}));  // the blanks up to column 40
  EXPECT_EQ(console.CellAt(7, 40), (Cell{' ', COLOR_WHITE, 0}));         // nothing printed there
  EXPECT_EQ(console.CursorRow(), 8);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_GREEN);  // the colours stay as they were
  EXPECT_EQ(console.Background(), 2);
}

TEST(ShowCentered, LongTextsPrintFromTheCursorWithoutBlanksBeforeThem) {
  Console console;
  console.MoveCursor(2, 5);
  ShowCentered(console, std::string(79, 'x'));  // does not fit the rest of row 2: row 3 from column 1
  EXPECT_EQ(Rows(console, 2, 3), (Lines{"", std::string(79, 'x')}));
  EXPECT_EQ(console.CursorRow(), 4);

  // From column 5 a row has 76 columns left, so the 100 characters split into 76 on row 10 and 24
  // on row 11.
  console.MoveCursor(10, 5);
  ShowCentered(console, std::string(100, 'y'));  // longer than a row: from the cursor, wrapping
  EXPECT_EQ(Rows(console, 10, 12), (Lines{Blanks(4) + std::string(76, 'y'), std::string(24, 'y'), ""}));
  EXPECT_EQ(console.CursorRow(), 12);
  EXPECT_EQ(console.CursorColumn(), 1);
}

// The frame adds four columns to the text, a border and a blank on each side. "Saving File" has 11
// characters, so the box is 15 wide and starts at (80 - 15) div 2 = 32, ending at 46.
TEST(ShowBoxedHeading, DrawsTheBoxOnRows1To3InCyanAndLeavesBrightWhite) {
  Console console;
  console.SetColor(COLOR_BRIGHT_WHITE);
  console.ClearScreen();
  ShowBoxedHeading(console, "Saving File");
  EXPECT_EQ(Rows(console, 1, 4), (Lines{Blanks(31) + Cp437("╔═════════════╗"),
                                        Blanks(31) + Cp437("║ Saving File ║"),
                                        Blanks(31) + Cp437("╚═════════════╝"), ""}));
  for (int row = 1; row <= 3; ++row)
    for (int column = 32; column <= 46; ++column) EXPECT_EQ(console.CellAt(row, column).foreground, COLOR_BRIGHT_CYAN);
  // The bottom border is on row 3 and the cursor ends on row 5, so row 4 stays blank between the
  // heading and what follows.
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
}

TEST(ShowBoxedHeading, MainMenuSpansColumns33To45) {
  Console console;
  console.ClearScreen();
  ShowBoxedHeading(console, "Main Menu");
  EXPECT_EQ(Rows(console, 1, 3), (Lines{Blanks(32) + Cp437("╔═══════════╗"), Blanks(32) + Cp437("║ Main Menu ║"),
                                        Blanks(32) + Cp437("╚═══════════╝")}));
}

// Keys ahead of the space are taken from the queue and dropped, so they cannot answer a later
// question.
TEST(WaitForSpace, IgnoresEveryKeyButTheSpaceBar) {
  Console console;
  console.ClearScreen();
  console.PushText("\nax");
  console.PushKey(Key::Ordinary(CHAR_ESC));
  console.PushKey(Key::Extended(SCAN_DOWN));
  console.PushKey(Key::Extended(CHAR_SPACE));  // an extended key whose scan code is 32 is not the space bar
  console.PushText(" q");
  WaitForSpace(console);
  EXPECT_EQ(console.QueuedKeys(), 1u);  // the q typed after the space is left for the next reader
  EXPECT_EQ(console.RowText(25), Blanks(25) + "Press space bar to continue.");
  for (int column = 26; column <= 53; ++column) EXPECT_EQ(console.CellAt(25, column).foreground, COLOR_YELLOW);
  // The prompt's 28 characters fill columns 26 to 53, and the cursor stays right behind them:
  // unlike ShowCentered, the pause does not end the line.
  EXPECT_EQ(console.CursorRow(), 25);
  EXPECT_EQ(console.CursorColumn(), 54);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
}

// The console throws OutOfKeys when a read finds the queue empty, so the exception proves that
// Enter, y and Y were all passed over and that the pause still wanted a key.
TEST(WaitForSpace, DoesNotReturnWithoutTheSpaceBar) {
  Console console;
  console.PushText("\nyY");
  EXPECT_THROW(WaitForSpace(console), OutOfKeys);
}

// Positions count from 1, so N in "YN" is 2. Refused keys are not echoed: the row shows only the
// accepted one.
TEST(ReadKeyFrom, GivesThePositionOfTheKeyAndEchoesItAsACapital) {
  Console console;
  console.ClearScreen();
  console.PushText("xq");
  console.PushKey(Key::Extended('Y'));  // an extended key never counts as a letter
  console.PushText("n");
  EXPECT_EQ(ReadKeyFrom(console, "Continue", "YN"), 2);
  // The blank after the prompt counts in the centring: 9 characters give (80 - 9) div 2 = 35,
  // where the 8 of "Continue" alone would give 36.
  EXPECT_EQ(console.RowText(1), Blanks(34) + "Continue N");
  EXPECT_EQ(console.CellAt(1, 35).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(1, 43).foreground, COLOR_BRIGHT_CYAN);  // the blank after the prompt
  EXPECT_EQ(console.CellAt(1, 44).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.QueuedKeys(), 0u);
}

// Case is ignored on both sides: a typed capital matches a small letter in the list, and a typed
// small letter matches a capital.
TEST(ReadKeyFrom, ComparesWithoutRegardToCaseIncludingTheAccentedLetters) {
  Console console;
  console.PushText("Q");
  EXPECT_EQ(ReadKeyFrom(console, "Answer", "ynq"), 3);
  console.PushKey(Key::Ordinary(132));  // ä answers Ä, echoed as Ä
  EXPECT_EQ(ReadKeyFrom(console, "Answer", "\x8E"), 1);
  EXPECT_EQ(console.CellAt(2, 43).character, 142);
}

TEST(AskYesNo, DoYouWantHardCopy) {
  Console console;
  console.ClearScreen();
  console.MoveCursor(10, 1);
  // The first question drops a and Enter and stops at y. The N stays queued and answers the second
  // question below.
  console.PushText("a\nyN");
  EXPECT_TRUE(AskYesNo(console, "Do you want hard copy"));
  EXPECT_EQ(console.RowText(10), Blanks(24) + "Do you want hard copy (Y/N)? Y");
  EXPECT_EQ(console.CellAt(10, 25).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(10, 53), (Cell{' ', COLOR_BRIGHT_CYAN, COLOR_BLACK}));
  EXPECT_EQ(console.CellAt(10, 54), (Cell{'Y', COLOR_BRIGHT_WHITE, COLOR_BLACK}));
  EXPECT_EQ(console.CursorRow(), 11);
  EXPECT_EQ(console.CursorColumn(), 1);

  EXPECT_FALSE(AskYesNo(console, "Do you want hard copy"));
  EXPECT_EQ(console.RowText(11), Blanks(24) + "Do you want hard copy (Y/N)? N");
}

// Each question uses up its whole typed line, even when it returns only part of it. The ",b" left
// over by AskField therefore does not become the start of the rating.
TEST(AskLineFieldNumber, TheQuestionInCyanTheAnswerInWhite) {
  Console console;
  console.ClearScreen();
  console.PushText("Ann Lee\n  a.txt,b\n12.5 x\n");
  EXPECT_EQ(AskLine(console, "Name? "), "Ann Lee");
  EXPECT_EQ(AskField(console, "File? "), "a.txt");
  EXPECT_EQ(AskNumber(console, "Rating? "), 12.5f);
  EXPECT_EQ(Rows(console, 1, 4), (Lines{"Name? Ann Lee", "File?   a.txt,b", "Rating? 12.5 x", ""}));
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(console.CellAt(row, 1).foreground, COLOR_BRIGHT_CYAN) << row;
    // Column 7 is the first answer column after the six characters of "Name? " and "File? ", but
    // still the question mark of "Rating? ". Column 9 belongs to the answer on all three rows.
    EXPECT_EQ(console.CellAt(row, 7).foreground, row == 3 ? COLOR_BRIGHT_CYAN : COLOR_BRIGHT_WHITE) << row;
    EXPECT_EQ(console.CellAt(row, 9).foreground, COLOR_BRIGHT_WHITE) << row;
  }
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
}

TEST(ShowRefusal, BeepsAndCentresTheMessageInBrightGreen) {
  Console console;
  console.ClearScreen();
  console.MoveCursor(9, 1);
  ShowRefusal(console, "Invalid file name.");
  EXPECT_EQ(console.BeepCount(), 1);
  EXPECT_EQ(console.RowText(9), Blanks(30) + "Invalid file name.");
  EXPECT_EQ(console.CellAt(9, 31).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(console.CursorRow(), 10);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_GREEN);  // stays for what the caller shows next
}

// The beep paints what the model holds: the message is in view while the tone sounds only when it comes
// first. Either way the screen ends the same.
TEST(ShowRefusal, TheMessageIsInViewAtTheBeepOnlyWhenItComesFirst) {
  const struct {
    RefusalOrder order;
    std::string atBeep;
  } cases[] = {
      {RefusalOrder::BeepThenMessage, ""},
      {RefusalOrder::MessageThenBeep, Blanks(32) + "Invalid Answer"},
  };
  for (const auto& test : cases) {
    Console console;
    console.ClearScreen();
    console.PrintText("Number of players in each group? 1");
    console.EndLine();
    ShowRefusal(console, "Invalid Answer", test.order);
    EXPECT_EQ(console.BeepCount(), 1);
    // The question is on the screen in both orders, so an empty row 2 at the beep means that the
    // message was not there yet, not that the snapshot is blank.
    EXPECT_EQ(console.ScreenAtLastBeep().RowText(1), "Number of players in each group? 1");
    EXPECT_EQ(console.ScreenAtLastBeep().RowText(2), test.atBeep);
    EXPECT_EQ(console.RowText(2), Blanks(32) + "Invalid Answer");
    EXPECT_EQ(console.CellAt(2, 33).foreground, COLOR_BRIGHT_GREEN);
    EXPECT_EQ(console.CursorRow(), 3);
  }
}

TEST(ToCapitals, ChangesAToZAndTheSevenAccentedLettersOnly) {
  std::string lower;
  std::string upper;
  for (char c = 'a'; c <= 'z'; ++c) lower += c;
  for (char c = 'A'; c <= 'Z'; ++c) upper += c;
  EXPECT_EQ(ToCapitals(lower), upper);
  EXPECT_EQ(ToCapitals(Cp437("äöüéñåç")), Cp437("ÄÖÜÉÑÅÇ"));
  // The æ stays small although code page 437 has Æ; the other small letters listed here have no
  // capital in it. The signs @ [ ` { sit directly beside the ranges A to Z and a to z, so a bound
  // that is off by one shows up.
  const std::string unchanged = Cp437("ÄÖÜÉÑÅÇàâêëèïîìæôòûùÿáíóúß") + upper + "09 {}@[`~" + "\x01\x7F\xFF";
  EXPECT_EQ(ToCapitals(unchanged), unchanged);
}

}  // namespace
}  // namespace korvala
