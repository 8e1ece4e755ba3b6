// Helpers for screen tests.
#include "support/console_test_support.h"

#include <stdexcept>

#include "console/code_page_437.h"

namespace korvala::testing {

// Turns UTF-8 test text into code page 437 bytes, one for each character, by decoding the sequence
// and looking its code point up with FromUnicode; a character without a form there throws.
std::string Cp437(const std::string& utf8) {
  std::string result;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t code = byte;
    size_t length = 1;
    if (byte >= 0xF0) { code = byte & 0x07u; length = 4; }
    else if (byte >= 0xE0) { code = byte & 0x0Fu; length = 3; }
    else if (byte >= 0xC0) { code = byte & 0x1Fu; length = 2; }
    // For "╔", bytes E2 95 94, the code grows from 2 to 0x95 to 0x2554.
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    i += length;
    const auto cp437 = FromUnicode(code);
    if (!cp437) throw std::invalid_argument("no code page 437 form in test text");
    result.push_back(static_cast<char>(*cp437));
  }
  return result;
}

}  // namespace korvala::testing
