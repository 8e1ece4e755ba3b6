// Typed entry: a line of text, a text field and a number, read from the keyboard at the cursor.
#pragma once

#include <string>
#include <string_view>

namespace korvala {

class Console;

constexpr int MAX_ENTRY_LENGTH = 255;

// Line entry: Backspace or Left arrow take back one character, Esc all of them, Enter ends the entry.
// Gives the text exactly as typed, never with a CR or LF in it, and ends the screen line.
std::string ReadLine(Console& console);
// Line entry read as one text field; with a prompt, the prompt and "? " are printed first.
std::string ReadField(Console& console);
std::string ReadField(Console& console, std::string_view prompt);
// The text field of a line: leading blanks and tabs skipped, then the text between double quotes, or
// the text up to the first comma.
std::string FieldOf(std::string_view line);
// Line entry read as a number by the number rule (0 when the line does not begin with one).
float ReadNumber(Console& console);

}  // namespace korvala
