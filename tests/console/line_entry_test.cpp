// Line entry, the text field and the numeric entry.
#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using korvala::testing::Rows;
using Lines = std::vector<std::string>;

constexpr Key BACKSPACE = Key::Ordinary(CHAR_BACKSPACE);
constexpr Key ENTER = Key::Ordinary(CHAR_ENTER);
constexpr Key LEFT = Key::Extended(SCAN_LEFT);

// Keys from a text, with "\b" for Backspace, "\x1b" for Esc and "<" for the Left arrow; Enter at the end.
std::vector<Key> Keys(const std::string& typed) {
  std::vector<Key> keys;
  for (char c : typed) keys.push_back(c == '<' ? LEFT : Key::Ordinary(static_cast<unsigned char>(c)));
  keys.push_back(ENTER);
  return keys;
}

std::string Entered(const std::vector<Key>& keys) {
  Console console;
  for (Key key : keys) console.PushKey(key);
  std::string line = ReadLine(console);
  EXPECT_EQ(console.QueuedKeys(), 0u);
  return line;
}

TEST(ReadLine, EditingKeys) {
  const struct {
    const char* typed;
    const char* line;
  } cases[] = {
      {"abc\bd", "abd"},
      {"abc\x1bx", "x"},
      {"\b\ba", "a"},        // Backspace on an empty entry does nothing
      {"\x1b", ""},
      {"ab\x1b\x1b", ""},
      {"abc<", "ab"},        // the Left arrow takes back a character like Backspace
      {"<a<<b", "b"},
      {"  Mixed Case  ", "  Mixed Case  "},
      {"", ""},
      {"a\tb", "a\tb"},      // any other ordinary key is typed as it is
  };
  for (const auto& c : cases) EXPECT_EQ(Entered(Keys(c.typed)), c.line) << c.typed;
}

