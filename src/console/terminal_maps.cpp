// The terminal device's pure maps: key codes to keys, text colours to colour pairs and attributes.
#include "console/terminal_maps.h"

#include <array>

#include "console/transliteration.h"

// curses.h defines COLOR_BLACK .. COLOR_WHITE as macros, so it comes after every header of ours; below,
// COLOR_* are the curses colours.
#include <curses.h>

namespace korvala {

// ---- Keys -----------------------------------------------------------------------------------------------

std::optional<Key> FunctionKeyOf(wint_t code) {
  switch (code) {
    case KEY_UP: return Key::Extended(SCAN_UP);
    case KEY_DOWN: return Key::Extended(SCAN_DOWN);
    case KEY_LEFT: return Key::Extended(SCAN_LEFT);
    case KEY_RIGHT: return Key::Extended(SCAN_RIGHT);
    case KEY_HOME:
    case KEY_A1: return Key::Extended(SCAN_HOME);
    case KEY_END:
    case KEY_C1: return Key::Extended(SCAN_END);
    case KEY_PPAGE:
    case KEY_A3: return Key::Extended(SCAN_PAGE_UP);
    case KEY_NPAGE:
    case KEY_C3: return Key::Extended(SCAN_PAGE_DOWN);
    case KEY_B2: return Key::Extended(SCAN_KEYPAD_CENTRE);
    case KEY_IC: return Key::Extended(SCAN_INSERT);
    case KEY_DC: return Key::Extended(SCAN_DELETE);
    case KEY_BTAB: return Key::Extended(SCAN_SHIFT_TAB);
    case KEY_F(11): return Key::Extended(SCAN_F11);
    case KEY_F(12): return Key::Extended(SCAN_F12);
    case KEY_BACKSPACE: return Key::Ordinary(CHAR_BACKSPACE);
    case KEY_ENTER: return Key::Ordinary(CHAR_ENTER);
    default: break;
  }
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return Key::Extended(static_cast<unsigned char>(SCAN_F1 + (code - KEY_F(1))));
  return std::nullopt;
}

std::vector<Key> CharacterKeysOf(wint_t code) {
  if (code == L'\r' || code == L'\n') return {Key::Ordinary(CHAR_ENTER)};
  if (code == 8 || code == 127) return {Key::Ordinary(CHAR_BACKSPACE)};
  if (code == 0) return {};
  if (code < 32) return {Key::Ordinary(static_cast<unsigned char>(code))};
  // Every other character is text, the glyphs of the control codes included (pasted or typed as ◘ or ♪).
  std::vector<Key> keys;
  for (const char byte : CodePage437TextOf(static_cast<char32_t>(code)))
    keys.push_back(Key::Text(static_cast<unsigned char>(byte)));
  return keys;
}

// ---- Colours --------------------------------------------------------------------------------------------

namespace {

// The text colours 0 to 7 (black, blue, green, cyan, red, magenta, brown, white) in curses' numbering.
constexpr std::array<short, 8> CURSES_COLORS = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

short CursesColor(int color) {
  const short base = CURSES_COLORS[static_cast<size_t>(color & 7)];
  return static_cast<short>(color >= 8 ? base + 8 : base);
}

short PairOf(int foreground, int background) { return static_cast<short>((foreground ^ 7) * 8 + background); }

CellLook LookOf(const Cell& cell, ColorMode mode) {
  const int foreground = cell.foreground & 15;
  const int background = cell.background & 7;
  switch (mode) {
    case ColorMode::Sixteen: return CellLook{PairOf(foreground, background), false, false};
    case ColorMode::EightWithBold: return CellLook{PairOf(foreground & 7, background), foreground >= 8, false};
    case ColorMode::Monochrome: return CellLook{0, foreground >= 8, background != 0};
  }
  return CellLook{};
}

}  // namespace korvala
