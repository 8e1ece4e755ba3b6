// The screen model: 25 x 80 cells of code page 437 characters with colours, and the cursor.
#pragma once

#include <array>
#include <string>

namespace korvala {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int TEXT_ROWS = 24;  // rows 1 to 24 scroll; row 25 never does

// Colour numbers of the 16 standard text colours that the program uses.
constexpr int COLOR_BLACK = 0;
constexpr int COLOR_WHITE = 7;
constexpr int COLOR_BRIGHT_GREEN = 10;
constexpr int COLOR_BRIGHT_CYAN = 11;
constexpr int COLOR_YELLOW = 14;
constexpr int COLOR_BRIGHT_WHITE = 15;

struct Cell {
  unsigned char character = ' ';
  unsigned char foreground = COLOR_WHITE;
  unsigned char background = COLOR_BLACK;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
  int cursorRow = 1;     // 1 to 25
  int cursorColumn = 1;  // 1 to 81; 81 means "after column 80", the next character wraps
  bool cursorVisible = true;

  Cell& At(int row, int column) { return cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)]; }
  const Cell& At(int row, int column) const {
    return cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
  }
  // The characters of one row, trailing blanks removed (for tests and notices).
  std::string RowText(int row) const;
};

}  // namespace korvala
