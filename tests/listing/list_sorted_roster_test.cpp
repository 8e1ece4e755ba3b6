// The sorted listing: screen pages, the printed copy and its pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_fixture.h"
#include "support/console_test_support.h"

namespace korvala::testing {
namespace {

using Rows_ = std::vector<std::string>;

class ListSortedRosterTest : public ListingFixture {};

TEST_F(ListSortedRosterTest, AsksForHardCopyThenListsTheTiesInTheExchangeOrder) {
  // Three equal ratings make the order of ties visible, and the negative one shows the sign column
  // in use.
  AddPlayers({{"Pat", 5}, {"Quin", 5}, {"Ray", 5}, {"Sue", 1}, {"Ted", -2.5f}});
  program.isModified = true;
  // With no keys at all the handler stops at its first question, which leaves the title box on the
  // screen.
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, ""));
  EXPECT_EQ(Rows(program.console, 1, 6), (Rows_{Cp437("                           ╔══════════════════════╗"),
                                                 Cp437("                           ║ Printing Sorted List ║"),
                                                 Cp437("                           ╚══════════════════════╝"), "", "",
                                                 "                        Do you want hard copy (Y/N)?"}));

  // There is no Restart here, so this run works on the same roster. Sorting a roster that is
  // already in order exchanges nothing, because equal ratings stay put, so the listing is the same
  // either way.
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "n"));
  EXPECT_EQ(Rows(program.console, 1, 8), (Rows_{"Player             Rating", "", "Ted                -2.5",
                                                 "Sue                 1", "Pat                 5", "Quin                5",
                                                 "Ray                 5", ""}));
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");
  // The rating -2.5 takes columns 20 to 23 with its sign first, and the blank after it falls on
  // column 24.
  EXPECT_EQ(program.console.CellAt(3, 20).character, '-');
  EXPECT_EQ(program.console.CellAt(3, 24).character, ' ');
  EXPECT_EQ(program.console.CellAt(3, 1).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(program.console.CellAt(25, 26).foreground, COLOR_YELLOW);
  EXPECT_TRUE(program.isModified);
  EXPECT_FALSE(PrinterFileExists());
}

TEST_F(ListSortedRosterTest, SortingLeavesTheUnsavedFlagAsItWas) {
  // These players are out of order, so the sort has to exchange records while the flag is false.
  AddPlayers({{"Pat", 5}, {"Quin", 5}, {"Ray", 5}, {"Sue", 1}});
  EXPECT_FALSE(RunUntilKeysRunOut(ListSortedRoster, "N "));
  EXPECT_FALSE(program.isModified);
  EXPECT_EQ(program.roster.PlayerAt(1).name, "Sue");
  // Quin, added second, comes out last. At gap 2 Quin and Sue change places, giving Pat, Sue, Ray,
  // Quin; at gap 1 Sue moves ahead of Pat, and the ties are left as they stand.
  EXPECT_EQ(program.roster.PlayerAt(4).name, "Quin");
}

TEST_F(ListSortedRosterTest, OnePlayerThenTheFinalPause) {
  AddPlayers({{"Ann", 12.5f}});
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "N"));
  EXPECT_EQ(Rows(program.console, 1, 24), (Rows_{"Player             Rating", "", "Ann                 12.5", "", "", "", "",
                                                  "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");

  Restart();
  AddPlayers({{"Ann", 12.5f}});
  // The space answers the final pause and the handler returns, so this was the only pause for a
  // single player.
  EXPECT_FALSE(RunUntilKeysRunOut(ListSortedRoster, "N "));
}

TEST_F(ListSortedRosterTest, TwentyPlayersFillOneScreenPageThenAnEmptyPageBeforeTheEnd) {
  AddNumberedPlayers(20);
  // The header takes rows 1 and 2, so twenty players fill rows 3 to 22 and the pause comes at
  // once.
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "N"));
  EXPECT_EQ(program.console.RowText(3), "P001                1");
  EXPECT_EQ(program.console.RowText(22), "P020                20");
  EXPECT_EQ(program.console.RowText(23), "");
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");

  Restart();
  AddNumberedPlayers(20);
  // The page pause depends on the rows filled, not on whether players remain. The first space
  // therefore opens a page with only the header, which has a pause of its own.
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "N "));
  Rows_ headerOnly(22, "");
  headerOnly[0] = "Player             Rating";
  EXPECT_EQ(Rows(program.console, 1, 22), headerOnly);
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");

  Restart();
  AddNumberedPlayers(20);
  // Two spaces are needed for exactly twenty players, one for the full page and one for the empty
  // page.
  EXPECT_FALSE(RunUntilKeysRunOut(ListSortedRoster, "N  "));
}

