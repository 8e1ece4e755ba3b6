// The screen model's printing rules: the fit rule, wrapping, the scroll of rows 1 to 24, TabTo, colours.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/console_test_support.h"

namespace korvala {
namespace {

using korvala::testing::Rows;

std::string Digits(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

TEST(ConsolePrintText, TextThatDoesNotFitStartsOnTheNextRow) {
  Console console;
  console.MoveCursor(1, 60);
  console.PrintText(std::string(30, 'x'));
  EXPECT_EQ(console.RowText(2), std::string(30, 'x'));
  EXPECT_EQ(console.RowText(1), "");
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 31);
}

TEST(ConsolePrintText, TextLongerThanARowStartsWhereTheCursorIsAndWraps) {
  Console console;
  console.MoveCursor(1, 60);
  const std::string text = Digits(100);
  console.PrintText(text);
  EXPECT_EQ(console.RowText(1), std::string(59, ' ') + text.substr(0, 21));
  EXPECT_EQ(console.RowText(2), text.substr(21));
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 80);

  Console longLine;
  longLine.PrintText(Digits(81));
  EXPECT_EQ(Rows(longLine, 1, 2), (std::vector<std::string>{Digits(80), "0"}));
}

// A text that ends in column 80 leaves the cursor after column 80; whatever comes next starts the next
// row, and a line end then moves only one row.
TEST(ConsolePrintText, TextEndingInColumn80LeavesTheCursorAfterIt) {
  Console console;
  console.MoveCursor(3, 60);
  console.PrintText(std::string(21, 'x'));  // exactly fits: columns 60 to 80
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.CursorColumn(), 81);
  console.EndLine();
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(console.CursorColumn(), 1);

  console.PrintText(std::string(80, 'y'));
  console.PrintText("z");
  EXPECT_EQ(Rows(console, 4, 5), (std::vector<std::string>{std::string(80, 'y'), "z"}));

  console.MoveCursor(7, 1);
  console.PrintText(std::string(80, 'w'));
  console.PrintText("");  // nothing to print moves nothing
  EXPECT_EQ(console.CursorRow(), 7);
  console.TabTo(10);
  EXPECT_EQ(console.CursorRow(), 8);
  EXPECT_EQ(console.CursorColumn(), 10);
  EXPECT_EQ(console.RowText(8), "");
}

TEST(ConsolePrintText, CellsTakeTheCurrentColours) {
  Console console;
  console.SetColor(COLOR_YELLOW, 1);
  console.PrintText("a");
  console.SetColor(COLOR_BRIGHT_GREEN);  // the foreground alone leaves the background
  console.PrintText("b");
  EXPECT_EQ(console.CellAt(1, 1), (Cell{'a', COLOR_YELLOW, 1}));
  EXPECT_EQ(console.CellAt(1, 2), (Cell{'b', COLOR_BRIGHT_GREEN, 1}));
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_GREEN);
  EXPECT_EQ(console.Background(), 1);
  console.SetColor(COLOR_BLACK, COLOR_WHITE);
  EXPECT_EQ(console.Background(), COLOR_WHITE);
}

