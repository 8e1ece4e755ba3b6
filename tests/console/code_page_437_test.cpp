// Code page 437 and Unicode: what the terminal shows for each byte, what a typed character becomes, and the
// change to capitals.
#include "console/code_page_437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace korvala {
namespace {

TEST(CodePage437, BytesAndTheirUnicodeForms) {
  const struct {
    unsigned char byte;
    char32_t unicode;
  } cases[] = {
      // The double-line box of the boxed headings.
      {201, U'╔'}, {205, U'═'}, {187, U'╗'}, {186, U'║'}, {200, U'╚'}, {188, U'╝'},
      // Other line-drawing and block characters.
      {179, U'│'}, {196, U'─'}, {218, U'┌'}, {217, U'┘'}, {197, U'┼'}, {176, U'░'}, {219, U'█'},
      // Accented letters, small and capital.
      {132, U'ä'}, {142, U'Ä'}, {148, U'ö'}, {153, U'Ö'}, {129, U'ü'}, {154, U'Ü'}, {130, U'é'}, {144, U'É'},
      {164, U'ñ'}, {165, U'Ñ'}, {134, U'å'}, {143, U'Å'}, {135, U'ç'}, {128, U'Ç'}, {131, U'â'}, {152, U'ÿ'},
      // Symbols and Greek letters of the upper half.
      {156, U'£'}, {158, U'₧'}, {159, U'ƒ'}, {169, U'⌐'}, {224, U'α'}, {225, U'ß'}, {227, U'π'},
      {230, U'µ'}, {237, U'φ'}, {248, U'°'}, {251, U'√'}, {253, U'²'}, {254, U'■'}, {255, U'\u00A0'},
      // ASCII as it is.
      {32, U' '}, {65, U'A'}, {122, U'z'}, {126, U'~'},
      // The glyphs of the control codes, and of 127.
      {1, U'☺'}, {2, U'☻'}, {3, U'♥'}, {7, U'•'}, {8, U'◘'}, {9, U'○'}, {10, U'◙'}, {12, U'♀'},
      {13, U'♪'}, {20, U'¶'}, {21, U'§'}, {26, U'→'}, {27, U'←'}, {31, U'▼'}, {127, U'⌂'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    EXPECT_EQ(UnicodeOf(c.byte), c.unicode);
    EXPECT_EQ(FromUnicode(c.unicode), c.byte);
  }
}

TEST(CodePage437, NoByteReachesTheTerminalAsAControlCharacter) {
  EXPECT_EQ(UnicodeOf(0), U' ');  // a 0 in a name shows as a blank
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t unicode = UnicodeOf(static_cast<unsigned char>(byte));
    EXPECT_FALSE(unicode < 32 || (unicode >= 0x7F && unicode < 0xA0)) << "byte " << byte;
  }
}

TEST(CodePage437, EveryByteComesBackFromItsUnicodeForm) {
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(FromUnicode(UnicodeOf(static_cast<unsigned char>(byte))), byte) << "byte " << byte;
}

TEST(CodePage437, TypedCharactersWithoutACodePage437FormGiveNothing) {
  for (char32_t unicode : {U'\0', U'€', U'ő', U'Ł', U'β', U'\uFFFD', U'\U0001F600', U'\u00AD'})
    EXPECT_EQ(FromUnicode(unicode), std::nullopt) << "U+" << std::hex << static_cast<unsigned>(unicode);
  // The Unicode control characters are the same codes.
  EXPECT_EQ(FromUnicode(U'\u0001'), 1);
  EXPECT_EQ(FromUnicode(U'\u001B'), 27);
  EXPECT_EQ(FromUnicode(U'\u007F'), 127);
}

// A glyph two columns wide would push the rest of its row one column to the right.
TEST(CodePage437, EveryGlyphIsOneColumnWide) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t unicode = UnicodeOf(static_cast<unsigned char>(byte));
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(unicode)), 1) << "byte " << byte;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(CodePage437, ToCapitalsChangesAToZAndTheSevenLetters) {
  const struct {
    unsigned char small;
    unsigned char capital;
  } letters[] = {{132, 142}, {148, 153}, {129, 154}, {130, 144}, {164, 165}, {134, 143}, {135, 128},
                 {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}};
  for (const auto& letter : letters) {
    EXPECT_EQ(ToCapitals(letter.small), letter.capital) << "byte " << int{letter.small};
    EXPECT_EQ(ToCapitals(letter.capital), letter.capital) << "byte " << int{letter.capital};
  }
  // Every other character stays: other accented letters (â, à, ÿ), ß, digits, signs, control codes.
  for (int other : std::initializer_list<int>{131, 133, 152, 160, 225, '1', '@', '[', '`', '{', 0, 13, 127, 255})
    EXPECT_EQ(ToCapitals(static_cast<unsigned char>(other)), other) << "byte " << other;
  EXPECT_EQ(ToCapitals(std::string("s\x84z\x87 x!")), std::string("S\x8EZ\x80 X!"));
}

}  // namespace
}  // namespace korvala
