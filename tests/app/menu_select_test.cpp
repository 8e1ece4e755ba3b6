// The menu selector: drawing, the highlight bar, arrows, the letter search and what it leaves behind.
#include "app/menu_select.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_program.h"
#include "console/console.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using korvala::testing::Rows;
using Lines = std::vector<std::string>;

// Arrows are extended keys, known by scan code, while Enter is an ordinary character. The selector
// must tell the two kinds apart even when their codes are equal.
constexpr Key UP = Key::Extended(SCAN_UP);
constexpr Key DOWN = Key::Extended(SCAN_DOWN);
constexpr Key ENTER = Key::Ordinary(CHAR_ENTER);

std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// Runs the main menu's selector on a cleared screen with its boxed heading, the way the menu loop does.
int SelectFromMainMenu(Console& console, const std::vector<Key>& keys) {
  // The colours are set before clearing because the cleared cells take them, and the tests compare
  // those cells.
  console.SetColor(COLOR_BRIGHT_WHITE, COLOR_BLACK);
  console.ClearScreen();
  console.MoveCursor(5, 1);
  for (Key key : keys) console.PushKey(key);
  // Zeros ask the selector to find the place itself: the top is the cursor's row, 5, and the left
  // edge centres the longest item, (80 - 30) / 2 = 25. Both are handed back through the arguments.
  int left = 0;
  int top = 0;
  const int chosen = MenuSelect(console, MENU_ITEMS, left, top);
  EXPECT_EQ(left, 25);
  EXPECT_EQ(top, 5);
  EXPECT_EQ(console.QueuedKeys(), 0u);
  return chosen;
}

// The cast keeps codes above 127 positive where char is signed.
std::vector<Key> Letters(std::string_view letters) {
  std::vector<Key> keys;
  for (char c : letters) keys.push_back(Key::Ordinary(static_cast<unsigned char>(c)));
  return keys;
}

// The letter search ignores case, starts behind the current item and wraps. S goes to item 4, a
// second S to 7 and a third back to 4; "s c" gives 8 and not 3, because the search for C starts
// from item 4. A letter with no match leaves the bar where it is.
TEST(MenuSelect, MovesTheBarWithTheArrowsAndFirstLetters) {
  const struct {
    const char* moves;
    std::vector<Key> keys;
    int chosen;
  } cases[] = {
      {"Enter at once", {}, 1},
      {"Down x8", std::vector<Key>(8, DOWN), 9},
      {"Down x9", std::vector<Key>(9, DOWN), 1},
      {"Up on item 1", {UP}, 9},
      {"Up, Up", {UP, UP}, 8},
      {"Down, Up", {DOWN, UP}, 1},
      {"S", Letters("S"), 4},
      {"S S", Letters("SS"), 7},
      {"S S S", Letters("SSS"), 4},
      {"C", Letters("C"), 3},
      {"C C", Letters("CC"), 8},
      {"C C C", Letters("CCC"), 3},
      {"e", Letters("e"), 9},
      {"E", Letters("E"), 9},
      {"s c", Letters("sc"), 8},
      {"I on Input players", Letters("I"), 1},
      {"D D: the only item with D stays", Letters("DD"), 2},
      {"l p", Letters("lp"), 6},
      {"Down x3, I: wraps past the end", {DOWN, DOWN, DOWN, Key::Ordinary('i')}, 1},
      {"no item begins with x, Esc, 1 or space", Letters("x\x1b" "1 "), 1},
      {"a function key and Page Down", {Key::Extended(59), Key::Extended(81), Key::Extended(CHAR_ENTER)}, 1},
      {"an extended key with the scan code of S", {Key::Extended('S')}, 1},
  };
  // Each case gets a new Console and has the closing Enter added here. In the last two cases,
  // extended keys that share a code with Enter or S must do nothing. The literal with Esc is split
  // because its hex escape would otherwise take in the digit 1.
  for (const auto& c : cases) {
    Console console;
    std::vector<Key> keys = c.keys;
    keys.push_back(ENTER);
    EXPECT_EQ(SelectFromMainMenu(console, keys), c.chosen) << c.moves;
  }
}

// Three Downs lead to item 4, which is row 5 + 3 = 8. Every cell of the nine rows is checked, so a
// bar left behind on a row it passed would show up.
TEST(MenuSelect, DrawsTheMainMenuWithTheBarOnTheCurrentItem) {
  Console console;
  SelectFromMainMenu(console, {DOWN, DOWN, DOWN, ENTER});
  EXPECT_EQ(Rows(console, 4, 14), (Lines{"",
                                         Blanks(24) + "Input players",
                                         Blanks(24) + "Delete players",
                                         Blanks(24) + "Correct ratings",
                                         Blanks(24) + "Save file",
                                         Blanks(24) + "Load file",
                                         Blanks(24) + "Print sorted file",
                                         Blanks(24) + "Select groups by equal players",
                                         Blanks(24) + "Create equal teams",
                                         Blanks(24) + "Exit program",
                                         ""}));
  const Cell normal{' ', COLOR_BRIGHT_WHITE, COLOR_BLACK};
  for (int row = 5; row <= 13; ++row) {
    const bool highlighted = row == 8;
    // The bar reaches from one cell before the text to one cell past the longest item: 25 - 1 = 24
    // to 25 + 30 = 55. Columns 23 and 56 must stay untouched.
    for (int column = 24; column <= 55; ++column) {
      const Cell& cell = console.CellAt(row, column);
      EXPECT_EQ(cell.foreground, highlighted ? COLOR_BLACK : COLOR_BRIGHT_WHITE) << row << "," << column;
      EXPECT_EQ(cell.background, highlighted ? COLOR_WHITE : COLOR_BLACK) << row << "," << column;
    }
    EXPECT_EQ(console.CellAt(row, 23), normal) << row;
    EXPECT_EQ(console.CellAt(row, 56), normal) << row;
  }
  EXPECT_EQ(console.CellAt(8, 25), (Cell{'S', COLOR_BLACK, COLOR_WHITE}));
  EXPECT_EQ(console.CellAt(8, 55), (Cell{' ', COLOR_BLACK, COLOR_WHITE}));  // the bar runs past the text
}