// Rows 1 to 24 scroll; row 25 is never touched.
TEST(ConsoleScroll, ALineEndOnRow24ScrollsRows1To24) {
  Console console;
  for (int row = 1; row <= 24; ++row) {
    console.MoveCursor(row, 1);
    console.PrintText("row " + std::to_string(row));
  }
  console.MoveCursor(25, 26);
  console.PrintText("bottom");
  console.MoveCursor(24, 7);
  console.SetColor(COLOR_BRIGHT_WHITE, 2);
  console.EndLine();

  EXPECT_EQ(console.RowText(1), "row 2");
  EXPECT_EQ(console.RowText(23), "row 24");
  EXPECT_EQ(console.RowText(24), "");
  EXPECT_EQ(console.RowText(25), std::string(25, ' ') + "bottom");
  EXPECT_EQ(console.CellAt(24, 80), (Cell{' ', COLOR_BRIGHT_WHITE, 2}));  // the new row in the current colours
  EXPECT_EQ(console.CellAt(23, 1), (Cell{'r', COLOR_WHITE, 0}));          // the moved row keeps its own
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(ConsoleScroll, WrappingPastRow24ScrollsToo) {
  Console console;
  console.MoveCursor(1, 1);
  console.PrintText("lost");
  console.MoveCursor(25, 1);
  console.PrintText("stays");
  console.MoveCursor(24, 1);
  const std::string text = Digits(100);
  console.PrintText(text);
  EXPECT_EQ(console.RowText(1), "");
  EXPECT_EQ(Rows(console, 23, 25), (std::vector<std::string>{text.substr(0, 80), text.substr(80), "stays"}));

  console.MoveCursor(24, 70);
  console.PrintText(std::string(20, 'x'));  // does not fit: a line end first, which scrolls
  EXPECT_EQ(Rows(console, 22, 25),
            (std::vector<std::string>{text.substr(0, 80), text.substr(80), std::string(20, 'x'), "stays"}));
}

TEST(ConsoleClearScreen, ClearsAll25RowsInTheCurrentColours) {
  Console console;
  console.MoveCursor(25, 26);
  console.PrintText("Press space bar to continue.");
  console.MoveCursor(10, 10);
  console.PrintText("text");
  console.SetColor(COLOR_BRIGHT_WHITE, 4);
  console.ClearScreen();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    EXPECT_EQ(console.RowText(row), "") << row;
    EXPECT_EQ(console.CellAt(row, 1), (Cell{' ', COLOR_BRIGHT_WHITE, 4})) << row;
    EXPECT_EQ(console.CellAt(row, 80), (Cell{' ', COLOR_BRIGHT_WHITE, 4})) << row;
  }
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(ConsoleTabTo, ReachesTheTargetColumnByTheRule) {
  const struct {
    int startColumn;
    int n;
    int rowsDown;
    int column;
    int blanks;
  } cases[] = {
      {6, 20, 0, 20, 14},   // after a name of 5 characters
      {20, 20, 0, 20, 0},   // already there: nothing printed
      {21, 20, 1, 20, 19},  // beyond it: the next row, then 19 blanks
      {25, 20, 1, 20, 19},
      {1, 0, 0, 1, 0},      {5, 0, 1, 1, 0},     {1, 300, 0, 1, 0},    {5, 300, 1, 1, 0},
      {5, -3, 1, 1, 0},     {1, 1, 0, 1, 0},     {1, 80, 0, 80, 79},   {1, 81, 0, 1, 0},
      {1, 100, 0, 20, 19},  {25, 100, 1, 20, 19}, {1, 256, 0, 16, 15}, {5, 257, 1, 1, 0},
      {81, 80, 1, 80, 79},  // after a text ending in column 80
      {81, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    Console console;
    console.MoveCursor(5, 1);
    console.PrintText(std::string(static_cast<size_t>(c.startColumn - 1), 'x'));
    console.SetColor(COLOR_BRIGHT_WHITE, 3);
    console.TabTo(c.n);
    const std::string where = "TabTo " + std::to_string(c.n) + " from column " + std::to_string(c.startColumn);
    EXPECT_EQ(console.CursorRow(), 5 + c.rowsDown) << where;
    EXPECT_EQ(console.CursorColumn(), c.column) << where;
    const int row = 5 + c.rowsDown;
    const int firstBlank = c.rowsDown == 0 ? c.startColumn : 1;
    int blanks = 0;
    for (int column = 1; column <= 80; ++column) blanks += console.CellAt(row, column).background == 3;
    EXPECT_EQ(blanks, c.blanks) << where;
    if (c.blanks > 0) {
      EXPECT_EQ(console.CellAt(row, firstBlank), (Cell{' ', COLOR_BRIGHT_WHITE, 3})) << where;
    }
  }
}

TEST(ConsoleEraseBack, BlanksTheCellBeforeTheCursorAcrossARowEnd) {
  Console console;
  console.MoveCursor(2, 80);
  console.PrintText("ab");  // a at 2,80 would not fit with b: a line end first
  EXPECT_EQ(console.RowText(3), "ab");
  console.MoveCursor(2, 79);
  console.PrintText("c");
  console.PrintText("d");   // d in column 80; then e wraps
  console.PrintText("e");
  EXPECT_EQ(console.CellAt(3, 1).character, 'e');
  console.MoveCursor(3, 2);
  console.SetColor(COLOR_BRIGHT_WHITE, 5);
  console.EraseBack();
  console.EraseBack();
  EXPECT_EQ(console.CellAt(3, 1), (Cell{' ', COLOR_BRIGHT_WHITE, 5}));
  EXPECT_EQ(console.CellAt(2, 80), (Cell{' ', COLOR_BRIGHT_WHITE, 5}));
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 80);
}

TEST(ConsoleKeys, TypeAheadComesFirstAndAnEmptyQueueFailsAtOnce) {
  Console console;
  EXPECT_FALSE(console.PollKey().has_value());
  console.PushText("a\n");
  console.PushKey(Key::Extended(SCAN_UP));
  EXPECT_EQ(console.PollKey(), Key::Ordinary('a'));
  EXPECT_EQ(console.WaitKey(), Key::Ordinary(CHAR_ENTER));
  EXPECT_EQ(console.WaitKey(), Key::Extended(SCAN_UP));
  EXPECT_EQ(console.QueuedKeys(), 0u);
  EXPECT_THROW(console.WaitKey(), OutOfKeys);
  console.Beep();
  EXPECT_EQ(console.BeepCount(), 1);
}

// A look for Esc reads every queued key up to the Esc: the others are discarded, the keys after the Esc stay.
TEST(ConsoleKeys, EscPressedReadsTheQueueUpToTheEsc) {
  Console console;
  EXPECT_FALSE(console.EscPressed());
  console.PushText("a\n");
  console.PushKey(Key::Extended(CHAR_ESC));  // an extended key with scan code 27 is no Esc
  console.PushText("\x1b" "y ");
  EXPECT_TRUE(console.EscPressed());
  EXPECT_EQ(console.QueuedKeys(), 2u);
  EXPECT_EQ(console.WaitKey(), Key::Ordinary('y'));
  EXPECT_FALSE(console.EscPressed());
  EXPECT_EQ(console.QueuedKeys(), 0u);
}

}  // namespace
}  // namespace korvala