TEST_F(ListSortedRosterTest, ALongNamePushesItsRatingToTheNextRowAndThePauseComesOnePlayerEarlier) {
  const std::string nineteen = "Maximilian Hartmann";       // 19 characters: the rating still fits at column 20
  const std::string twenty = "Maximiliane Hartmann";        // 20 characters: the rating goes to the next row
  // These two get the lowest ratings so that they head the sorted list, where their effect on the
  // rows below can be counted.
  AddPlayers({{twenty, 1}, {nineteen, 2}});
  for (int k = 3; k <= 21; ++k) AddPlayers({{NumberedName(k), static_cast<float>(k)}});
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "N"));
  EXPECT_EQ(Rows(program.console, 3, 6), (Rows_{twenty, "                    1", nineteen + " 2", "P003                3"}));
  // The wrapped rating costs one row: the two long names use rows 3 to 5 and P003 lands on row 6,
  // so P019 reaches row 22. The page holds 19 players instead of 20.
  EXPECT_EQ(program.console.RowText(22), "P019                19");
  EXPECT_EQ(program.console.RowText(23), "");
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");

  Restart();
  AddPlayers({{twenty, 1}, {nineteen, 2}});
  for (int k = 3; k <= 21; ++k) AddPlayers({{NumberedName(k), static_cast<float>(k)}});
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "N "));
  // The two players that no longer fit, P020 and P021, open the second page under a repeated
  // header.
  EXPECT_EQ(Rows(program.console, 1, 5), (Rows_{"Player             Rating", "", "P020                20", "P021                21", ""}));
}

// The printed copy: 58 players fill the first page; the form feed and a new header follow on a page that
// receives nothing more. The screen scrolls without a pause, so the keys end with the final space.
TEST_F(ListSortedRosterTest, PrintedCopyBreaksThePageAfterFiftyEightPlayers) {
  struct Case {
    int players;
    std::vector<int> formFeedAfter;  // the players after which a new page starts
    int printerLine;
  };
  // The counter starts at 2 for the header. Player 58 brings it to 60 and the new page sets it
  // back to 2, so 59 players end at 3 and 116 end at 2 again after a second break.
  for (const Case& test : {Case{1, {}, 3}, Case{58, {58}, 2}, Case{59, {58}, 3}, Case{116, {58, 116}, 2}}) {
    Restart();
    AddNumberedPlayers(test.players);
    // The x is a key the printer prompt does not ask for. The first space answers that prompt and
    // the second the final pause.
    ASSERT_FALSE(RunUntilKeysRunOut(ListSortedRoster, "Yx  ")) << test.players;

    std::string expected = PRINTED_HEADER;
    for (int k = 1; k <= test.players; ++k) {
      expected += PrintedPlayer(NumberedName(k), k);
      // The break belongs directly after the player's line, before it is known whether another
      // player follows, so the lists of 58 and 116 end with a bare header.
      for (int after : test.formFeedAfter)
        if (k == after) expected += PRINTED_FORM_FEED + PRINTED_HEADER;
    }
    EXPECT_EQ(Printout(), expected) << test.players;
    EXPECT_EQ(program.printerLine, test.printerLine) << test.players;
  }
}

TEST_F(ListSortedRosterTest, PrintedCopyScreenScrollsAndShowsThePrinterPrompt) {
  AddNumberedPlayers(30);
  // The lower-case y is accepted and shown as a capital Y.
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "y"));
  EXPECT_EQ(program.console.RowText(6), "                        Do you want hard copy (Y/N)? Y");
  EXPECT_EQ(program.console.RowText(7), "                 Prepare printer. Press space bar when ready.");

  Restart();
  AddNumberedPlayers(30);
  ASSERT_TRUE(RunUntilKeysRunOut(ListSortedRoster, "y "));
  // Two header rows and 30 players make 32 lines. Keeping the cursor on row 24 scrolls nine of
  // them away, so the tenth line, P008, is on row 1 and P030 on row 23.
  EXPECT_EQ(program.console.RowText(1), "P008                8");
  EXPECT_EQ(program.console.RowText(23), "P030                30");
  EXPECT_EQ(program.console.RowText(24), "");
  // The prompt row lies outside the rows that scroll.
  EXPECT_EQ(program.console.RowText(25), "                         Press space bar to continue.");
}

}  // namespace
}  // namespace korvala::testing
