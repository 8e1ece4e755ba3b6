// One key press as the keyboard gives it: an ordinary character, or an extended key with its scan code.
#pragma once

namespace korvala {

constexpr unsigned char CHAR_BACKSPACE = 8;
constexpr unsigned char CHAR_ENTER = 13;
constexpr unsigned char CHAR_ESC = 27;
constexpr unsigned char CHAR_SPACE = 32;

// Scan codes of the extended keys; the program tests Up, Down and Left only.
constexpr unsigned char SCAN_SHIFT_TAB = 15;
constexpr unsigned char SCAN_F1 = 59;  // F1 to F10 are 59 to 68
constexpr unsigned char SCAN_HOME = 71;
constexpr unsigned char SCAN_UP = 72;
constexpr unsigned char SCAN_PAGE_UP = 73;
constexpr unsigned char SCAN_LEFT = 75;
constexpr unsigned char SCAN_KEYPAD_CENTRE = 76;  // the keypad's 5 without Num Lock
constexpr unsigned char SCAN_RIGHT = 77;
constexpr unsigned char SCAN_END = 79;
constexpr unsigned char SCAN_DOWN = 80;
constexpr unsigned char SCAN_PAGE_DOWN = 81;
constexpr unsigned char SCAN_INSERT = 82;
constexpr unsigned char SCAN_DELETE = 83;
constexpr unsigned char SCAN_F11 = 133;
constexpr unsigned char SCAN_F12 = 134;

// The codes 1 to 31 and 127: as keys they are Enter, Backspace, Esc and the other control keys.
constexpr bool IsControlCode(unsigned char c) { return c < 32 || c == 127; }

struct Key {
  unsigned char character = 0;  // 1 to 255 for an ordinary key, 0 for an extended key
  unsigned char scanCode = 0;   // the scan code of an extended key
  bool isGlyph = false;         // a control code that came as its glyph: text, never the control key

  static constexpr Key Ordinary(unsigned char c) { return Key{c, 0}; }
  static constexpr Key Extended(unsigned char scan) { return Key{0, scan}; }
  // A character that came as text. A control code's glyph (the screen's ☺, ◘, ←, ♪ ...) is its byte, but
  // never its key: ◘ is the byte 8 and not Backspace, ♪ the byte 13 and not Enter.
  static constexpr Key Text(unsigned char c) { return Key{c, 0, IsControlCode(c)}; }
  constexpr bool IsExtended() const { return character == 0; }
  // The ordinary key c; a glyph is no key.
  constexpr bool Is(unsigned char c) const { return character == c && !isGlyph; }
  constexpr bool IsExtended(unsigned char scan) const { return character == 0 && scanCode == scan; }
  friend constexpr bool operator==(Key, Key) = default;
};

}  // namespace korvala
