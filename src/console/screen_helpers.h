// The screen helpers every screen is built from: centred lines, boxed headings, pauses, one-key answers,
// the prompt and the refusal.
#pragma once

#include <string>
#include <string_view>

namespace korvala {

class Console;

// Prints the text centred on the current row and ends the line, in the current colours.
void ShowCentered(Console& console, std::string_view text);
// A cyan double-line box around the title, centred, then one empty line; leaves bright white.
void ShowBoxedHeading(Console& console, std::string_view title);
// "Press space bar to continue." in yellow on row 25 from column 26; waits for the space bar.
void WaitForSpace(Console& console);
// A centred cyan prompt; waits for one of the keys (any case), echoes it in bright white as a capital,
// ends the line and gives its position in keys, from 1.
int ReadKeyFrom(Console& console, std::string_view prompt, std::string_view keys);
// ReadKeyFrom with the question and " (Y/N)?": true for Y.
bool AskYesNo(Console& console, std::string_view question);
// The printer pause: the prompt centred in the colour in force, then the space bar; every other key is
// read and thrown away.
void WaitForPrinterReady(Console& console, std::string_view prompt);

// The prompt: the question in bright cyan at the cursor, then the answer typed after it in bright white
// (which stays in force). AskLine reads a line (ReadLine), AskField a text field (ReadField), AskNumber a
// number (ReadNumber); the question carries its own "? ".
std::string AskLine(Console& console, std::string_view question);
std::string AskField(Console& console, std::string_view question);
float AskNumber(Console& console, std::string_view question);

// Whether a refusal beeps before its message (most do) or shows the message and then beeps (the
// "Invalid Answer" of a group or team size).
enum class RefusalOrder { BeepThenMessage, MessageThenBeep };
// The refusal: the beep and the message centred in bright green (which stays in force), in that order
// unless told otherwise. What follows, a pause or the next prompt, is the caller's.
void ShowRefusal(Console& console, std::string_view message, RefusalOrder order = RefusalOrder::BeepThenMessage);

}  // namespace korvala
