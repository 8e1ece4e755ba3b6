// Line entry, the text field and the numeric entry.
#include "console/line_entry.h"

#include "console/console.h"
#include "console/number_format.h"

namespace korvala {

namespace {

// A typed line never holds a line end: a name with one would split its line of the roster file. So the
// glyphs ◙ and ♪ (bytes 10 and 13 as text) are dropped, and Ctrl-M and Ctrl-J are Enter.
bool IsLineEnd(unsigned char character) { return character == '\n' || character == '\r'; }

}  // namespace

std::string ReadLine(Console& console) {
  const bool wasVisible = console.CursorVisible();
  console.SetCursorVisible(true);
  std::string typed;
  for (;;) {
    const Key key = console.WaitKey();
    if (key.Is(CHAR_ENTER)) break;
    if (key.Is(CHAR_BACKSPACE) || key.IsExtended(SCAN_LEFT)) {
      if (!typed.empty()) {
        typed.pop_back();
        console.EraseBack();
      }
    } else if (key.Is(CHAR_ESC)) {
      for (; !typed.empty(); typed.pop_back()) console.EraseBack();
    } else if (!key.IsExtended() && !IsLineEnd(key.character) && typed.size() < static_cast<size_t>(MAX_ENTRY_LENGTH)) {
      typed.push_back(static_cast<char>(key.character));
      console.PrintText(typed.substr(typed.size() - 1));
    }
  }
  console.SetCursorVisible(wasVisible);
  console.EndLine();
  return typed;
}

std::string FieldOf(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  line.remove_prefix(start);
  if (line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  return std::string(line.substr(0, line.find(',')));
}

std::string ReadField(Console& console) { return FieldOf(ReadLine(console)); }

std::string ReadField(Console& console, std::string_view prompt) {
  console.PrintText(std::string(prompt) + "? ");
  return ReadField(console);
}

float ReadNumber(Console& console) { return NumberValue(ReadLine(console)); }

}  // namespace korvala
