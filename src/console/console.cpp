// The Console's printing rules on the screen model, and its keyboard queue.
#include "console/console.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "console/terminal.h"

namespace korvala {

bool AwaitDescriptor(int fd, short events, Clock::time_point deadline) {
  pollfd watched{fd, events, 0};
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return fd >= 0 && ::poll(&watched, 1, 0) > 0;
    const int ready =
        ::poll(fd >= 0 ? &watched : nullptr, fd >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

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

bool Console::EscPressed(EscLook look) {
  while (!keys_.empty()) {
    const Key key = keys_.front();
    keys_.pop_front();
    if (key.Is(CHAR_ESC)) return true;
  }
  if (terminal_ == nullptr) return false;
  const auto now = std::chrono::steady_clock::now();
  if (look == EscLook::Throttled && now - lastEscLook_ < ESC_LOOK_INTERVAL) return false;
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

void Console::QueueTypedKeys() {
  if (terminal_ == nullptr) return;
  while (const std::optional<Key> key = terminal_->ReadKey(KeyWait::NoWait)) keys_.push_back(*key);
}

bool Console::TakeQueuedEsc() {
  const auto esc = std::find_if(keys_.begin(), keys_.end(), [](Key key) { return key.Is(CHAR_ESC); });
  if (esc == keys_.end()) return false;
  keys_.erase(keys_.begin(), esc + 1);
  return true;
}

WaitEnd Console::AwaitDescriptorOrEsc(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    QueueTypedKeys();
    if (TakeQueuedEsc()) return WaitEnd::Esc;
    const bool ready =
        terminal_ != nullptr ? terminal_->AwaitInput(deadline, fd, events) : AwaitDescriptor(fd, events, deadline);
    if (ready) return WaitEnd::Ready;
    if (Clock::now() >= deadline) {
      QueueTypedKeys();
      return TakeQueuedEsc() ? WaitEnd::Esc : WaitEnd::Deadline;
    }
  }
}

void Console::PushText(std::string_view text) {
  for (char character : text) {
    const auto code = static_cast<unsigned char>(character);
    PushKey(Key::Ordinary(code == '\n' ? CHAR_ENTER : code));
  }
}

// The screen is painted before the tone: the program shows nothing new until the pause ends, and a
// message shown before the beep must not come half a second after it. The tone is the terminal's bell;
// the pause after it is the program's, in the kernel, reading the keys typed meanwhile so that none is
// lost.
void Console::Beep() {
  ++beepCount_;
  screenAtLastBeep_ = screen_;
  if (terminal_ == nullptr) return;
  terminal_->Paint(screen_);
  const auto goOn = Clock::now() + BEEP_PAUSE;
  terminal_->Beep();
  while (Clock::now() < goOn) {
    QueueTypedKeys();
    terminal_->AwaitInput(goOn);
  }
  QueueTypedKeys();
}

void Console::Refresh() {
  if (terminal_ != nullptr) terminal_->Paint(screen_);
}

}  // namespace korvala
