// The terminal's pure maps: the terminal library's key codes to keys, text colours to colour pairs and looks.
#include "console/terminal_maps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// After our headers: curses.h defines COLOR_* and other plain words as macros.
#include <curses.h>

namespace korvala {
namespace {

TEST(FunctionKeyOf, GivesTheExtendedKeysWithTheirScanCodes) {
  const struct {
    int code;
    Key key;
  } cases[] = {
      {KEY_UP, Key::Extended(72)},
      {KEY_DOWN, Key::Extended(80)},
      {KEY_LEFT, Key::Extended(75)},
      {KEY_RIGHT, Key::Extended(77)},
      {KEY_HOME, Key::Extended(71)},
      {KEY_A1, Key::Extended(71)},
      {KEY_END, Key::Extended(79)},
      {KEY_C1, Key::Extended(79)},
      {KEY_PPAGE, Key::Extended(73)},
      {KEY_A3, Key::Extended(73)},
      {KEY_NPAGE, Key::Extended(81)},
      {KEY_C3, Key::Extended(81)},
      {KEY_B2, Key::Extended(76)},
      {KEY_IC, Key::Extended(82)},
      {KEY_DC, Key::Extended(83)},
      {KEY_BTAB, Key::Extended(15)},
      {KEY_F(1), Key::Extended(59)},
      {KEY_F(2), Key::Extended(60)},
      {KEY_F(10), Key::Extended(68)},
      {KEY_F(11), Key::Extended(133)},
      {KEY_F(12), Key::Extended(134)},
      // The keyboard's Backspace and the keypad's Enter are the ordinary keys.
      {KEY_BACKSPACE, Key::Ordinary(8)},
      {KEY_ENTER, Key::Ordinary(13)},
  };
  for (const auto& c : cases) EXPECT_EQ(FunctionKeyOf(static_cast<wint_t>(c.code)), c.key) << keyname(c.code);
  for (int code : {KEY_F(13), KEY_MOUSE, KEY_RESIZE, KEY_SLEFT})
    EXPECT_EQ(FunctionKeyOf(static_cast<wint_t>(code)), std::nullopt) << keyname(code);
}

// The control characters are keys; every other character, the control codes' glyphs included, is text.
TEST(CharacterKeysOf, ControlCharactersAreKeysAndEveryOtherCharacterIsText) {
  using Keys = std::vector<Key>;
  const struct {
    wint_t code;
    Keys keys;
  } cases[] = {
      // Enter, Ctrl-M and Ctrl-J end the line; Ctrl-H and Delete are Backspace; Esc, Ctrl-C, Tab are their keys.
      {L'\r', {Key::Ordinary(13)}}, {L'\n', {Key::Ordinary(13)}}, {8, {Key::Ordinary(8)}}, {127, {Key::Ordinary(8)}},
      {27, {Key::Ordinary(27)}}, {3, {Key::Ordinary(3)}}, {9, {Key::Ordinary(9)}}, {0, {}},
      // Text in code page 437, or the nearest text, or nothing.
      {L'a', {Key::Ordinary('a')}}, {L' ', {Key::Ordinary(' ')}}, {L'ä', {Key::Ordinary(132)}},
      {L'Ç', {Key::Ordinary(128)}}, {L'ß', {Key::Ordinary(225)}}, {L'╔', {Key::Ordinary(201)}},
      {L'ł', {Key::Ordinary('l')}}, {L'Ø', {Key::Ordinary('O')}}, {L'œ', {Key::Ordinary('o'), Key::Ordinary('e')}},
      {L'β', {}}, {0x1F600, {}},
      // A glyph is the byte it shows, as text: ◘ is no Backspace, ← no Esc, ♪ no Enter.
      {L'◘', {Key::Text(8)}}, {L'←', {Key::Text(27)}}, {L'♪', {Key::Text(13)}}, {L'◙', {Key::Text(10)}},
      {L'☺', {Key::Text(1)}}, {L'•', {Key::Text(7)}}, {L'○', {Key::Text(9)}}, {L'⌂', {Key::Text(127)}},
  };
  for (const auto& c : cases) EXPECT_EQ(CharacterKeysOf(c.code), c.keys) << "U+" << std::hex << c.code;
  EXPECT_FALSE(Key::Text(8).Is(CHAR_BACKSPACE));
  EXPECT_TRUE(Key::Text('y').Is('y'));
}

TEST(CursesColor, SwapsBlueAndRedAndCyanAndBrownAndKeepsTheBrightForms) {
  const short expected[16] = {COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
                              COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
                              COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
                              COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8};
  for (int color = 0; color < 16; ++color) EXPECT_EQ(CursesColor(color), expected[color]) << "colour " << color;
}

TEST(PairOf, GivesEachColourPairItsOwnNumberWithWhiteOnBlackTheDefault) {
  EXPECT_EQ(PairOf(7, 0), 0);
  std::set<short> pairs;
  for (int foreground = 0; foreground < 16; ++foreground)
    for (int background = 0; background < 8; ++background) {
      const short pair = PairOf(foreground, background);
      EXPECT_TRUE(pair >= 0 && pair < 128) << foreground << " on " << background;
      pairs.insert(pair);
    }
  EXPECT_EQ(pairs.size(), 128u);
}

TEST(LookOf, ShowsTheBrightColoursAndTheHighlightInEachColourMode) {
  const Cell ordinary{'x', 15, 0};  // bright white on black
  const Cell highlight{'x', 0, 7};  // black on white
  const Cell yellow{'x', 14, 0};
  EXPECT_EQ(LookOf(ordinary, ColorMode::Sixteen), (CellLook{PairOf(15, 0), false, false}));
  EXPECT_EQ(LookOf(highlight, ColorMode::Sixteen), (CellLook{PairOf(0, 7), false, false}));
  EXPECT_EQ(LookOf(ordinary, ColorMode::EightWithBold), (CellLook{PairOf(7, 0), true, false}));
  EXPECT_EQ(LookOf(yellow, ColorMode::EightWithBold), (CellLook{PairOf(6, 0), true, false}));
  EXPECT_EQ(LookOf(highlight, ColorMode::EightWithBold), (CellLook{PairOf(0, 7), false, false}));
  EXPECT_EQ(LookOf(ordinary, ColorMode::Monochrome), (CellLook{0, true, false}));
  EXPECT_EQ(LookOf(highlight, ColorMode::Monochrome), (CellLook{0, false, true}));
  EXPECT_EQ(LookOf(Cell{'x', 7, 0}, ColorMode::Monochrome), (CellLook{0, false, false}));
}

}  // namespace
}  // namespace korvala
