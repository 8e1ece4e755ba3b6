// Correct ratings on the screen model: the prompts, the typed name in the rating prompt, the ratings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/program.h"
#include "roster/roster_editing.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Cp437;
using testing::Rows;
using testing::Type;

// Runs CorrectRatings with keys queued in advance, then looks at the screen, the ratings and the
// modified flag. A key list that ends early makes the call throw OutOfKeys, which freezes the
// screen at the prompt under test; a list ending in an empty name lets the call return. Several
// tests therefore use one program for the screen and another for the finished result.
void AddPlayers(Program& program, std::initializer_list<PlayerRecord> players) {
  for (const PlayerRecord& player : players) program.roster.SetRating(program.roster.AppendPlayer(player.name), player.rating);
}

TEST(CorrectRatings, TheExactNameInAnotherCaseGoesStraightToTheRatingPrompt) {
  Program program;
  AddPlayers(program, {{"Jones", 1}, {"Smith", 2}});
  Type(program.console, "smith\n");
  EXPECT_THROW(CorrectRatings(program), OutOfKeys);  // stopped at the rating
  EXPECT_EQ(Rows(program.console, 1, 11),
            (std::vector<std::string>{
                Cp437("                            ╔════════════════════╗"),
                Cp437("                            ║ Correcting Ratings ║"),
                Cp437("                            ╚════════════════════╝"),
                "",
                "",
                "                 Press ENTER without inputting name to quit.",
                "",
                "",
                "Name of player to correct rating for? smith",
                "New rating for smith?",
                "",
            }));
  EXPECT_EQ(program.console.CellAt(9, 1).foreground, COLOR_BRIGHT_CYAN);
  // The prompt fills columns 1 to 37 and a blank follows, so the typed name begins at column 39.
  EXPECT_EQ(program.console.CellAt(9, 39).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(program.console.CellAt(10, 1).foreground, COLOR_BRIGHT_CYAN);
  // "New rating for smith?" is 21 characters long; after the blank in column 22 the cursor waits
  // in column 23.
  EXPECT_EQ(program.console.CursorColumn(), 23);
}

TEST(CorrectRatings, APromptAfterAProposalShowsTheTypedName) {
  Program waiting;
  AddPlayers(waiting, {{"Jones", 1}, {"Smith", 2}, {"Bill Smith", 3}});
  // The y has no Enter after it: a single key answers the question, and the rating prompt follows
  // at once.
  Type(waiting.console, "smyth\ny");
  EXPECT_THROW(CorrectRatings(waiting), OutOfKeys);  // stopped at the rating
  EXPECT_EQ(Rows(waiting.console, 9, 11), (std::vector<std::string>{"Name of player to correct rating for? smyth",
                                                                     "                   Do you mean Smith (Yes/No/Quit asking)? Y",
                                                                     "New rating for smyth?"}));

  Program program;
  AddPlayers(program, {{"Jones", 1}, {"Smith", 2}, {"Bill Smith", 3}});
  // In order, the keys give the name, accept Smith, enter 7.5 as the rating, and leave with an
  // empty name.
  Type(program.console, "smyth\ny7.5\n\n");
  CorrectRatings(program);
  EXPECT_EQ(program.roster.PlayerAt(2), (PlayerRecord{"Smith", 7.5f}));
  // Bill Smith contains the accepted name but is another player, so his rating must stay at 3.
  EXPECT_EQ(program.roster.PlayerAt(3).rating, 3);
  EXPECT_TRUE(program.isModified);
}

TEST(CorrectRatings, EveryRatingEnteredSetsTheFlagEvenZeroAndTheSameRating) {
  // The player starts with rating 1. An empty line and "abc" both store 0, and "1" stores the
  // value already there; the flag is set in all three cases because it follows the entry, not a
  // difference in value.
  for (const char* keys : {"Jones\n\n\n", "Jones\n1\n\n", "Jones\nabc\n\n"}) {
    Program program;
    AddPlayers(program, {{"Jones", 1}});
    Type(program.console, keys);
    CorrectRatings(program);
    EXPECT_TRUE(program.isModified) << keys;
    EXPECT_EQ(program.roster.PlayerAt(1).rating, std::string(keys) == "Jones\n1\n\n" ? 1 : 0) << keys;
  }
}

TEST(CorrectRatings, NotFoundChangesNothing) {
  Program waiting;
  AddPlayers(waiting, {{"Smith", 2}});
  Type(waiting.console, "Smyth\nq");
  EXPECT_THROW(CorrectRatings(waiting), OutOfKeys);  // waiting for the space bar
  // Name prompt, refused question and message take rows 9, 10 and 11. The 31 blanks put the 16
  // characters of the message in columns 32 to 47, the middle of the 80-column row.
  EXPECT_EQ(waiting.console.RowText(11), std::string(31, ' ') + "Smyth not found.");
  EXPECT_EQ(waiting.console.RowText(25), "                         Press space bar to continue.");

  Program program;
  AddPlayers(program, {{"Smith", 2}});
  // After q the blank ends the wait for the space bar, and the empty name then ends the call.
  // Without the blank the call would still be waiting when the keys ran out.
  Type(program.console, "Smyth\nq \n");
  CorrectRatings(program);
  EXPECT_EQ(program.roster.PlayerAt(1).rating, 2);
  EXPECT_FALSE(program.isModified);
}

}  // namespace
}  // namespace korvala
