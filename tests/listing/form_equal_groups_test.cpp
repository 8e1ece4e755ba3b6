// The groups of nearly equal players: the size question, the groups screen and the printed pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_fixture.h"
#include "support/console_test_support.h"

namespace korvala::testing {
namespace {

using Rows_ = std::vector<std::string>;

// Drives FormEqualGroups with keys typed ahead and compares the screen, the printer file and the
// program state it leaves. A run whose keys end early stops at the next wait, so its screen shows
// that prompt; a run that returns has passed its last pause. Restart renews the console, roster
// and printer but no other program field, so values such as the group size carry over between runs
// in one test.
class FormEqualGroupsTest : public ListingFixture {
 protected:
  // Seven players out of rating order: with size 3 they give two full groups and one player left
  // over, and the expected lists show that the handler sorts.
  void AddWorkedExample() {
    AddPlayers({{"Ann", 12}, {"Bob", 5}, {"Cyd", 9}, {"Dee", 20}, {"Eve", 7}, {"Flo", 15}, {"Gus", 11}});
  }
};

// Lowest rating first: 5, 7, 9, then 11, 12, 15, and 20 left over. The empty last row checks that
// nothing follows Dee.
const Rows_ WORKED_EXAMPLE_GROUPS = {"    Group 1",          "Bob                 5",  "Eve                 7",
                                     "Cyd                 9",  "    Group 2",          "Gus                 11",
                                     "Ann                 12", "Flo                 15", "    Remaining players",
                                     "Dee                 20", ""};

TEST_F(FormEqualGroupsTest, WorkedExampleOnScreen) {
  AddWorkedExample();
  // True here means the handler is still waiting, at the hard copy question.
  ASSERT_TRUE(RunUntilKeysRunOut(FormEqualGroups, "3\n"));
  EXPECT_EQ(Rows(program.console, 1, 8),
            (Rows_{Cp437("                ╔═══════════════════════════════════════════╗"),
                   Cp437("                ║ Creating Groups of (Nearly) Equal Players ║"),
                   Cp437("                ╚═══════════════════════════════════════════╝"), "", "",
                   "Number of players in each group? 3", "                      There will be 1 players left over.",
                   "                        Do you want hard copy (Y/N)?"}));
  EXPECT_EQ(program.console.CellAt(6, 1).foreground, COLOR_BRIGHT_CYAN);
  // The question is 32 characters long and a blank follows, so column 34 holds the typed 3, in
  // another colour than the question.
  EXPECT_EQ(program.console.CellAt(6, 34).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(program.console.CellAt(7, 23).foreground, COLOR_BRIGHT_WHITE);

  Restart();
  AddWorkedExample();
  ASSERT_TRUE(RunUntilKeysRunOut(FormEqualGroups, "3\nN"));
  EXPECT_EQ(Rows(program.console, 1, 11), WORKED_EXAMPLE_GROUPS);
  // The digit is in column 11. The blanks on both sides are checked cell by cell because one at
  // the end of a row does not show in the row text.
  EXPECT_EQ(program.console.CellAt(1, 10).character, ' ');
  EXPECT_EQ(program.console.CellAt(1, 12).character, ' ');
  EXPECT_EQ(program.console.CellAt(2, 1).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");
  EXPECT_EQ(program.console.BeepCount(), 0);
  EXPECT_FALSE(PrinterFileExists());
}

TEST_F(FormEqualGroupsTest, WorkedExamplePrinted) {
  AddWorkedExample();
  // Set before the first run and kept by Restart, so the check at the end shows that neither run
  // cleared it.
  program.isModified = true;
  ASSERT_TRUE(RunUntilKeysRunOut(FormEqualGroups, "3\ny"));
  EXPECT_EQ(program.console.RowText(9), "                  Prepare print. Press space bar when ready.");

  Restart();
  AddWorkedExample();
  // One space answers the pause before printing and one the pause after the lists; q is a key that
  // the first pause does not ask for.
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "3\nyq  "));
  EXPECT_EQ(Rows(program.console, 1, 11), WORKED_EXAMPLE_GROUPS);
  EXPECT_EQ(Printout(), PRINTED_HEADER + "    Group 1 \r\n" + PrintedPlayer("Bob", 5) + PrintedPlayer("Eve", 7) +
                            PrintedPlayer("Cyd", 9) + "\r\n" + "    Group 2 \r\n" + PrintedPlayer("Gus", 11) +
                            PrintedPlayer("Ann", 12) + PrintedPlayer("Flo", 15) + "\r\n" +
                            "    Remaining players\r\n" + PrintedPlayer("Dee", 20));
  // The header counts 2 lines and each group 5 (heading, three players, blank line): 2 + 5 + 5 =
  // 12. The remaining players' heading and rows are not counted.
  EXPECT_EQ(program.printerLine, 12);
  EXPECT_EQ(program.groupNumber, 2);
  // Two groups of 3 have used 6 places, so the player at position 7 is the first one left over.
  EXPECT_EQ(program.groupStart, 6);
  EXPECT_TRUE(program.isModified);
  // The sort changes the roster itself, not just the lists: Ann was added first, yet Bob now
  // stands there.
  EXPECT_EQ(program.roster.PlayerAt(1).name, "Bob");
  EXPECT_EQ(program.roster.PlayerAt(7).name, "Dee");
}

// Only 2 to half the players is valid, after rounding halves to the even neighbour. Sizes far outside
// the 16-bit range are invalid answers too: they never end the program.
TEST_F(FormEqualGroupsTest, GroupSizeIsAskedAgainUntilValid) {
  struct Case {
    int players;
    std::string answer;
    int groupSize;  // 0 when the answer is invalid
  };
  // Rounding comes before the range test: of 7 players, 3.5 becomes 4, and two groups of 4 would
  // need 8. Of 10 players the same answer is valid.
  const std::vector<Case> cases = {
      {4, "2", 2},      {4, "1", 0},      {4, "3", 0},         {4, "0", 0},      {4, "-2", 0},
      {4, "abc", 0},    {4, "", 0},       {4, "2.5", 2},       {4, "1.5", 2},    {4, "1.4", 0},
      {7, "3", 3},      {7, "3.5", 0},    {10, "3.5", 4},      {10, "5", 5},     {10, "6", 0},
      {7, "40000", 0},  {7, "-40000", 0}, {7, "32767.6", 0},   {7, "1e30", 0},   {7, "9e99", 0},
      {7, "2 apples", 2},
  };
  for (const Case& test : cases) {
    Restart();
    AddNumberedPlayers(test.players);
    // Restart keeps the last size, so without this an invalid answer would be compared with the
    // previous case's value.
    program.groupSize = 0;
    // Stops in both cases: at the hard copy question after a valid answer, at the repeated size
    // question after an invalid one.
    ASSERT_TRUE(RunUntilKeysRunOut(FormEqualGroups, test.answer + "\n")) << test.answer;
    EXPECT_EQ(program.groupSize, test.groupSize) << test.players << " players, answer " << test.answer;
    EXPECT_EQ(program.console.BeepCount(), test.groupSize == 0 ? 1 : 0) << test.answer;
    if (test.groupSize == 0) {
      EXPECT_EQ(program.console.RowText(7), "                                Invalid Answer") << test.answer;
      // Shown first, then the beep: the message is in view while the tone sounds.
      EXPECT_EQ(program.console.ScreenAtLastBeep().RowText(7), "                                Invalid Answer");
      EXPECT_EQ(program.console.CellAt(7, 33).foreground, COLOR_BRIGHT_GREEN);
      EXPECT_EQ(program.console.RowText(9), "Number of players in each group?") << test.answer;
    }
  }
}

TEST_F(FormEqualGroupsTest, FourPlayersInTwoGroupsAfterInvalidAnswers) {
  AddPlayers({{"Dan", 4}, {"Cat", 3}, {"Bea", 2}, {"Abe", 1}});
  // With N there is no pause before printing, so a single space ends the run.
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "1\n3\n2\nN "));
  EXPECT_EQ(program.console.BeepCount(), 2);
  // Four players divide evenly by 2, so no heading for remaining players appears and row 7 is
  // blank.
  EXPECT_EQ(Rows(program.console, 1, 7), (Rows_{"    Group 1", "Abe                 1", "Bea                 2",
                                                 "    Group 2", "Cat                 3", "Dan                 4", ""}));

