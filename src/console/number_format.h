// The standard number format, the number rule of typed and loaded numbers, and whole-number storage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvala {

class Console;
class Printer;

// A blank or minus sign, at most 7 significant digits (plain or E form), one trailing blank: " 12.5 ".
std::string FormatNumber(float value);
// FormatNumber without its trailing blank: " 12.5", "-3".
std::string NumberText(float value);
// PrintText of FormatNumber, on the screen or on the printer.
void PrintNumber(Console& console, float value);
void PrintNumber(Printer& printer, float value);

// The value of the number with which a text begins: blanks and tabs skipped, optional sign, digits with
// an optional point, optional exponent (E, e, D or d). 0 when the text does not begin with a number.
// Rounded once to single precision; beyond its range the largest finite value of that sign, below its
// smallest value 0 (never a negative zero).
float NumberValue(std::string_view text);

// Rounds to the nearest whole number, halves to even; outside -32768 to 32767 raises error 6.
int16_t ToWholeNumber(float value);

}  // namespace korvala
