// Names typed in a real terminal: a letter code page 437 lacks becomes its nearest text, a pasted glyph is
// text and never a key, and the roster file keeps code page 437 with one line per name.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

TEST(TypedNamesJourney, LettersBecomeTheirNearestTextAndGlyphsStayText) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  session.SendKeys("I Enter");
  ASSERT_TRUE(session.WaitFor("Name of player #1?"));
  session.TypeLine("Søren Łukasz");
  ASSERT_TRUE(session.WaitFor("Name of player #1? Soren Lukasz\nRating (handicap, etc.) for Soren Lukasz?"))
      << session.Capture();
  session.TypeLine("12");

  // Pasted glyphs: ← is no Esc, ◘ no Backspace, ♪ no Enter (a line end has no place in a name: dropped).
  ASSERT_TRUE(session.WaitFor("Name of player #2?"));
  session.TypeLine("Xyz←Ab◘c♪");
  ASSERT_TRUE(session.WaitFor("Rating (handicap, etc.) for Xyz←Ab◘c?")) << session.Capture();
  session.TypeLine("5");
  ASSERT_TRUE(session.WaitFor("Name of player #3?"));
  session.TypeLine("Ab◙cd Jörg");
  ASSERT_TRUE(session.WaitFor("Rating (handicap, etc.) for Abcd Jörg?")) << session.Capture();
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("Name of player #4?"));
  session.SendKeys("Enter");

  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.TypeLine("S");
  ASSERT_TRUE(session.WaitFor("Name to save file under (ENTER alone aborts)?"));
  session.TypeLine("names.txt");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  EXPECT_EQ(ReadFile(session.Directory() + "/names.txt"),
            " 3 \r\nSoren Lukasz\r\n 12 \r\nXyz\033Ab\010c\r\n 5 \r\nAbcd J\224rg\r\n 3 \r\n");

  session.TypeLine("E");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

}  // namespace
}  // namespace korvala::e2e
