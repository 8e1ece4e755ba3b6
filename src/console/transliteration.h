// What a typed character becomes in code page 437 text, when code page 437 has no form of it.
#pragma once

#include <string>

namespace korvala {

// The code page 437 text of a character: its own byte when code page 437 has it (a control code's glyph
// gives that code), otherwise the nearest text in printable ASCII: for a letter, the letter without its
// marks (ł → l, ż → z, ã → a) or its usual Latin transliteration (ø → o, œ → oe, þ → th, đ → d); for
// another sign, the one sign that stands for it (’ → ', – → -). Empty when there is none (β, Ж, €, an
// emoji, a combining mark on its own).
std::string CodePage437TextOf(char32_t character);

}  // namespace korvala
