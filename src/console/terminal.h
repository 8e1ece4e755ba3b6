// The real terminal (ncursesw): paints the screen model and reads keys. Nothing else touches the terminal.
#pragma once

#include <optional>

#include "console/key.h"
#include "console/screen.h"

namespace korvala {

enum class KeyWait { Block, NoWait };

class Terminal {
 public:
  // Takes over the terminal on standard input and output.
  Terminal();
  // Restores the terminal (same as Close).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Shows the screen model: code page 437 as Unicode, the 16 colours, the cursor.
  void Paint(const Screen& screen);
  // The next key: blocks until one comes, or gives nothing at once when none is waiting.
  std::optional<Key> ReadKey(KeyWait wait);
  // The terminal bell.
  void Beep();
  // Restores the terminal as it was; safe to call more than once.
  void Close();
};

// Restores the terminal on every way out; idempotent, callable from signal handlers and atexit.
void RestoreTerminal();

}  // namespace korvala
