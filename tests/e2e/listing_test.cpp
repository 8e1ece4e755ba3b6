// A roster typed in, listed with a printed copy, cut into groups with a printed copy, and the printout
// checked byte for byte, in a real terminal.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

// The name is padded to 19 columns and a blank follows, so the rating starts in column 21. A name
// longer than 19 characters would wrap the unsigned subtraction, and the string constructor would
// throw.
std::string Printed(const std::string& name, const std::string& rating) {
  return name + std::string(19 - name.size(), ' ') + " " + rating + " \r\n";
}

const std::string HEADER = "Player             Rating\r\n\r\n";

// Keys go out only after the text that asks for them has appeared. ASSERT_TRUE ends the test when
// it does not, since the later keys would reach the wrong screen.
TEST(ListingJourney, TypeListPrintGroupPrintAndExit) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());

  // The ratings are typed out of order, so the listing shows the sorting. Seven players in groups
  // of three make two groups and leave one over.
  ASSERT_TRUE(session.TypeRoster(
      {{"Ann", "12"}, {"Bob", "5"}, {"Cyd", "9"}, {"Dee", "20"}, {"Eve", "7"}, {"Flo", "15"}, {"Gus", "11"}}));

  session.SendKeys("P Enter");
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  session.SendKeys("y");
  ASSERT_TRUE(session.WaitFor("Prepare printer. Press space bar when ready."));
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Dee                 20"));
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  const std::string listed = session.Capture();
  // Dee has the highest rating and comes last, so cutting there leaves out the rest of the screen.
  EXPECT_EQ(listed.substr(0, listed.find("Dee")),
            "Player             Rating\n\nBob                 5\nEve                 7\nCyd                 9\n"
            "Gus                 11\nAnn                 12\nFlo                 15\n");
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  session.SendKeys("Down Down Down Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  // A group of 9 is more than the seven players, so it is refused and the same question takes
  // another answer.
  session.TypeLine("9");
  ASSERT_TRUE(session.WaitFor("Invalid Answer"));
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("There will be 1 players left over."));
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  session.SendKeys("Y");
  ASSERT_TRUE(session.WaitFor("Prepare print. Press space bar when ready."));
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("    Remaining players\nDee                 20"));
  const std::string grouped = session.Capture();
  // Groups are filled in rating order: the three lowest ratings form group 1, the next three group
  // 2.
  EXPECT_EQ(grouped.substr(0, grouped.find("    Remaining")),
            "    Group 1\nBob                 5\nEve                 7\nCyd                 9\n"
            "    Group 2\nGus                 11\nAnn                 12\nFlo                 15\n");
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // The players were typed and never saved: Exit asks about saving, and N leaves without it.
  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);

  const std::string sorted = Printed("Bob", "5") + Printed("Eve", "7") + Printed("Cyd", "9") +
                             Printed("Gus", "11") + Printed("Ann", "12") + Printed("Flo", "15");
  // Unlike the screen, the printout repeats the column heading above the groups. A blank line
  // closes each group but not the remaining players.
  const std::string groups = HEADER + "    Group 1 \r\n" + Printed("Bob", "5") + Printed("Eve", "7") +
                             Printed("Cyd", "9") + "\r\n" + "    Group 2 \r\n" + Printed("Gus", "11") +
                             Printed("Ann", "12") + Printed("Flo", "15") + "\r\n" + "    Remaining players\r\n" +
                             Printed("Dee", "20");
  // The groups follow the listing in the file, on a new page.
  EXPECT_EQ(ReadFile(session.Directory() + "/korvala.prn"), HEADER + sorted + Printed("Dee", "20") + "\f" + groups);
}

}  // namespace
}  // namespace korvala::e2e
