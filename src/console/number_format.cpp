// The standard number format and the number rule.
#include "console/number_format.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/printer.h"
#include "console/run_error.h"

namespace korvala {

namespace {

constexpr int SIGNIFICANT_DIGITS = 7;

// The 7 significant digits of a positive float, rounded half up from its exact value, without trailing
// zeros, and the exponent E for which the value is 0.d1d2...dn x 10^E.
void RoundToSignificantDigits(float value, std::string& digits, int& exponent) {
  // A float is exactly a double, and 120 digits after the point show its exact decimal value.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(value));
  // exact is "d.ddd...e+XX": the first digit, the point, the rest, then the exponent.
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

  // The number is rebuilt in a plain form so that strtof sees nothing but sign, digits, point, exponent.
  std::string plain;
  if (at(i) == '+' || at(i) == '-') plain += text[i++];
  bool anyDigit = false;
  bool point = false;
  while (isDigit(at(i)) || (at(i) == '.' && !point)) {
    if (at(i) == '.') point = true; else anyDigit = true;
    plain += text[i++];
  }
  if (!anyDigit) return 0;
  const char letter = at(i);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    size_t k = i + 1;
    std::string exponent = "e";
    if (at(k) == '+' || at(k) == '-') exponent += text[k++];
    if (isDigit(at(k))) {
      while (isDigit(at(k))) exponent += text[k++];
      plain += exponent;
    }
  }
  errno = 0;
  const float value = std::strtof(plain.c_str(), nullptr);
  // A number beyond the single-precision range is read as the largest value of its sign, never infinity.
  if (std::isinf(value)) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
  return value;
}

int16_t ToWholeNumber(float value) {
  const float whole = std::nearbyint(value);  // the default rounding mode takes halves to the even neighbour
  if (!(whole >= -32768.0f && whole <= 32767.0f)) throw RunError(ERROR_NUMERIC_OVERFLOW, "storing a whole number");
  return static_cast<int16_t>(whole);
}

}  // namespace korvala
