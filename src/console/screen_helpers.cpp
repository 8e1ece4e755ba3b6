// The screen helpers: centred lines, boxed headings, the pauses, one-key answers, prompts and refusals.
#include "console/screen_helpers.h"

#include "console/code_page_437.h"
#include "console/console.h"
#include "console/line_entry.h"

namespace korvala {

namespace {

void ShowPrompt(Console& console, std::string_view question) {
  console.SetColor(COLOR_BRIGHT_CYAN);
  console.PrintText(question);
  console.SetColor(COLOR_BRIGHT_WHITE);
}

}  // namespace

void ShowCentered(Console& console, std::string_view text) {
  const int length = static_cast<int>(text.size());
  // The centring column is at least 1 only up to 78 characters: 20 give column 30, so the text
  // fills 30 to 49; 78 give column 1; 79 would give 0, so longer texts skip the move.
  if (length < 79) console.TabTo((80 - length) / 2);
  console.PrintText(text);
  console.EndLine();
}

void ShowBoxedHeading(Console& console, std::string_view title) {
  // One blank on each side of the title, so that all three rows are title.size() + 4 wide and
  // centre on the same column.
  const size_t rule = title.size() + 2;
  console.SetColor(COLOR_BRIGHT_CYAN);
  ShowCentered(console, BOX_TOP_LEFT + std::string(rule, BOX_HORIZONTAL) + BOX_TOP_RIGHT);
  ShowCentered(console, BOX_VERTICAL + (" " + std::string(title) + " ") + BOX_VERTICAL);
  ShowCentered(console, BOX_BOTTOM_LEFT + std::string(rule, BOX_HORIZONTAL) + BOX_BOTTOM_RIGHT);
  console.EndLine();
  console.SetColor(COLOR_BRIGHT_WHITE);
}

void WaitForSpace(Console& console) {
  console.SetColor(COLOR_YELLOW);
  console.MoveCursor(SCREEN_ROWS, 26);
  console.PrintText("Press space bar to continue.");
  // Other keys are read and dropped. No line is ended, so the next output has to choose its own
  // place.
  while (!console.WaitKey().Is(CHAR_SPACE)) {
  }
  console.SetColor(COLOR_BRIGHT_WHITE);
}

int ReadKeyFrom(Console& console, std::string_view prompt, std::string_view keys) {
  console.SetColor(COLOR_BRIGHT_CYAN);
  const std::string accepted = ToCapitals(keys);
  // One column further left than ShowCentered: a prompt of 30 characters starts at 24, its blank
  // falls on 54 and the echo on 55. A prompt of up to 76 characters keeps the column at 1 or more.
  console.TabTo((80 - static_cast<int>(prompt.size())) / 2 - 1);
  console.PrintText(prompt);
  console.PrintText(" ");
  for (;;) {
    const Key key = console.WaitKey();
    if (key.IsExtended()) continue;
    const char capital = static_cast<char>(ToCapitals(key.character));
    // A character listed twice in keys answers with its first position.
    const size_t position = accepted.find(capital);
    if (position == std::string::npos) continue;
    console.SetColor(COLOR_BRIGHT_WHITE);
    console.PrintText(std::string(1, capital));
    console.EndLine();
    console.Refresh();  // the answer is on the terminal before the work it starts
    return static_cast<int>(position) + 1;
  }
}

bool AskYesNo(Console& console, std::string_view question) {
  // With the keys "YN", Y gives 1 and N gives 2; any other key keeps ReadKeyFrom waiting.
  return ReadKeyFrom(console, std::string(question) + " (Y/N)?", "YN") == 1;
}

void WaitForPrinterReady(Console& console, std::string_view prompt) {
  ShowCentered(console, prompt);
  while (!console.WaitKey().Is(CHAR_SPACE)) {
  }
}

std::string AskLine(Console& console, std::string_view question) {
  ShowPrompt(console, question);
  return ReadLine(console);
}

std::string AskField(Console& console, std::string_view question) {
  ShowPrompt(console, question);
  return ReadField(console);
}

float AskNumber(Console& console, std::string_view question) {
  ShowPrompt(console, question);
  return ReadNumber(console);
}

void ShowRefusal(Console& console, std::string_view message, RefusalOrder order) {
  // The two tests exclude each other, so a refusal beeps once in either order.
  if (order == RefusalOrder::BeepThenMessage) console.Beep();
  console.SetColor(COLOR_BRIGHT_GREEN);
  ShowCentered(console, message);
  if (order == RefusalOrder::MessageThenBeep) console.Beep();
}

}  // namespace korvala