  Restart();
  AddPlayers({{"Dan", 4}, {"Cat", 3}, {"Bea", 2}, {"Abe", 1}});
  ASSERT_TRUE(RunUntilKeysRunOut(FormEqualGroups, "1\n3\n2\n"));
  // Each refused answer takes three rows, so the question stands on rows 6, 9 and 12.
  EXPECT_EQ(Rows(program.console, 5, 14),
            (Rows_{"", "Number of players in each group? 1", "                                Invalid Answer", "",
                   "Number of players in each group? 3", "                                Invalid Answer", "",
                   "Number of players in each group? 2", "                        Do you want hard copy (Y/N)?", ""}));
}

TEST_F(FormEqualGroupsTest, AnEmptyNameEndsItsGroupsListButTheNextGroupStartsInItsPlace) {
  AddPlayers({{"Abe", 0}, {"", 1}, {"Bea", 2}, {"Cat", 3}, {"Dan", 4}, {"Eve", 5}, {"Fay", 6}});
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "3\nY  "));
  // Group 1 covers positions 1 to 3. Its list stops at the empty name in position 2, so Bea in
  // position 3 is not shown, and group 2 starts at position 4 with Cat.
  EXPECT_EQ(Rows(program.console, 1, 8), (Rows_{"    Group 1", "Abe                 0", "    Group 2",
                                                 "Cat                 3", "Dan                 4", "Eve                 5",
                                                 "    Remaining players", "Fay                 6"}));
  EXPECT_EQ(Printout(), PRINTED_HEADER + "    Group 1 \r\n" + PrintedPlayer("Abe", 0) + "\r\n" + "    Group 2 \r\n" +
                            PrintedPlayer("Cat", 3) + PrintedPlayer("Dan", 4) + PrintedPlayer("Eve", 5) + "\r\n" +
                            "    Remaining players\r\n" + PrintedPlayer("Fay", 6));
  // Only printed lines count: 2 for the header, 3 for group 1 (heading, Abe, blank line) and 5 for
  // group 2.
  EXPECT_EQ(program.printerLine, 10);
}

