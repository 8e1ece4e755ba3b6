// The title screen and the main menu: its screen, the guards of the choices that need players.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_program.h"
#include "program/program.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using korvala::testing::Cp437;
using korvala::testing::Rows;
using Lines = std::vector<std::string>;

constexpr Key DOWN = Key::Extended(SCAN_DOWN);
constexpr Key ENTER = Key::Ordinary(CHAR_ENTER);
constexpr Key SPACE = Key::Ordinary(CHAR_SPACE);

// Screen columns count from 1, so text behind Blanks(24) starts at column 25. The row texts and
// the CellAt checks below are tied together this way.
std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

class MainMenuTest : public ::testing::Test {
 protected:
  // Sends print output to a file in the temporary directory, so that no test depends on the
  // printer a Program starts with.
  void SetUp() override { program.printer = Printer(::testing::TempDir() + "/main_menu_test.prn"); }

  // Player i gets rating i, so the ratings are all different. AppendPlayer's result tells
  // SetRating which player to rate.
  void AddPlayers(int count) {
    for (int i = 1; i <= count; ++i) program.roster.SetRating(program.roster.AppendPlayer("Player " + std::to_string(i)), 1.0f * static_cast<float>(i));
  }
  // Pushes the keys that choose the item from the top of the menu, then Enter.
  void Choose(int item) {
    // Counts on the bar starting at item 1: item 7 takes six Downs. The keys are only queued here;
    // RunMainMenuOnce reads them later.
    for (int i = 1; i < item; ++i) program.console.PushKey(DOWN);
    program.console.PushKey(ENTER);
  }

  Program program;
};

// The rows below are laid out for a title of 11 characters; another length moves the box.
static_assert(PROGRAM_TITLE.size() == 11, "lay the title screen rows out again for the new version");

// Enter, x and Down come before the space and must be swallowed without ending the screen. The
// empty queue afterwards shows that all four keys were read.
TEST_F(MainMenuTest, TheTitleScreen) {
  program.console.PushText("\nx");
  program.console.PushKey(DOWN);
  program.console.PushText(" ");
  ShowTitleScreen(program);
  const Console& console = program.console;
  EXPECT_EQ(Rows(console, 1, 25), (Lines{"",
                                         Blanks(34) + "Presenting",
                                         "",
                                         Blanks(31) + Cp437("╔═════════════╗"),
                                         Blanks(31) + Cp437("║ Korvala " KORVALA_VERSION " ║"),
                                         Blanks(31) + Cp437("╚═════════════╝"),
                                         "",
                                         Blanks(38) + "by",
                                         "",
                                         Blanks(31) + "The Korvala team",
                                         "",
                                         Blanks(11) + "Fair groups and balanced teams from a roster of ratings",
                                         "", "", "", "", "", "", "", "", "", "", "", "",
                                         Blanks(25) + "Press space bar to continue."}));
  EXPECT_EQ(console.QueuedKeys(), 0u);
  // The colour checks sample the first character of each text: "Presenting" follows 34 blanks and
  // starts at column 35. In the box, column 32 is the frame and column 34 the K of the title.
  EXPECT_EQ(console.CellAt(2, 35).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CellAt(4, 32).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(5, 34).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(8, 39).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CellAt(10, 32).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CellAt(12, 12).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CellAt(25, 26).foreground, COLOR_YELLOW);
  EXPECT_EQ(console.CellAt(1, 1).background, COLOR_BLACK);
  // The yellow of the prompt must not leak into whatever is drawn next.
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
}

// The queue holds no space, so a screen that is still waiting runs out of keys and throws. Ending
// at any of these three keys would return normally and fail the test.
TEST_F(MainMenuTest, TheTitleScreenWaitsForTheSpaceBarOnly) {
  program.console.PushText("\nyq");
  EXPECT_THROW(ShowTitleScreen(program), OutOfKeys);
}