// What reaches a line from each way of typing: a control key acts, a glyph is its byte, and no line end
// ever gets into the line.
TEST(ReadLine, GlyphsAreTextAndNoLineEndGetsIn) {
  const auto text = [](const std::string& bytes) {
    std::vector<Key> keys;
    for (char c : bytes) keys.push_back(Key::Text(static_cast<unsigned char>(c)));
    return keys;
  };
  const auto with = [](std::vector<Key> keys, std::initializer_list<Key> more) {
    keys.insert(keys.end(), more);
    return keys;
  };
  const struct {
    std::vector<Key> keys;
    const char* line;
  } cases[] = {
      // Xyz←Ab◘c♪ pasted: ← ◘ stay the bytes 27 and 8, ♪ (13) is dropped.
      {with(text("Xyz\033Ab\010c\r"), {ENTER}), "Xyz\033Ab\010c"},
      // Ab◙cd: ◙ (10) is dropped.
      {with(text("Ab\ncd"), {ENTER}), "Abcd"},
      {with(text("\x01\x07\x09\x0c\x1a\x7f"), {ENTER}), "\x01\x07\x09\x0c\x1a\x7f"},  // ☺ • ○ ♀ → ⌂
      // The keys of the same codes act: Esc clears, Backspace takes back.
      {{Key::Ordinary('a'), Key::Ordinary(CHAR_ESC), Key::Ordinary('b'), BACKSPACE, Key::Ordinary('c'), ENTER}, "c"},
      // A line feed or carriage return that is not Enter never gets in.
      {{Key::Ordinary('a'), Key::Ordinary('\n'), Key::Text('\r'), Key::Ordinary('b'), ENTER}, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Entered(c.keys), c.line) << c.line;
}

TEST(ReadLine, ExtendedKeysOtherThanLeftAreIgnored) {
  const std::vector<Key> keys = {Key::Ordinary('a'), Key::Extended(SCAN_UP), Key::Extended(SCAN_DOWN),
                                 Key::Extended(59), Key::Extended(CHAR_ENTER), Key::Ordinary('b'), ENTER};
  EXPECT_EQ(Entered(keys), "ab");
}

TEST(ReadLine, TakesAtMost255Characters) {
  std::vector<Key> keys(300, Key::Ordinary('x'));
  keys.push_back(ENTER);
  EXPECT_EQ(Entered(keys), std::string(255, 'x'));

  std::vector<Key> full(255, Key::Ordinary('x'));
  full.insert(full.end(), {Key::Ordinary('y'), BACKSPACE, Key::Ordinary('z'), ENTER});
  EXPECT_EQ(Entered(full), std::string(254, 'x') + "z");
}

TEST(ReadLine, ShowsTheTypedCharactersAtTheCursorAndEndsTheLine) {
  Console console;
  console.ClearScreen();
  console.MoveCursor(3, 1);
  console.SetColor(COLOR_BRIGHT_CYAN);
  console.PrintText("Name? ");
  console.SetColor(COLOR_BRIGHT_WHITE);
  for (Key key : Keys("abc\bd")) console.PushKey(key);
  EXPECT_EQ(ReadLine(console), "abd");
  EXPECT_EQ(console.RowText(3), "Name? abd");
  EXPECT_EQ(console.CellAt(3, 6).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(3, 7), (Cell{'a', COLOR_BRIGHT_WHITE, COLOR_BLACK}));
  EXPECT_EQ(console.CellAt(3, 9), (Cell{'d', COLOR_BRIGHT_WHITE, COLOR_BLACK}));
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(console.CursorColumn(), 1);

  for (Key key : Keys("wxyz\x1b")) console.PushKey(key);
  EXPECT_EQ(ReadLine(console), "");
  EXPECT_EQ(console.RowText(4), "");
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST(ReadLine, AnEntryPastColumn80WrapsAndIsTakenBackAcrossTheRowEnd) {
  Console console;
  console.MoveCursor(24, 75);
  console.PrintText("? ");
  for (Key key : Keys("abcdefghij\b\b\b\b\b")) console.PushKey(key);
  EXPECT_EQ(ReadLine(console), "abcde");
  // Typing "e" after column 80 of row 24 scrolled the screen up one row, and so did the line end.
  EXPECT_EQ(Rows(console, 22, 24), (Lines{std::string(74, ' ') + "? abcd", "e", ""}));
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 1);

  // An entry that ends in column 80 ends the line once.
  Console full;
  full.MoveCursor(5, 71);
  for (Key key : Keys("0123456789")) full.PushKey(key);
  EXPECT_EQ(ReadLine(full), "0123456789");
  EXPECT_EQ(full.CursorRow(), 6);
  EXPECT_EQ(full.CursorColumn(), 1);
}

TEST(ReadLine, ShowsTheCursorDuringTheEntryAndRestoresItAfter) {
  Console console;
  console.SetCursorVisible(false);
  console.PushText("ab\n");
  ReadLine(console);
  EXPECT_FALSE(console.CursorVisible());

  console.PushText("ab");  // no Enter: the entry is still going when the keys run out
  EXPECT_THROW(ReadLine(console), OutOfKeys);
  EXPECT_TRUE(console.CursorVisible());

  console.PushText("\n");
  ReadLine(console);
  EXPECT_TRUE(console.CursorVisible());
}

TEST(FieldOf, TheFieldRule) {
  const struct {
    const char* line;
    const char* field;
  } cases[] = {
      {"  scores.dat", "scores.dat"},
      {"a,b", "a"},
      {"\"a,b\"", "a,b"},
      {"   ", ""},
      {"", ""},
      {"name ", "name "},        // blanks at its end are part of the field
      {"\t \tx y", "x y"},
      {"\"abc", "abc"},          // no closing quote: to the end of the line
      {"\"a\"b,c", "a"},         // anything after the field is ignored
      {"  \" a \",b", " a "},
      {"a\"b,c", "a\"b"},        // a quote inside the field is an ordinary character
      {",x", ""},
      {"\"\"", ""},
      {"x,,y", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldOf(c.line), c.field) << c.line;
}

TEST(ReadField, WithAPromptPrintsItAndAQuestionMark) {
  Console console;
  console.ClearScreen();
  console.PushText("  new.dat, old.dat\n");
  EXPECT_EQ(ReadField(console, "Bad file name. New file name"), "new.dat");
  EXPECT_EQ(console.RowText(1), "Bad file name. New file name?   new.dat, old.dat");
  EXPECT_EQ(console.CursorRow(), 2);

  console.PushText("\"a,b\"\n");
  EXPECT_EQ(ReadField(console), "a,b");
  EXPECT_EQ(console.RowText(2), "\"a,b\"");  // no prompt, nothing printed before the entry
}

TEST(ReadNumber, ReadsTheNumberWithWhichTheLineBegins) {
  const struct {
    const char* typed;
    float value;
  } cases[] = {{"12.5", 12.5f}, {"-3", -3.0f}, {"1e2", 100.0f}, {"7 apples", 7.0f},
               {"apples", 0.0f}, {"", 0.0f},    {".5", 0.5f},    {"1e39", 3.4028235e38f}};
  for (const auto& c : cases) {
    Console console;
    console.PushText(std::string(c.typed) + "\n");
    EXPECT_EQ(ReadNumber(console), c.value) << c.typed;
    EXPECT_EQ(console.RowText(1), c.typed);  // no prompt and no question mark
    EXPECT_EQ(console.CursorRow(), 2);
  }
}

}  // namespace
}  // namespace korvala
