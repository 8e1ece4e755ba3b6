// Code page 437: the program's character set, its Unicode forms, and the change to capitals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvala {

// Box characters of the boxed headings.
constexpr char BOX_TOP_LEFT = static_cast<char>(201);
constexpr char BOX_TOP_RIGHT = static_cast<char>(187);
constexpr char BOX_BOTTOM_LEFT = static_cast<char>(200);
constexpr char BOX_BOTTOM_RIGHT = static_cast<char>(188);
constexpr char BOX_HORIZONTAL = static_cast<char>(205);
constexpr char BOX_VERTICAL = static_cast<char>(186);

// The Unicode character shown for a code page 437 byte; codes 0 to 31 and 127 get their glyphs.
char32_t UnicodeOf(unsigned char character);
// The code page 437 byte for a Unicode character (a control-code glyph gives its code), or nothing when
// code page 437 has none; nothing gives 0.
std::optional<unsigned char> FromUnicode(char32_t character);

// A code page 437 text in UTF-8, each byte as the character UnicodeOf gives it: ASCII stays as it is.
std::string Utf8Of(std::string_view codePage437);

// a-z to A-Z, and the seven letters ä ö ü é ñ å ç to Ä Ö Ü É Ñ Å Ç; everything else unchanged.
unsigned char ToCapitals(unsigned char character);
std::string ToCapitals(std::string_view text);

}  // namespace korvala
