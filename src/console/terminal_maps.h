// The terminal device's pure maps: the terminal library's key codes to keys, and the 16 text colours to its
// colour numbers, colour pairs and attributes. Kept apart from the device so that they can be tested.
#pragma once

#include <cwchar>
#include <optional>
#include <vector>

#include "console/key.h"
#include "console/screen.h"

namespace korvala {

// A function key (get_wch gave KEY_CODE_YES) as an extended key with its usual scan code, Backspace and
// the keypad's Enter as those ordinary keys; nothing for a function key the program has no code for.
std::optional<Key> FunctionKeyOf(wint_t code);
// The keys of a typed character: a control character (below 32, and 127) is its key, with Ctrl-J as Enter
// and 127 as Backspace; any other character is its code page 437 text (CodePage437TextOf), one Key::Text
// per byte: a control code's glyph is text too, and œ gives o and e. None for a character without a form.
std::vector<Key> CharacterKeysOf(wint_t code);

// How the terminal shows the 16 text colours: all 16, the 8 with bold for the bright ones, or none.
enum class ColorMode { Sixteen, EightWithBold, Monochrome };

// The terminal library's number for a text colour 0 to 15 (it swaps blue and red, and cyan and brown).
short CursesColor(int color);
// The colour pair set up for a foreground 0 to 15 and a background 0 to 7; white on black is pair 0, the
// terminal's default pair.
short PairOf(int foreground, int background);

// What a cell's colours become on the terminal.
struct CellLook {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};
CellLook LookOf(const Cell& cell, ColorMode mode);

}  // namespace korvala
