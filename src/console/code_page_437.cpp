// Code page 437 to and from Unicode, and the change to capitals.
#include "console/code_page_437.h"

#include <array>

namespace korvala {

namespace {

// Glyphs shown for the control codes 0 to 31, so that no control byte ever reaches the terminal; 0 is a blank.
constexpr std::array<char32_t, 32> LOW_GLYPHS = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte less 128, so the order of the entries is the mapping itself: a moved entry
// changes what UnicodeOf shows and what FromUnicode accepts. No character occurs twice, here or
// among the low glyphs, so the search back has a single answer.
constexpr std::array<char32_t, 128> HIGH_CHARACTERS = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Byte 127 lies between the ranges of the two tables, so both directions test for it separately.
constexpr char32_t DELETE_GLYPH = U'\u2302';

// Writes one to three bytes, by the size of the character: U+00E9 becomes C3 A9, and U+2550
// becomes E2 95 90.
void AppendUtf8(std::string& text, char32_t character) {
  const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  if (character < 0x80) {
    text += byte(character);
  } else if (character < 0x800) {
    text += byte(0xC0 | (character >> 6));
    text += byte(0x80 | (character & 0x3F));
  } else {
    // Code page 437 has nothing beyond the Basic Multilingual Plane.
    text += byte(0xE0 | (character >> 12));
    text += byte(0x80 | ((character >> 6) & 0x3F));
    text += byte(0x80 | (character & 0x3F));
  }
}

}  // namespace

char32_t UnicodeOf(unsigned char character) {
  if (character < 32) return LOW_GLYPHS[character];
  if (character == 127) return DELETE_GLYPH;
  if (character < 128) return character;
  // The tests above leave 128 to 255 here, so the index stays within 0 to 127: byte 201 reads
  // entry 73, U+2554.
  return HIGH_CHARACTERS[character - 128u];
}

// The inverse of UnicodeOf for the bytes 1 to 255, and the Unicode control characters U+0001 to U+001F and
// U+007F for the same bytes. A blank is 32, never 0.
std::optional<unsigned char> FromUnicode(char32_t character) {
  // Codes below 32 return as themselves here, while their glyphs are found further down: U+0007
  // and U+2022 both give 7. Zero fails this test and matches nothing later.
  if (character >= 1 && character < 128) return static_cast<unsigned char>(character);
  for (size_t i = 0; i < HIGH_CHARACTERS.size(); ++i)
    if (HIGH_CHARACTERS[i] == character) return static_cast<unsigned char>(128 + i);
  // Starts at 1 because entry 0 is a blank, which has already been answered as 32.
  for (size_t i = 1; i < LOW_GLYPHS.size(); ++i)
    if (LOW_GLYPHS[i] == character) return static_cast<unsigned char>(i);
  if (character == DELETE_GLYPH) return static_cast<unsigned char>(127);
  return std::nullopt;
}

std::string Utf8Of(std::string_view codePage437) {
  std::string text;
  // Room for mostly ASCII text; the string still grows when needed, as 80 bytes of 205 take 240 in
  // UTF-8.
  text.reserve(codePage437.size() + codePage437.size() / 8);
  for (const char character : codePage437) AppendUtf8(text, UnicodeOf(static_cast<unsigned char>(character)));
  return text;
}

unsigned char ToCapitals(unsigned char character) {
  if (character >= 'a' && character <= 'z') return static_cast<unsigned char>(character - 'a' + 'A');
  // The accented pairs have no common distance (132 to 142 is 10, 129 to 154 is 25), so each is
  // listed.
  switch (character) {
    case 132: return 142;  // ä
    case 148: return 153;  // ö
    case 129: return 154;  // ü
    case 130: return 144;  // é
    case 164: return 165;  // ñ
    case 134: return 143;  // å
    case 135: return 128;  // ç
    default: return character;
  }
}

// Works byte for byte, so the length never changes. The text must still be in code page 437: in
// UTF-8, ä is C3 A4, and A4 (164) would become A5, turning it into å.
std::string ToCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& character : capitals) character = static_cast<char>(ToCapitals(static_cast<unsigned char>(character)));
  return capitals;
}

}  // namespace korvala
