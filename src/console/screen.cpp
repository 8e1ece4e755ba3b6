// The screen model's row text.
#include "console/screen.h"

namespace korvala {

std::string Screen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= SCREEN_COLUMNS; ++column) text.push_back(static_cast<char>(At(row, column).character));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace korvala
