// The standard number format and the number rule.
#include "console/number_format.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "console/console.h"
#include "console/printer.h"
#include "console/run_error.h"

namespace korvala {

namespace {

constexpr int SIGNIFICANT_DIGITS = 7;

// The 7 significant digits of a positive float, rounded half up from its exact value, without trailing
// zeros, and the exponent E for which the value is 0.d1d2...dn x 10^E.
void RoundToSignificantDigits(float value, std::string& digits, int& exponent) {
  // A float is exactly a double, and 120 digits after the point show its exact decimal value. to_chars
  // writes them the same way whatever the locale ("d.ddd...e-XX").
  char exact[160];
  const auto written = std::to_chars(exact, exact + sizeof exact, static_cast<double>(value),
                                     std::chars_format::scientific, 120);
  *written.ptr = '\0';
  digits.assign(1, exact[0]);
  digits.append(exact + 2, SIGNIFICANT_DIGITS - 1);
  const char following = exact[2 + SIGNIFICANT_DIGITS - 1];
  exponent = std::atoi(std::strchr(exact, 'e') + 1) + 1;
  if (following >= '5') {
    int i = SIGNIFICANT_DIGITS - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<size_t>(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
}

}  // namespace

std::string FormatNumber(float value) {
  if (value == 0 || std::isnan(value)) return " 0 ";
  std::string text = std::signbit(value) ? "-" : " ";
  if (std::isinf(value)) value = std::signbit(value) ? -FLT_MAX : FLT_MAX;
  std::string digits;
  int exponent = 0;
  RoundToSignificantDigits(std::fabs(value), digits, exponent);
  const int n = static_cast<int>(digits.size());

  auto scientific = [&](const char* sign, int shown) {
    text += digits[0];
    if (n > 1) text += "." + digits.substr(1);
    text += sign + std::to_string(shown);
  };
  if (exponent > SIGNIFICANT_DIGITS) {
    scientific("E+", exponent - 1);
  } else if (n - exponent > SIGNIFICANT_DIGITS) {
    scientific("E-", 1 - exponent);
  } else if (exponent >= n) {
    text += digits + std::string(static_cast<size_t>(exponent - n), '0');
  } else if (exponent > 0) {
    text += digits.substr(0, static_cast<size_t>(exponent)) + "." + digits.substr(static_cast<size_t>(exponent));
  } else {
    text += "." + std::string(static_cast<size_t>(-exponent), '0') + digits;
  }
  return text + " ";
}

std::string NumberText(float value) {
  std::string text = FormatNumber(value);
  text.pop_back();
  return text;
}

void PrintNumber(Console& console, float value) { console.PrintText(FormatNumber(value)); }
void PrintNumber(Printer& printer, float value) { printer.PrintText(FormatNumber(value)); }

float NumberValue(std::string_view text) {
  size_t i = 0;
  auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (at(i) == ' ' || at(i) == '\t') ++i;

  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = text[i++] == '-';
  // The number is rebuilt in a plain form (digits, point, exponent) for the conversion, which then sees
  // nothing else. magnitude is the decimal exponent of the leading nonzero digit, plus one.
  std::string plain;
  bool anyDigit = false;
  bool point = false;
  bool nonzero = false;
  long magnitude = 0;
  while (isDigit(at(i)) || (at(i) == '.' && !point)) {
    const char c = text[i++];
    plain += c;
    if (c == '.') {
      point = true;
      continue;
    }
    anyDigit = true;
    if (c != '0') nonzero = true;
    if (!point && nonzero) ++magnitude;
    if (point && !nonzero) --magnitude;
  }
  if (!anyDigit) return 0;
  const char letter = at(i);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    size_t k = i + 1;
    bool negativeExponent = false;
    if (at(k) == '+' || at(k) == '-') negativeExponent = text[k++] == '-';
    if (isDigit(at(k))) {
      long shift = 0;
      plain += negativeExponent ? "e-" : "e";
      for (; isDigit(at(k)); ++k) {
        plain += text[k];
        shift = std::min(shift * 10 + (text[k] - '0'), 1000000L);
      }
      magnitude += negativeExponent ? -shift : shift;
    }
  }
  if (!nonzero) return 0;
  // One rounding, straight from the decimal digits to single precision.
  float value = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::general);
  // Beyond the single-precision range a number is read as the largest value of its sign, never as
  // infinity; a number too small for the smallest one is 0.
  if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? FLT_MAX : 0.0f;
  return negative && value != 0 ? -value : value;
}

int16_t ToWholeNumber(float value) {
  const float whole = std::nearbyint(value);  // the default rounding mode takes halves to the even neighbour
  if (!(whole >= -32768.0f && whole <= 32767.0f)) throw RunError(ERROR_NUMERIC_OVERFLOW, "storing a whole number");
  return static_cast<int16_t>(whole);
}

}  // namespace korvala