TEST(MenuSelect, LeavesTheCursorHiddenTwoRowsBelowInBrightWhiteOnBlack) {
  Console console;
  EXPECT_TRUE(console.CursorVisible());
  SelectFromMainMenu(console, {DOWN, ENTER});
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.Background(), COLOR_BLACK);
  // The nine items fill rows 5 to 13, and the cursor is left two rows below the last.
  EXPECT_EQ(console.CursorRow(), 15);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CellAt(6, 24).background, COLOR_WHITE);  // the chosen item stays highlighted
}

// Only two items count, so the second Down wraps to Alpha, the g finds nothing although Gamma
// stands behind the gap, and the last Down gives Beta. The width also comes from the visible items
// alone.
TEST(MenuSelect, TheItemsEndAtTheFirstEmptyText) {
  const std::array<std::string_view, 4> items = {"Alpha", "Beta", "", "Gamma"};
  Console console;
  console.ClearScreen();
  console.MoveCursor(3, 1);
  for (Key key : {DOWN, DOWN, Key::Ordinary('g'), DOWN, ENTER}) console.PushKey(key);
  int left = 0;
  int top = 0;
  EXPECT_EQ(MenuSelect(console, items, left, top), 2);
  EXPECT_EQ(left, 37);  // (80 - 5) div 2
  EXPECT_EQ(top, 3);
  EXPECT_EQ(Rows(console, 3, 5), (Lines{Blanks(36) + "Alpha", Blanks(36) + "Beta", ""}));
  EXPECT_EQ(console.CellAt(4, 36).background, COLOR_WHITE);
  EXPECT_EQ(console.CellAt(4, 42).background, COLOR_WHITE);  // left + w
  EXPECT_EQ(console.CellAt(4, 43).background, COLOR_BLACK);
  EXPECT_EQ(console.CursorRow(), 6);
}

// Left and top are given here, so the cursor's row is not used. Nine items from row 20 would end
// in row 28; the top moves up to 24 - 9 + 1 = 16, while the left edge stays at 10.
TEST(MenuSelect, AListThatWouldPassRow24MovesUp) {
  Console console;
  console.ClearScreen();
  console.PushKey(UP);
  console.PushKey(ENTER);
  int left = 10;
  int top = 20;
  EXPECT_EQ(MenuSelect(console, MENU_ITEMS, left, top), 9);
  EXPECT_EQ(top, 16);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(console.RowText(16), Blanks(9) + "Input players");
  EXPECT_EQ(console.RowText(24), Blanks(9) + "Exit program");
  EXPECT_EQ(console.CellAt(24, 9).background, COLOR_WHITE);
  EXPECT_EQ(console.CellAt(24, 40).background, COLOR_WHITE);
  EXPECT_EQ(console.CellAt(24, 41).background, COLOR_BLACK);
  EXPECT_EQ(console.RowText(25), "");
  EXPECT_EQ(console.CursorRow(), 25);  // two rows below the last item would be row 26: the last row instead
}

// The key is the small letter of item 1, where the bar already stands. The search goes on to item
// 3, whose capital has another code, 0x8E; without folding the bar would stay on item 1.
TEST(MenuSelect, TheLetterSearchFoldsTheAccentedLettersToo) {
  const std::array<std::string_view, 3> items = {"\x84pple", "Birch", "\x8E" "lder"};  // äpple, Birch, Älder
  Console console;
  for (Key key : {Key::Ordinary(0x84), ENTER}) console.PushKey(key);
  int left = 0;
  int top = 0;
  EXPECT_EQ(MenuSelect(console, items, left, top), 3);
}

// The first text is empty, so the list ends before it begins. Items count from 1, which leaves 0
// free to mean that nothing was chosen.
TEST(MenuSelect, AListWithoutItemsGivesNothingToChoose) {
  const std::array<std::string_view, 2> items = {"", "Hidden"};
  Console console;
  console.PushKey(ENTER);
  int left = 0;
  int top = 0;
  EXPECT_EQ(MenuSelect(console, items, left, top), 0);
  EXPECT_EQ(console.RowText(1), "");
}

}  // namespace
}  // namespace korvala
