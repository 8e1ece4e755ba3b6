// Code page 437 text for a typed character, with glibc's transliteration for what code page 437 lacks.
#include "console/transliteration.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>

#include "console/code_page_437.h"

namespace korvala {

namespace {

// The C library's transliteration to ASCII follows the tables of the locale in force, so it is always run
// under C.UTF-8 (Unicode's decompositions, and the usual Latin letters that have none): the same text
// whatever the user's locale. Where that locale or the converter is missing, nothing is transliterated.
class AsciiTransliteration {
 public:
  AsciiTransliteration()
      : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))),
        converter_(iconv_open("ASCII//TRANSLIT", "WCHAR_T")) {}
  ~AsciiTransliteration() {
    if (converter_ != reinterpret_cast<iconv_t>(-1)) iconv_close(converter_);
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  AsciiTransliteration(const AsciiTransliteration&) = delete;
  AsciiTransliteration& operator=(const AsciiTransliteration&) = delete;

  // Printable ASCII only; empty when the tables have nothing (they then give a lone "?").
  std::string Of(char32_t character) {
    const std::string text = Converted(character);
    if (text == "?") return "";
    for (const char byte : text)
      if (byte < ' ' || byte > '~') return "";
    // A letter may become several (œ → oe, þ → th); another sign only the one that stands for it (’ → ',
    // – → -), not an abbreviation (€ → EUR, © → (C)).
    if (text.size() > 1 && iswalpha_l(static_cast<wint_t>(character), locale_) == 0) return "";
    return text;
  }

 private:
  // What iconv makes of the character under C.UTF-8; empty when it fails.
  std::string Converted(char32_t character) {
    if (locale_ == static_cast<locale_t>(nullptr) || converter_ == reinterpret_cast<iconv_t>(-1)) return "";
    wchar_t input = static_cast<wchar_t>(character);
    std::array<char, 32> output{};
    char* in = reinterpret_cast<char*>(&input);
    char* out = output.data();
    size_t inLeft = sizeof input;
    size_t outLeft = output.size();
    const locale_t previous = uselocale(locale_);
    const size_t result = iconv(converter_, &in, &inLeft, &out, &outLeft);
    uselocale(previous);
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (result == static_cast<size_t>(-1) || inLeft != 0) return "";
    return std::string(output.data(), static_cast<size_t>(out - output.data()));
  }

  locale_t locale_;
  iconv_t converter_;
};

}  // namespace

std::string CodePage437TextOf(char32_t character) {
  if (const auto byte = FromUnicode(character)) return std::string(1, static_cast<char>(*byte));
  if (character == 0 || character > 0x10FFFF) return "";
  static AsciiTransliteration transliteration;
  return transliteration.Of(character);
}

}  // namespace korvala