// Items 1, 5 and 9 are left out because they work without players. Each choice gets a fresh
// Program, so the beep count of 1 and the screen belong to that choice alone.
TEST_F(MainMenuTest, AnEmptyRosterRefusesTheChoicesThatNeedPlayers) {
  for (int choice : {2, 3, 4, 6, 7, 8}) {
    Program fresh;
    // The fresh Program did not pass through SetUp, so it takes over the printer that writes to
    // the temporary file.
    fresh.printer = program.printer;
    for (int i = 1; i < choice; ++i) fresh.console.PushKey(DOWN);
    fresh.console.PushKey(ENTER);
    // Answers the prompt under the refusal; without it the round would run out of keys.
    fresh.console.PushKey(SPACE);
    RunMainMenuOnce(fresh);
    const Console& console = fresh.console;
    EXPECT_EQ(fresh.choice, choice);
    EXPECT_EQ(console.BeepCount(), 1) << choice;
    EXPECT_EQ(console.RowText(15), Blanks(25) + "There is no data in memory.") << choice;
    EXPECT_EQ(console.CellAt(15, 26).foreground, COLOR_BRIGHT_GREEN) << choice;
    EXPECT_EQ(console.RowText(25), Blanks(25) + "Press space bar to continue.") << choice;
    EXPECT_EQ(console.QueuedKeys(), 0u) << choice;
    EXPECT_EQ(fresh.roster.playerCount(), 0);
    EXPECT_FALSE(fresh.isModified);
  }
}

// Item 7 has two guards, one for an empty roster and one for too few players. With no players at
// all the first must speak, so the message is about missing data and not about forming groups.
TEST_F(MainMenuTest, TheRefusalIsShownBelowTheMenu) {
  Choose(7);
  program.console.PushKey(SPACE);
  RunMainMenuOnce(program);
  const Console& console = program.console;
  EXPECT_EQ(Rows(console, 1, 25), (Lines{Blanks(32) + Cp437("╔═══════════╗"),
                                         Blanks(32) + Cp437("║ Main Menu ║"),
                                         Blanks(32) + Cp437("╚═══════════╝"),
                                         "",
                                         Blanks(24) + "Input players",
                                         Blanks(24) + "Delete players",
                                         Blanks(24) + "Correct ratings",
                                         Blanks(24) + "Save file",
                                         Blanks(24) + "Load file",
                                         Blanks(24) + "Print sorted file",
                                         Blanks(24) + "Select groups by equal players",
                                         Blanks(24) + "Create equal teams",
                                         Blanks(24) + "Exit program",
                                         "",
                                         Blanks(25) + "There is no data in memory.",
                                         "", "", "", "", "", "", "", "", "",
                                         Blanks(25) + "Press space bar to continue."}));
  EXPECT_EQ(console.CellAt(1, 33).foreground, COLOR_BRIGHT_CYAN);
  // Item i stands in row i + 4, so item 7 is in row 11. The bar begins at column 24, one cell
  // before the text.
  EXPECT_EQ(console.CellAt(11, 24), (Cell{' ', COLOR_BLACK, COLOR_WHITE}));  // the chosen item's bar
  EXPECT_EQ(console.CellAt(5, 24), (Cell{' ', COLOR_BRIGHT_WHITE, COLOR_BLACK}));
  // The message has 27 characters from column 26 on, so its full stop is at column 52. Checking
  // the last character shows that the colour holds to the end of the text.
  EXPECT_EQ(console.CellAt(15, 52), (Cell{'.', COLOR_BRIGHT_GREEN, COLOR_BLACK}));
  EXPECT_EQ(console.CellAt(25, 53), (Cell{'.', COLOR_YELLOW, COLOR_BLACK}));
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
}

