// Editing the roster by name in a real terminal: input with a refused duplicate, a delete through a
// "Do you mean" question, a corrected rating, exit.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

TEST(RosterEditingJourney, InputDeleteCorrectAndExit) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());

  session.SendKeys("I Enter");
  ASSERT_TRUE(session.WaitFor("Name of player #1?"));
  session.TypeLine("Ann Smith");
  ASSERT_TRUE(session.WaitFor("Rating (handicap, etc.) for Ann Smith?"));
  session.TypeLine("12");
  ASSERT_TRUE(session.WaitFor("Name of player #2?"));
  session.TypeLine("Bob Jones");
  session.TypeLine("8");
  ASSERT_TRUE(session.WaitFor("Name of player #3?"));
  session.TypeLine("Carl Brown");
  session.TypeLine("5");
  ASSERT_TRUE(session.WaitFor("Name of player #4?"));
  session.TypeLine("ann smith");
  ASSERT_TRUE(session.WaitFor("\n" + std::string(22, ' ') + "ann smith is already in data file.\n"));  // centred
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  session.SendKeys("D Enter");
  ASSERT_TRUE(session.WaitFor("Name of player to delete?"));
  session.TypeLine("Bob Jons");
  ASSERT_TRUE(session.WaitFor("Do you mean Bob Jones (Yes/No/Quit asking)?"));
  session.SendKeys("y");
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // Two players are left: the next one typed in would be number 3.
  session.SendKeys("I Enter");
  ASSERT_TRUE(session.WaitFor("Name of player #3?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  session.SendKeys("C Enter");
  ASSERT_TRUE(session.WaitFor("Name of player to correct rating for?"));
  session.TypeLine("carl brown");
  ASSERT_TRUE(session.WaitFor("New rating for carl brown?"));
  session.TypeLine("7");
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // The players were never saved: Exit asks about it, and N leaves without saving.
  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);
}

}  // namespace
}  // namespace korvala::e2e
