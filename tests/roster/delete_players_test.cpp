// Delete players on the screen model: the exact name, the "Do you mean" questions, "not found".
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

// Drives DeletePlayers with queued keys and compares the roster, the flag and the screen
// afterwards. A typed name leads either to an immediate removal, when it matches but for case, or
// to questions about similar names, or to a "not found" message that waits for the space bar; the
// name prompt then comes back until an empty name is entered. Where the keys run out first,
// OutOfKeys stops the call and leaves the screen as it stood.
void AddPlayers(Program& program, std::initializer_list<const char*> names) {
  for (const char* name : names) program.roster.AppendPlayer(name);
}

std::vector<std::string> Names(const Program& program) {
  std::vector<std::string> names;
  for (const PlayerRecord& player : program.roster.Players()) names.push_back(player.name);
  return names;
}

TEST(DeletePlayers, RefusedAndAcceptedProposalsAsInTheExampleScreen) {
  Program program;
  AddPlayers(program, {"Jones", "Smithers", "Smith", "Schmidt", "Smythe", "Bill Smith"});
  // N refuses Smithers and Y accepts Smith. The removal follows the Y directly, with no further
  // confirmation, so the call is already back at the name prompt when the keys run out.
  Type(program.console, "Smyth\nNY");
  EXPECT_THROW(DeletePlayers(program), OutOfKeys);  // stopped at the next name prompt
  // Only the player at position 3 is gone. Smithers, though proposed first, stays, and the others
  // keep their order.
  EXPECT_EQ(Names(program), (std::vector<std::string>{"Jones", "Smithers", "Schmidt", "Smythe", "Bill Smith"}));
  EXPECT_TRUE(program.isModified);
  EXPECT_EQ(program.console.RowText(8), "Name of player to delete?");  // the screen was cleared

  // The same keys stopped before the Y show the screen of the example.
  Program asking;
  AddPlayers(asking, {"Jones", "Smithers", "Smith", "Schmidt", "Smythe", "Bill Smith"});
  Type(asking.console, "Smyth\nN");  // stopped at the second question
  EXPECT_THROW(DeletePlayers(asking), OutOfKeys);
  EXPECT_EQ(Rows(asking.console, 1, 10),
            (std::vector<std::string>{
                Cp437("                             ╔══════════════════╗"),
                Cp437("                             ║ Deleting players ║"),
                Cp437("                             ╚══════════════════╝"),
                "",
                "",
                "                 Press ENTER without inputting name to quit.",
                "",
                "Name of player to delete? Smyth",
                "                  Do you mean Smithers (Yes/No/Quit asking)? N",
                "                   Do you mean Smith (Yes/No/Quit asking)?",
            }));
  EXPECT_EQ(asking.console.CellAt(8, 1).foreground, COLOR_BRIGHT_CYAN);
  // The prompt has 25 characters and a blank follows, so the typed name starts at column 27.
  EXPECT_EQ(asking.console.CellAt(8, 27).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(asking.console.CellAt(9, 19).foreground, COLOR_BRIGHT_CYAN);
  // The question for Smithers starts at column 19 and takes 43 columns with its closing blank, 19
  // to 61, which puts the answer in column 62.
  EXPECT_EQ(asking.console.CellAt(9, 62).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(asking.console.CellAt(10, 20).foreground, COLOR_BRIGHT_CYAN);
  // A refused proposal removes nobody, and the second question is still open, so all six players
  // remain.
  EXPECT_EQ(asking.roster.playerCount(), 6);
}

TEST(DeletePlayers, NotFoundInBrightWhiteThenTheSpaceBar) {
  Program program;
  AddPlayers(program, {"Jones", "Smith"});
  Type(program.console, "R2\nx ");
  EXPECT_THROW(DeletePlayers(program), OutOfKeys);  // the space bar, not x, ended the wait
  EXPECT_EQ(program.console.RowText(8), "Name of player to delete?");
  EXPECT_EQ(program.console.RowText(9), "");
  Program waiting;
  // A second program gets the same name without the space bar, because the message can only be
  // seen while the wait lasts; in the first one the screen has already been cleared.
  AddPlayers(waiting, {"Jones", "Smith"});
  Type(waiting.console, "R2\n");
  EXPECT_THROW(DeletePlayers(waiting), OutOfKeys);
  // 32 blanks put the 13-character message at column 33, where its colour is checked next.
  EXPECT_EQ(waiting.console.RowText(9), std::string(32, ' ') + "R2 not found.");
  EXPECT_EQ(waiting.console.CellAt(9, 33).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(waiting.console.RowText(25), "                         Press space bar to continue.");
  EXPECT_EQ(waiting.console.CellAt(25, 26).foreground, COLOR_YELLOW);
  EXPECT_EQ(program.roster.playerCount(), 2);
  EXPECT_FALSE(program.isModified);
}

TEST(DeletePlayers, QuitAskingAndRefusingEveryProposalRemoveNobody) {
  // The first list stops at the first question with q; the second refuses Smith and then Smythe.
  // Both then reach the "not found" wait, which the blank ends, and the empty name leaves.
  for (const char* keys : {"Smyth\nq \n", "Smyth\nnn \n"}) {
    Program program;
    AddPlayers(program, {"Smith", "Smythe"});
    Type(program.console, keys);
    DeletePlayers(program);
    EXPECT_EQ(program.roster.playerCount(), 2) << keys;
    EXPECT_FALSE(program.isModified) << keys;
    // An empty queue shows that the call used up the whole list and did not return early, for
    // instance straight after q.
    EXPECT_EQ(program.console.QueuedKeys(), 0u) << keys;
  }
}

TEST(DeletePlayers, TheExactNameInAnyCaseRemovesTheLowerPositionWithoutAQuestion) {
  Program program;
  AddPlayers(program, {"Jones", "SMITH", "Brown", "smith"});
  // Both "SMITH" at position 2 and "smith" at position 4 match. Although the latter is nearer to
  // the typed spelling, the lower position decides, and one entry removes one player.
  Type(program.console, "Smith\n\n");
  DeletePlayers(program);
  EXPECT_EQ(Names(program), (std::vector<std::string>{"Jones", "Brown", "smith"}));
  EXPECT_TRUE(program.isModified);
  EXPECT_EQ(program.console.RowText(9), "");  // no question was asked
}

TEST(DeletePlayers, AfterTheLastPlayerEveryNameIsNotFound) {
  Program program;
  AddPlayers(program, {"Smith"});
  // The first name removes the only player. The second meets an empty roster, where there is
  // nobody to propose, so the blank goes to the "not found" wait and the last Enter leaves.
  Type(program.console, "smith\nSmith\n \n");
  DeletePlayers(program);
  EXPECT_EQ(program.roster.playerCount(), 0);
  EXPECT_EQ(program.console.QueuedKeys(), 0u);
}

TEST(DeletePlayers, EnterAloneReturnsWithNothingChanged) {
  Program program;
  AddPlayers(program, {"Smith"});
  Type(program.console, "\n");
  DeletePlayers(program);
  EXPECT_EQ(program.roster.playerCount(), 1);
  EXPECT_FALSE(program.isModified);
}

}  // namespace
}  // namespace korvala
