// The terminal device (first cut: paints and reads keys; restore on every way out still to come).
#include "console/terminal.h"

#include <curses.h>

#include <clocale>

#include "console/code_page_437.h"

namespace korvala {

namespace {
bool isOpen = false;
}

void RestoreTerminal() {
  if (!isOpen) return;
  isOpen = false;
  endwin();
}

Terminal::Terminal() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  isOpen = true;
}

Terminal::~Terminal() { Close(); }

void Terminal::Close() { RestoreTerminal(); }

void Terminal::Paint(const Screen& screen) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const Cell& cell = screen.At(row, column);
      wchar_t text[2] = {static_cast<wchar_t>(UnicodeOf(cell.character)), 0};
      mvaddnwstr(row - 1, column - 1, text, 1);
    }
  }
  const int column = screen.cursorColumn > SCREEN_COLUMNS ? SCREEN_COLUMNS : screen.cursorColumn;
  move(screen.cursorRow - 1, column - 1);
  curs_set(screen.cursorVisible ? 1 : 0);
  refresh();
}

std::optional<Key> Terminal::ReadKey(KeyWait wait) {
  nodelay(stdscr, wait == KeyWait::NoWait);
  wint_t character = 0;
  const int kind = get_wch(&character);
  if (kind == ERR) return std::nullopt;
  if (kind == KEY_CODE_YES) {
    switch (character) {
      case KEY_UP: return Key::Extended(SCAN_UP);
      case KEY_DOWN: return Key::Extended(SCAN_DOWN);
      case KEY_LEFT: return Key::Extended(SCAN_LEFT);
      case KEY_BACKSPACE: return Key::Ordinary(CHAR_BACKSPACE);
      case KEY_ENTER: return Key::Ordinary(CHAR_ENTER);
      default: return Key::Extended(0);
    }
  }
  if (character == '\n' || character == '\r') return Key::Ordinary(CHAR_ENTER);
  if (character == 127) return Key::Ordinary(CHAR_BACKSPACE);
  if (character < 32) return Key::Ordinary(static_cast<unsigned char>(character));
  if (auto code = FromUnicode(static_cast<char32_t>(character))) return Key::Ordinary(*code);
  return std::nullopt;
}

void Terminal::Beep() { beep(); }

}  // namespace korvala
