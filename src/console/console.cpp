// The Console's printing rules on the screen model, and its keyboard queue.
#include "console/console.h"

#include "console/terminal.h"

namespace korvala {

void Console::ClearScreen() {
  for (auto& row : screen_.cells)
    for (auto& cell : row)
      cell = Cell{' ', static_cast<unsigned char>(foreground_), static_cast<unsigned char>(background_)};
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;
}

void Console::SetColor(int foreground) { foreground_ = foreground & 15; }

void Console::SetColor(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void Console::MoveCursor(int row, int column) {
  screen_.cursorRow = row < 1 ? 1 : (row > SCREEN_ROWS ? SCREEN_ROWS : row);
  screen_.cursorColumn = column < 1 ? 1 : (column > SCREEN_COLUMNS ? SCREEN_COLUMNS : column);
}

void Console::SetCursorVisible(bool visible) { screen_.cursorVisible = visible; }

// The row after 24 scrolls rows 1 to 24 up; row 25 is never touched. A line end on row 25 itself
// leaves the cursor on row 24, the last row of the text area.
void Console::NextRow() {
  screen_.cursorColumn = 1;
  if (screen_.cursorRow < TEXT_ROWS) {
    ++screen_.cursorRow;
    return;
  }
  for (int row = 1; row < TEXT_ROWS; ++row) screen_.cells[static_cast<size_t>(row - 1)] = screen_.cells[static_cast<size_t>(row)];
  for (auto& cell : screen_.cells[TEXT_ROWS - 1])
    cell = Cell{' ', static_cast<unsigned char>(foreground_), static_cast<unsigned char>(background_)};
  screen_.cursorRow = TEXT_ROWS;
}

// A character after column 80 goes to column 1 of the next row. The cursor may rest at column 81
// ("after the last column") so that a text ending in column 80 does not move to the next row on its own.
void Console::PutCharacter(unsigned char character) {
  if (screen_.cursorColumn > SCREEN_COLUMNS) NextRow();
  screen_.At(screen_.cursorRow, screen_.cursorColumn) =
      Cell{character, static_cast<unsigned char>(foreground_), static_cast<unsigned char>(background_)};
  ++screen_.cursorColumn;
}

void Console::PrintText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (length <= SCREEN_COLUMNS && screen_.cursorColumn + length - 1 > SCREEN_COLUMNS) NextRow();
  for (char character : text) PutCharacter(static_cast<unsigned char>(character));
}

void Console::EndLine() { NextRow(); }

void Console::TabTo(int n) {
  const int target = (n >= 1 && n <= 256) ? ((n - 1) % SCREEN_COLUMNS) + 1 : 1;
  if (screen_.cursorColumn > target) NextRow();
  while (screen_.cursorColumn < target) PutCharacter(' ');
}

void Console::EraseBack() {
  if (screen_.cursorColumn > 1) {
    --screen_.cursorColumn;
  } else if (screen_.cursorRow > 1) {
    --screen_.cursorRow;
    screen_.cursorColumn = SCREEN_COLUMNS;
  } else {
    return;
  }
  screen_.At(screen_.cursorRow, screen_.cursorColumn) =
      Cell{' ', static_cast<unsigned char>(foreground_), static_cast<unsigned char>(background_)};
}

std::optional<Key> Console::PollKey() {
  if (!keys_.empty()) {
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  if (terminal_ != nullptr) return terminal_->ReadKey(KeyWait::NoWait);
  return std::nullopt;
}

namespace {

// The terminal is read for Esc at most this often: rarely enough not to slow the team search, often
// enough that Esc stops it at once.
constexpr auto ESC_LOOK_INTERVAL = std::chrono::milliseconds(1);

}  // namespace

bool Console::EscPressed() {
  while (!keys_.empty()) {
    const Key key = keys_.front();
    keys_.pop_front();
    if (key.Is(CHAR_ESC)) return true;
  }
  if (terminal_ == nullptr) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastEscLook_ < ESC_LOOK_INTERVAL) return false;
  lastEscLook_ = now;
  while (const std::optional<Key> key = terminal_->ReadKey(KeyWait::NoWait))
    if (key->Is(CHAR_ESC)) return true;
  return false;
}

Key Console::WaitKey() {
  if (!keys_.empty()) {
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  if (terminal_ == nullptr) throw OutOfKeys();
  terminal_->Paint(screen_);
  for (;;) {
    if (auto key = terminal_->ReadKey(KeyWait::Block)) return *key;
  }
}

void Console::PushText(std::string_view text) {
  for (char character : text) {
    const auto code = static_cast<unsigned char>(character);
    PushKey(Key::Ordinary(code == '\n' ? CHAR_ENTER : code));
  }
}

void Console::Beep() {
  ++beepCount_;
  if (terminal_ != nullptr) terminal_->Beep();
}

void Console::Refresh() {
  if (terminal_ != nullptr) terminal_->Paint(screen_);
}

}  // namespace korvala
