// Input players on the screen model: the prompts, the duplicate refusal, the ratings, the full roster.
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

// Feeds queued keys to InputPlayers and checks what it shows and stores. Each round asks for a
// name, refuses one already in the roster, or appends the player and asks for the rating; an empty
// name or a full roster ends the call. These seven rows are common to the screens checked here, so
// Screen adds only what stands from row 8 on. Where the keys run out, OutOfKeys keeps the screen
// at that prompt.
const std::vector<std::string> HEADING_AND_HINT = {
    Cp437("                          ╔═══════════════════════╗"),
    Cp437("                          ║ Inputting Player Data ║"),
    Cp437("                          ╚═══════════════════════╝"),
    "",
    "",
    "                 Press ENTER without inputting name to quit.",
    "",
};

// The constant is copied before the rows are added, so one test's rows cannot turn up in
// another's. The first entry of the argument is row 8 of the screen.
std::vector<std::string> Screen(std::vector<std::string> below) {
  std::vector<std::string> rows = HEADING_AND_HINT;
  rows.insert(rows.end(), below.begin(), below.end());
  return rows;
}

void AddPlayers(Program& program, std::initializer_list<const char*> names) {
  for (const char* name : names) program.roster.AppendPlayer(name);
}

TEST(InputPlayers, RefusesADuplicateWithoutClearingTheScreen) {
  Program program;
  AddPlayers(program, {"Jones", "SMITH", "Brown"});
  Type(program.console, "Smith\n");
  EXPECT_THROW(InputPlayers(program), OutOfKeys);  // stopped at the prompt that follows the refusal
  // The stored name is "SMITH", so the duplicate is found without regard to case, and the message
  // repeats the name as typed. Nothing was added, so the next prompt still says #4.
  EXPECT_EQ(Rows(program.console, 1, 12), Screen({"Name of player #4? Smith",
                                                   "                        Smith is already in data file.",
                                                   "",
                                                   "Name of player #4?",
                                                   ""}));
  const Console& console = program.console;
  EXPECT_EQ(console.BeepCount(), 1);
  EXPECT_EQ(console.CellAt(2, 27).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(6, 18).foreground, COLOR_YELLOW);
  EXPECT_EQ(console.CellAt(8, 1).foreground, COLOR_BRIGHT_CYAN);
  // "Name of player #4?" takes 18 columns and a blank follows, so the typed name starts at column
  // 20.
  EXPECT_EQ(console.CellAt(8, 20).foreground, COLOR_BRIGHT_WHITE);
  // 24 blanks stand before the message, which makes column 25 its first character.
  EXPECT_EQ(console.CellAt(9, 25).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(console.CellAt(11, 1).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CursorRow(), 11);
  EXPECT_EQ(console.CursorColumn(), 20);
  EXPECT_EQ(program.roster.playerCount(), 3);
  EXPECT_FALSE(program.isModified);
}

TEST(InputPlayers, AsksForTheRatingBelowTheNameAndClearsTheScreenForTheNextPlayer) {
  Program program;
  // "Bo" has no Enter, so the call stops inside the second name. Ann's name and rating rows must
  // be gone by then, and the prompt has moved on to #2.
  Type(program.console, "ann smith\n12.5\nBo");
  EXPECT_THROW(InputPlayers(program), OutOfKeys);
  EXPECT_EQ(Rows(program.console, 1, 9), Screen({"Name of player #2? Bo", ""}));

  // The same first name without a rating stops one step earlier, where both lines of the round are
  // still on the screen.
  Program atRating;
  Type(atRating.console, "ann smith\n");
  EXPECT_THROW(InputPlayers(atRating), OutOfKeys);
  EXPECT_EQ(Rows(atRating.console, 8, 10),
            (std::vector<std::string>{"Name of player #1? ann smith", "Rating (handicap, etc.) for ann smith?", ""}));
  EXPECT_EQ(atRating.console.CellAt(9, 1).foreground, COLOR_BRIGHT_CYAN);
  // The player belongs to the roster as soon as the name is accepted.
  EXPECT_EQ(atRating.roster.playerCount(), 1);
  EXPECT_TRUE(atRating.isModified);
}

TEST(InputPlayers, AppendsEachPlayerAsTypedWithTheLeadingNumberOfTheRatingLine) {
  Program program;
  AddPlayers(program, {"Smith"});
  // The keys are pairs of name and rating, closed by an empty name. " Smith" and "Smith " are no
  // duplicates of "Smith" because blanks count, and three blanks are a name, not an empty line.
  // "abc" and an empty rating line give 0, while "7 points" gives 7.
  Type(program.console, "Ann\n12.5\n Smith\n-3\nSmith \nabc\n   \n\n x\n7 points\n\n");
  InputPlayers(program);
  // The first Smith was appended by AddPlayers without a rating and so has 0.
  const std::vector<PlayerRecord> expected = {
      {"Smith", 0}, {"Ann", 12.5f}, {" Smith", -3}, {"Smith ", 0}, {"   ", 0}, {" x", 7}};
  EXPECT_EQ(std::vector<PlayerRecord>(program.roster.Players().begin(), program.roster.Players().end()), expected);
  EXPECT_TRUE(program.isModified);
  EXPECT_EQ(program.console.BeepCount(), 0);
  // Six players are stored by now, so the prompt that took the empty name asked for number 7.
  EXPECT_EQ(program.console.RowText(8), "Name of player #7?");  // the last, empty, name
}

TEST(InputPlayers, EnterAloneReturnsWithNothingChanged) {
  Program program;
  Type(program.console, "\n");
  InputPlayers(program);
  EXPECT_EQ(program.console.RowText(8), "Name of player #1?");
  EXPECT_EQ(program.roster.playerCount(), 0);
  EXPECT_FALSE(program.isModified);
}

TEST(InputPlayers, AFullRosterIsRefusedBeforeANameIsAskedFor) {
  Program program;
  // Leaves 1999 players, so exactly one more fits.
  for (int i = 1; i < MAX_PLAYERS; ++i) program.roster.AppendPlayer("Player " + std::to_string(i));
  // The 2000th player is taken; the next round refuses at once and waits for the space bar.
  Type(program.console, "Last\n5\nx\r ");
  // "Last" with rating 5 takes the last place. In the wait that follows, x and Enter are ignored
  // and the blank ends it; the call then returns by itself, without an empty name.
  InputPlayers(program);
  EXPECT_EQ(program.roster.playerCount(), MAX_PLAYERS);
  EXPECT_EQ(program.roster.PlayerAt(MAX_PLAYERS), (PlayerRecord{"Last", 5}));
  EXPECT_EQ(program.console.QueuedKeys(), 0u);
  EXPECT_EQ(program.console.BeepCount(), 1);
  std::vector<std::string> expected = Screen({"                      The roster is full (2000 players)."});
  // Seven common rows, the message in row 8, sixteen empty rows from 9 to 24 and the space bar
  // line make up the 25 rows of the screen.
  for (int row = 9; row <= 24; ++row) expected.push_back("");
  expected.push_back("                         Press space bar to continue.");
  EXPECT_EQ(Rows(program.console, 1, 25), expected);
  EXPECT_EQ(program.console.CellAt(8, 23).foreground, COLOR_BRIGHT_GREEN);

  // Already full on entry: the same refusal, and nothing is stored.
  program.isModified = false;
  Type(program.console, " ");
  InputPlayers(program);
  EXPECT_EQ(program.roster.playerCount(), MAX_PLAYERS);
  // The flag was cleared before the second call, so false here shows that the refusal itself does
  // not mark the program as changed.
  EXPECT_FALSE(program.isModified);
  // The console adds up its beeps over both calls: one for each refusal.
  EXPECT_EQ(program.console.BeepCount(), 2);
}

}  // namespace
}  // namespace korvala
