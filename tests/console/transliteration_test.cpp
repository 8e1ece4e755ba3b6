// Code page 437 text for typed characters: the letters of the European alphabets that code page 437 has stay
// themselves, the others become the nearest text, and what has none gives nothing.
#include "console/transliteration.h"

#include <gtest/gtest.h>

#include <string>

#include "console/code_page_437.h"

namespace korvala {
namespace {

// Each UTF-8 character of the letters, one after another, as code page 437 text.
std::string TextOf(const std::u32string& letters) {
  std::string text;
  for (const char32_t letter : letters) text += CodePage437TextOf(letter) + ' ';
  return text;
}

TEST(CodePage437TextOf, LettersCodePage437HasStayThemselves) {
  // French, German, Spanish, Portuguese, the Nordic languages, Catalan, Italian: the letters code page
  // 437 has, small and capital, and its Greek and symbol characters.
  const std::u32string letters = U"äöüéñåçÄÖÜÉÑÅÇæÆßàâêëèïîìôòûùÿáíóúªº¿¡£¥αΣπµ";
  std::string expected;
  for (const char32_t letter : letters) expected += static_cast<char>(*FromUnicode(letter)) + std::string(" ");
  EXPECT_EQ(TextOf(letters), expected);
  EXPECT_EQ(CodePage437TextOf(U'ß'), "\xE1");  // not "ss"
}

TEST(CodePage437TextOf, OtherLettersBecomeTheLetterWithoutItsMarksOrTheirTransliteration) {
  const struct {
    const char* language;
    std::u32string letters;
    const char* text;
  } cases[] = {
      {"Polish", U"ąćęłńśźżĄĆĘŁŃÓŚŹŻ", "a c e l n s z z A C E L N O S Z Z "},
      {"Czech, Slovak", U"čďěňřšťůžĺľŕČĎĚŇŘŠŤŮŽĹĽŔÁÍÝý", "c d e n r s t u z l l r C D E N R S T U Z L L R A I Y y "},
      {"Hungarian", U"őűŐŰ", "o u O U "},
      {"Romanian", U"ăâîșțşţĂÂÎȘȚŞŢ", "a \x83 \x8C s t s t A A I S T S T "},
      {"Turkish", U"ğıİşĞŞ", "g i I s G S "},
      {"Latvian, Lithuanian", U"āēģīķļņūėįųĀĒĢĪĶĻŅŪĖĮŲ", "a e g i k l n u e i u A E G I K L N U E I U "},
      {"Estonian", U"õÕšž", "o O s z "},
      {"Maltese", U"ċġħĊĠĦ", "c g h C G H "},
      {"Welsh", U"ŵŷẁẃẅỳŴŶẀẂẄỲŸ", "w y w w w y W Y W W W Y Y "},
      {"Portuguese, French", U"ãÃÀÂÈÊËÎÏÔÙÛ", "a A A A E E E I I O U U "},
      {"Esperanto", U"ĉĝĥĵŝŭĈĜĤĴŜŬ", "c g h j s u C G H J S U "},
      {"Croatian, Serbian, Sami", U"đĐŋŊŧŦ", "d D n N t T "},
      {"Danish, Norwegian", U"øØ", "o O "},
      {"French", U"œŒ", "oe OE "},
      {"Icelandic", U"þÞðÐ", "th TH d D "},
      {"German", U"ẞ", "SS "},
      {"Dutch", U"ĳĲ", "ij IJ "},
      {"Catalan", U"ŀĿ", "l L "},
      {"typographic marks in names", U"’‘“”‐–", "' ' \" \" - - "},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.letters), c.text) << c.language;
}

TEST(CodePage437TextOf, WhatHasNoSuchFormGivesNothing) {
  for (const char32_t character : {U'β', U'Ж', U'中', U'€', U'©', U'…', U'\U0001F600', U'\u0301', U'\uFFFD', U'\u0085',
                                   U'\u2028', U'\0', static_cast<char32_t>(0x110000)})
    EXPECT_EQ(CodePage437TextOf(character), "") << "U+" << std::hex << static_cast<unsigned>(character);
}

TEST(CodePage437TextOf, TheGlyphsOfTheControlCodesGiveTheirCodes) {
  EXPECT_EQ(CodePage437TextOf(U'◙'), "\n");
  EXPECT_EQ(CodePage437TextOf(U'☺'), "\x01");
}

}  // namespace
}  // namespace korvala