// The page test after every group: with 28, two groups share a page; with 29 every group, the last one
// included, is followed by a new page.
TEST_F(FormEqualGroupsTest, PrintedPagesBreakAfterTheGroupThatLeavesNoRoomForAnother) {
  auto group = [](int number, int first, int size) {
    std::string text = "    Group " + std::to_string(number) + " \r\n";
    for (int k = first; k < first + size; ++k) text += PrintedPlayer(NumberedName(k), k);
    return text + "\r\n";
  };
  // Unlike a group, this list has no blank line after it.
  auto remaining = [](int first, int last) {
    std::string text = "    Remaining players\r\n";
    for (int k = first; k <= last; ++k) text += PrintedPlayer(NumberedName(k), k);
    return text;
  };
  const std::string newPage = PRINTED_FORM_FEED + PRINTED_HEADER;

  AddNumberedPlayers(89);
  // A group of 28 takes 30 lines, so the count is 32 after the first and 62 after the second,
  // where the page breaks.
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "28\nY  "));
  EXPECT_EQ(Printout(), PRINTED_HEADER + group(1, 1, 28) + group(2, 29, 28) + newPage + group(3, 57, 28) +
                            remaining(85, 89));
  // The third group starts on a fresh page: 2 + 30, with the five remaining players uncounted.
  EXPECT_EQ(program.printerLine, 32);

  Restart();
  AddNumberedPlayers(58);
  // A group of 29 brings the count to 2 + 31 = 33, which already breaks the page. Nobody is left
  // over, so the printout ends with a bare header and the count is back at 2.
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "29\nY  "));
  EXPECT_EQ(Printout(), PRINTED_HEADER + group(1, 1, 29) + newPage + group(2, 30, 29) + newPage);
  EXPECT_EQ(program.printerLine, 2);

  Restart();
  AddNumberedPlayers(61);
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "29\nY  "));
  EXPECT_EQ(Printout(), PRINTED_HEADER + group(1, 1, 29) + newPage + group(2, 30, 29) + newPage + remaining(59, 61));

  // The left-over test counts the remaining players, not their heading: 59 of them on a fresh page
  // (2 counted lines) make 61 and so one more new page.
  Restart();
  AddNumberedPlayers(259);
  ASSERT_FALSE(RunUntilKeysRunOut(FormEqualGroups, "100\nY  "));
  // A group larger than a page is not split. Of the two new pages in a row, the first follows
  // group 2 and the second comes from the left-over test.
  EXPECT_EQ(Printout(), PRINTED_HEADER + group(1, 1, 100) + newPage + group(2, 101, 100) + newPage + newPage +
                            remaining(201, 259));
}

}  // namespace
}  // namespace korvala::testing