// Three players pass the guard for an empty roster but not the one for groups; with the test for
// four players below, this pins the limit from both sides. Both choices share one Program, so the
// beeps add up to 2.
TEST_F(MainMenuTest, ThreePlayersAreTooFewForGroupsAndTeams) {
  AddPlayers(3);
  for (int choice : {7, 8}) {
    Choose(choice);
    program.console.PushKey(SPACE);
    RunMainMenuOnce(program);
    EXPECT_EQ(program.console.RowText(15), Blanks(16) + "Insufficient number of players to form groups.") << choice;
    EXPECT_EQ(program.console.CellAt(15, 17).foreground, COLOR_BRIGHT_GREEN) << choice;
    EXPECT_EQ(program.console.RowText(25), Blanks(25) + "Press space bar to continue.") << choice;
    EXPECT_EQ(program.console.QueuedKeys(), 0u);
  }
  EXPECT_EQ(program.console.BeepCount(), 2);
  EXPECT_EQ(program.roster.playerCount(), 3);
}

// A handler that waits for keys of its own runs out of them here; that it started at all is what counts.
void RunHandlerOf(Program& program) {
  // Only OutOfKeys is caught: any other exception, such as ProgramEnd, still fails the test that
  // called.
  try {
    RunMainMenuOnce(program);
  } catch (const OutOfKeys&) {
  }
}

TEST_F(MainMenuTest, FourPlayersAreEnoughForGroupsAndTeams) {
  AddPlayers(4);
  for (int choice : {7, 8}) {
    Choose(choice);
    RunHandlerOf(program);
    EXPECT_EQ(program.choice, choice);
    EXPECT_EQ(program.console.BeepCount(), 0) << choice;
    // The handler may have drawn its own text in row 15, so the test looks only for the absence of
    // the refusal.
    EXPECT_EQ(program.console.RowText(15).find("Insufficient"), std::string::npos) << choice;
  }
}

// The roster stays empty throughout. Items 1 and 5 open handlers that may wait for more keys, so
// they go through RunHandlerOf; Exit must throw ProgramEnd, so it is run directly.
TEST_F(MainMenuTest, InputLoadAndExitNeedNoPlayers) {
  for (int choice : {1, 5}) {
    Choose(choice);
    RunHandlerOf(program);
    EXPECT_EQ(program.choice, choice);
    EXPECT_EQ(program.console.BeepCount(), 0) << choice;
    EXPECT_EQ(program.console.RowText(15).find("There is no data"), std::string::npos) << choice;
  }
  Choose(9);
  EXPECT_THROW(RunMainMenuOnce(program), ProgramEnd);  // nothing unsaved: the program ends at once
  EXPECT_EQ(program.choice, 9);
  EXPECT_EQ(program.console.BeepCount(), 0);
}

TEST_F(MainMenuTest, EachRoundStartsOnAClearedBlackScreenWithItem1) {
  AddPlayers(3);
  Choose(7);
  program.console.PushKey(SPACE);
  RunMainMenuOnce(program);
  // Makes sure the first round leaves its bar on the screen; otherwise the later check that it is
  // gone would prove nothing.
  EXPECT_EQ(program.console.CellAt(11, 30).background, COLOR_WHITE);

  program.console.SetColor(COLOR_YELLOW, COLOR_WHITE);  // whatever a handler left behind
  // If the bar had stayed on item 7, seven Downs would wrap past item 9 and end on item 5, so a
  // choice of 8 proves the fresh start.
  Choose(8);  // seven Down arrows from item 1
  program.console.PushKey(SPACE);
  RunMainMenuOnce(program);
  EXPECT_EQ(program.choice, 8);
  EXPECT_EQ(program.console.CellAt(11, 30).background, COLOR_BLACK);  // the earlier bar is gone
  EXPECT_EQ(program.console.CellAt(12, 30).background, COLOR_WHITE);
  // The new round puts the background back to black before clearing but keeps the foreground, so
  // an untouched cell is yellow on black.
  EXPECT_EQ(program.console.CellAt(20, 1), (Cell{' ', COLOR_YELLOW, COLOR_BLACK}));
  EXPECT_EQ(program.console.CellAt(1, 1).background, COLOR_BLACK);
}

}  // namespace
}  // namespace korvala
