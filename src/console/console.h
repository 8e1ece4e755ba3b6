// The Console: the screen model with its printing rules, the keyboard queue and the optional real terminal.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/key.h"
#include "console/screen.h"

namespace korvala {

class Terminal;

using Clock = std::chrono::steady_clock;

// How long the program pauses from the start of a beep: the tone lasts about a quarter of a second.
constexpr auto BEEP_PAUSE = std::chrono::milliseconds(440);

// How a wait beside the keyboard ended.
enum class WaitEnd { Ready, Deadline, Esc };

// Waits in poll, costing no processor time, until the descriptor is ready for the poll events or the
// deadline passes; a descriptor of -1 waits for the deadline alone. True when the descriptor is ready.
bool AwaitDescriptor(int fd, short events, Clock::time_point deadline);

// A test that waits for a key it never pushed fails at once instead of hanging.
struct OutOfKeys : std::logic_error {
  OutOfKeys() : std::logic_error("the program waited for a key, but none was left") {}
};

class Console {
 public:
  // Fills all 25 rows with blanks in the current colours; cursor to row 1, column 1.
  void ClearScreen();
  // Sets the foreground (0 to 15) and, when given, the background (0 to 7).
  void SetColor(int foreground);
  void SetColor(int foreground, int background);
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  // Puts the cursor at row 1-25, column 1-80.
  void MoveCursor(int row, int column);
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return screen_.cursorVisible; }
  int CursorRow() const { return screen_.cursorRow; }
  int CursorColumn() const { return screen_.cursorColumn; }
  // Prints at the cursor: a text of at most 80 characters that does not fit the rest of the row starts
  // on the next row; a longer one wraps after column 80.
  void PrintText(std::string_view text);
  // Cursor to column 1 of the next row; the row after 24 scrolls rows 1 to 24.
  void EndLine();
  // Moves to column n by printing blanks (a line end first when the cursor is beyond it).
  void TabTo(int n);
  // Line entry takes back a typed character: the cursor moves one column left and that cell becomes blank.
  void EraseBack();

  // The next key waiting, without waiting; nothing when none is waiting.
  std::optional<Key> PollKey();
  // Whether Esc was pressed since the last look, without waiting: the keys queued are read at once, the
  // terminal at most once a millisecond (a look in between costs a clock reading, no system call). Keys
  // other than Esc read on the way are discarded; keys after the Esc stay queued for the next reader.
  // A terminal that has gone throws TerminalLost here as in every wait, so that a search ends with it.
  // EscLook::Now reads the terminal whenever it was read last: the one look before a search ends.
  enum class EscLook { Throttled, Now };
  bool EscPressed(EscLook look = EscLook::Throttled);
  // Waits for the next key. The terminal is painted first. Without a terminal and with no key queued,
  // throws OutOfKeys.
  Key WaitKey();
  // Waits until the descriptor is ready for the poll events, the deadline passes or Esc is typed,
  // costing no processor time: the program's waits for the print system. Keys typed meanwhile stay
  // queued, in order, for what follows; an Esc (queued or typed) ends the wait and takes the keys queued
  // before it along, as Esc at a retry message does. Without a terminal only the queue is looked at.
  WaitEnd AwaitDescriptorOrEsc(int fd, short events, Clock::time_point deadline);
  // Queues keys as if typed ahead (tests, and the terminal's own reading).
  void PushKey(Key key) { keys_.push_back(key); }
  void PushText(std::string_view text);
  size_t QueuedKeys() const { return keys_.size(); }

  // Paints what the model holds, sounds the beep and goes on BEEP_PAUSE after it began; keys typed
  // meanwhile stay queued, in order. So what a screen shows before its beep is in view while the tone
  // sounds, whatever the handler. Without a terminal it only counts and keeps the model, so that tests
  // do not wait.
  void Beep();
  int BeepCount() const { return beepCount_; }
  // The model as the last beep painted it: what the user saw while the tone sounded.
  const Screen& ScreenAtLastBeep() const { return screenAtLastBeep_; }

  // Paints the model on the terminal now. WaitKey does it before every wait; a handler calls it where it
  // shows something and then works without waiting (the sorting message, an echoed answer, a new split).
  // Without a terminal it does nothing.
  void Refresh();
  void AttachTerminal(Terminal* terminal) { terminal_ = terminal; }

  const Screen& GetScreen() const { return screen_; }
  std::string RowText(int row) const { return screen_.RowText(row); }
  const Cell& CellAt(int row, int column) const { return screen_.At(row, column); }

 private:
  void PutCharacter(unsigned char character);
  void NextRow();
  // Moves every key the terminal holds into the queue.
  void QueueTypedKeys();
  // Takes the first Esc in the queue and the keys before it; false when there is none.
  bool TakeQueuedEsc();

  Screen screen_;
  int foreground_ = COLOR_WHITE;
  int background_ = COLOR_BLACK;
  std::deque<Key> keys_;
  int beepCount_ = 0;
  Screen screenAtLastBeep_;
  Terminal* terminal_ = nullptr;
  Clock::time_point lastEscLook_{};
};

}  // namespace korvala
