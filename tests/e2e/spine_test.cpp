// The program started in a real terminal: title, main menu, a refused choice, exit.
#include <gtest/gtest.h>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

TEST(SpineJourney, TitleMenuRefusalAndExit) {
  TmuxSession session;
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  EXPECT_NE(session.Capture().find("Korvala 1.2"), std::string::npos);
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("Down Enter");
  ASSERT_TRUE(session.WaitFor("There is no data in memory."));
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("E Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

}  // namespace
}  // namespace korvala::e2e
