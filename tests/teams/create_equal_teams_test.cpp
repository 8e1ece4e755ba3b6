// The team builder's screens and printout: the questions, the search on screen, Esc, the printed copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "program/program.h"
#include "support/console_test_support.h"
#include "support/temp_directory.h"
#include "teams/team_run.h"
#include "teams/teams.h"

namespace korvala {
namespace {

using testing::Cp437;
using testing::Rows;

// Ratings add up to 184. Three teams of three would average 61 1/3, and the least difference the
// search reaches is 2 (62, 62, 60). Two teams of four can come out equal once Cyd (4) is left
// over: 180 / 2 = 90 each. The expected screens and printouts below depend on these ratings and on
// their order here.
std::vector<PlayerRecord> NinePlayers() {
  return {{"Ann", 8}, {"Bob", 36}, {"Cyd", 4}, {"Dee", 16}, {"Eve", 7}, {"Flo", 31}, {"Gus", 28}, {"Hal", 30}, {"Ivy", 24}};
}

// Each test gets its own program, console and print file. Keys are queued before the handler runs,
// and a read from an empty queue throws OutOfKeys, which leaves the screen as it stood at that
// question. A test that queues an answer to everything calls the handler directly and expects it
// to return.
class TeamBuilder : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the directory already exists when the printer is
  // pointed at a file in it.
  void SetUp() override { program.printer = Printer(directory_.PathOf("korvala.prn")); }

  void UsePlayers(const std::vector<PlayerRecord>& players) { program.roster.ReplaceRoster(players); }
  // Binary mode keeps the \r\n pairs and the form feed as they were written. If nothing was
  // printed there is no file, and the result is an empty string.
  std::string Printout() const {
    std::ifstream file(directory_.PathOf("korvala.prn"), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // Runs the handler until it waits for a key that was not typed (the printer question, mostly).
  void RunUntilOutOfKeys() { EXPECT_THROW(CreateEqualTeams(program), OutOfKeys); }

  Program program;
  testing::TempDirectory directory_{testing::WorkingDirectory::Unchanged};
};

// Four players give only one full team of 3, and 99999 is more than the roster holds. Each of the
// two answers costs one beep, and 2 is then taken.
TEST_F(TeamBuilder, InvalidTeamSizesAreAskedAgain) {
  UsePlayers({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  program.console.PushText("3\n99999\n2\n");
  RunUntilOutOfKeys();  // waits at the maximum question
  EXPECT_EQ(program.groupSize, 2);
  EXPECT_EQ(program.console.BeepCount(), 2);
  EXPECT_EQ(program.console.RowText(1), "Input maximum allowable difference (default = no maximum)?");
}

// The refused 1 is followed by no more keys, so the exception comes from the second asking and
// both questions are still on the screen.
TEST_F(TeamBuilder, TeamSizeQuestionScreen) {
  UsePlayers({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
  program.console.PushText("1\n");
  EXPECT_THROW(PrepareTeamRun(program), OutOfKeys);
  const Console& console = program.console;
  EXPECT_EQ(Rows(console, 1, 10), (std::vector<std::string>{
                                      Cp437("                      ╔═══════════════════════════════╗"),
                                      Cp437("                      ║ Creating (Nearly) Equal Teams ║"),
                                      Cp437("                      ╚═══════════════════════════════╝"),
                                      "",
                                      "",
                                      "Number of players in each group? 1",
                                      "                                Invalid Answer",
                                      "",
                                      "Number of players in each group?",
                                      "",
                                  }));
  // The question takes 32 columns and a space, so the typed 1 stands in column 34. The three cells
  // checked show separate colours for the question, the answer and the complaint.
  EXPECT_EQ(console.CellAt(6, 1).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(6, 34).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CellAt(7, 33).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(console.BeepCount(), 1);
  // "Invalid Answer" comes before the beep, the empty row and the question after it.
  EXPECT_EQ(Rows(console.ScreenAtLastBeep(), 6, 9),
            (std::vector<std::string>{"Number of players in each group? 1", "                                Invalid Answer",
                                      "", ""}));
}

// With these whole ratings the limit is the typed number plus 1, because a split must lie strictly
// below it: 0 gives 1, which still lets a difference of 0 through. Text that is no number counts
// as 0, so "x" also gives 1, while an empty answer means no maximum.
TEST_F(TeamBuilder, LimitQuestionOnRowOneGivesTheLimit) {
  struct Case {
    std::string answer;
    float limit;
  };
  for (const Case& c : std::vector<Case>{{"0", 1}, {"2.5", 3.5f}, {"", NO_MAXIMUM}, {"x", 1}}) {
    // The rounds share one program, so the roster is filled afresh for each. Both answers are read
    // in full every time, which leaves no key over for the next round.
    UsePlayers(NinePlayers());
    program.console.PushText("3\n" + c.answer + "\n");
    const TeamRun run = PrepareTeamRun(program);
    EXPECT_EQ(run.differenceLimit, c.limit) << c.answer;
    EXPECT_EQ(run.teamCount, 3);
    EXPECT_TRUE(run.allWhole);
    // Preparing only asks the questions and sets up the run; no split has been looked for yet.
    EXPECT_EQ(run.solutionCount, 0);
    EXPECT_EQ(program.entry, c.answer);
    EXPECT_EQ(program.console.RowText(1), "Input maximum allowable difference (default = no maximum)?" +
                                               (c.answer.empty() ? "" : " " + c.answer));
    EXPECT_EQ(program.console.CellAt(1, 1).foreground, COLOR_BRIGHT_WHITE);
  }
}

// The screen at the moment the printer question is asked, after the perfect split of the example.
TEST_F(TeamBuilder, PerfectSplitOfTheExampleOnScreen) {
  UsePlayers(NinePlayers());
  // Team size 4, then Enter alone for no maximum. Nothing is queued for the printer question, so
  // the run halts there.
  program.console.PushText("4\n\n");
  RunUntilOutOfKeys();
  EXPECT_EQ(Rows(program.console, 1, 12), (std::vector<std::string>{
                                              "                                  Solution 4",
                                              "    Team 1      Total rating= 90",
                                              "Flo:31, Eve:7, Gus:28, Ivy:24",
                                              "    Team 2      Total rating= 90",
                                              "Dee:16, Ann:8, Hal:30, Bob:36",
                                              "    Left over player",
                                              "Cyd:4",
                                              "",
                                              "Maximum difference between scores= 0",
                                              "",
                                              "                                  Finished.",
                                              "                   Output best solution to printer (Y/N)?",
                                          }));
  EXPECT_EQ(program.console.CellAt(11, 35).foreground, COLOR_BRIGHT_WHITE);  // the colour in force
  EXPECT_EQ(program.console.BeepCount(), 1);
}

// A difference of 2 is not perfect, so the search goes on to its end after the fourth split. The
// Esc line therefore stays on row 11 and "Finished." goes below it, whereas a perfect split puts
// "Finished." on row 11 itself. The printer question would be on row 13, outside the rows
// compared.
TEST_F(TeamBuilder, SearchEndsWithFinishedBelowTheEscLine) {
  UsePlayers(NinePlayers());
  program.console.PushText("3\n\n");
  RunUntilOutOfKeys();
  EXPECT_EQ(Rows(program.console, 1, 12), (std::vector<std::string>{
                                              "                                  Solution 4",
                                              "    Team 1      Total rating= 62",
                                              "Flo:31, Eve:7, Ivy:24",
                                              "    Team 2      Total rating= 62",
                                              "Gus:28, Hal:30, Cyd:4",
                                              "    Team 3      Total rating= 60",
                                              "Dee:16, Ann:8, Bob:36",
                                              "",
                                              "Maximum difference between scores= 2",
                                              "",
                                              "              Press <Esc> to terminate search for best solution.",
                                              "                                  Finished.",
                                          }));
  EXPECT_EQ(program.console.CellAt(11, 15).foreground, COLOR_YELLOW);
  // The yellow of the Esc line is still in force here; after a perfect split the same word is
  // bright white.
  EXPECT_EQ(program.console.CellAt(12, 35).foreground, COLOR_YELLOW);
  EXPECT_EQ(program.console.BeepCount(), 1);
}

TEST_F(TeamBuilder, EscStopsTheSearchAndThePrintoutHoldsTheLastSplitShown) {
  UsePlayers(NinePlayers());
  // Cleared once the roster is filled, so that the check at the end speaks for the run alone.
  program.isModified = false;
  // The search looks for Esc right after the first split: "a" is discarded, Esc stops it, and the keys
  // after the Esc answer the printer question.
  program.console.PushText("3\n\na\x1bYx ");
  // The Y accepts printing, the x is passed over at the space bar prompt, and the space starts the
  // print. In such key strings the character after \x1b must not be a hexadecimal digit, or the
  // compiler takes it into the escape.
  CreateEqualTeams(program);
  EXPECT_EQ(program.console.RowText(1), "                                  Solution 1");
  EXPECT_EQ(program.console.RowText(11), "              Press <Esc> to terminate search for best solution.");
  // After Esc the question comes directly below the Esc line, with neither "Finished." nor a beep.
  // The totals are 66, 48 and 70, so the printed difference is 70 - 48 = 22.
  EXPECT_EQ(program.console.RowText(12), "                   Output best solution to printer (Y/N)? Y");
  EXPECT_EQ(program.console.RowText(13), "                  Prepare print. Press space bar when ready.");
  EXPECT_EQ(program.console.BeepCount(), 0);
  EXPECT_EQ(Printout(),
            "    Team 1      Total rating= 66 \r\nFlo:31, Eve:7, Gus:28\r\n"
            "    Team 2      Total rating= 48 \r\nDee:16, Ivy:24, Ann:8\r\n"
            "    Team 3      Total rating= 70 \r\nHal:30, Cyd:4, Bob:36\r\n"
            "\r\nMaximum difference between team totals= 22 \r\n");
  EXPECT_TRUE(program.hardCopy);
  // One less than the eight line ends in the expected text.
  EXPECT_EQ(program.printerLine, 7);
  // The roster keeps the starting order; nothing counts as changed.
  EXPECT_EQ(program.roster.PlayerAt(1).name, "Flo");
  // As filled in, Ann was first and Ivy last.
  EXPECT_EQ(program.roster.PlayerAt(9).name, "Bob");
  EXPECT_FALSE(program.isModified);
}

// The typed 0 becomes a limit of 1. With no split on screen, the maximum question keeps row 1 and
// the printer question follows on row 2. The a and b are dropped, Esc stops the search, and the n
// is left to answer the question.
TEST_F(TeamBuilder, EscBeforeAnySplitStopsTheSearch) {
  UsePlayers(NinePlayers());
  program.console.PushText("3\n0\nab\x1bn");  // only a difference of 0 would be shown; the best is 2
  CreateEqualTeams(program);
  EXPECT_EQ(Rows(program.console, 2, 3), (std::vector<std::string>{
                                             "                   Output best solution to printer (Y/N)? N",
                                             "",
                                         }));
  EXPECT_EQ(program.console.BeepCount(), 0);
  EXPECT_EQ(program.console.QueuedKeys(), 0u);
  EXPECT_FALSE(program.hardCopy);
}

// An Esc typed ahead is read at the walk's first rejection, before the first split below the limit is
// reached (the best is 2; the first below 16 comes after a few rejections).
TEST_F(TeamBuilder, EscTypedAheadIsReadAtTheFirstRejection) {
  UsePlayers(NinePlayers());
  // The typed 15 becomes a limit of 16. The first split shown without a maximum has a difference
  // of 22, too much here, so the walk must reject before it can show anything.
  program.console.PushText("3\n15\n\x1bn");
  CreateEqualTeams(program);
  EXPECT_EQ(program.console.RowText(2), "                   Output best solution to printer (Y/N)? N");
  EXPECT_EQ(program.console.BeepCount(), 0);
}

// No split lies below the limit, which the check of the whole roster sees at once; the walk would have
// read an Esc typed ahead at its first rejection: no "Finished.", no beep.
TEST_F(TeamBuilder, EscTypedAheadStopsASearchThatEndsAtOnce) {
  UsePlayers({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 5}, {"E", 8}, {"F", 13}});
  // The typed -1 becomes a limit of 0, and no difference is below 0. Without the Esc this would
  // end with "Finished." and a beep, as in NoSplitBelowTheLimit.
  program.console.PushText("2\n-1\n\x1bn");
  CreateEqualTeams(program);
  EXPECT_EQ(program.console.RowText(2), "                   Output best solution to printer (Y/N)? N");
  EXPECT_EQ(program.console.BeepCount(), 0);
}

// The n and the space would answer the printer prompts if they outlived the search. The arrow key
// checks that an extended key is dropped as well. The search still gets to its fourth split, as it
// does with no keys typed.
TEST_F(TeamBuilder, KeysOtherThanEscTypedDuringTheSearchAreDiscarded) {
  UsePlayers(NinePlayers());
  program.console.PushText("3\n\nx\n n");
  program.console.PushKey(Key::Extended(SCAN_UP));
  RunUntilOutOfKeys();  // every key was read by the search: the printer question waits
  EXPECT_EQ(Rows(program.console, 11, 13), (std::vector<std::string>{
                                               "              Press <Esc> to terminate search for best solution.",
                                               "                                  Finished.",
                                               "                   Output best solution to printer (Y/N)?",
                                           }));
  EXPECT_EQ(program.console.RowText(1), "                                  Solution 4");
  EXPECT_EQ(program.console.BeepCount(), 1);
  EXPECT_EQ(program.console.QueuedKeys(), 0u);
}

// Ratings 1 to 8 add up to 36, so four teams of two can have 9 each. Because the search reads no
// key, the n is still queued for the printer question.
TEST_F(TeamBuilder, NoToThePrinterQuestionPrintsNothing) {
  std::vector<PlayerRecord> eight;
  for (int k = 1; k <= 8; ++k) eight.push_back({"P" + std::to_string(k), static_cast<float>(k)});
  UsePlayers(eight);
  program.console.PushText("2\n\nn");  // the first split is perfect: no key is read during the search
  CreateEqualTeams(program);
  EXPECT_FALSE(program.hardCopy);
  // The heading takes row 1, the four teams rows 2 to 9, and the difference row 11 between two
  // empty rows, which puts "Finished." on row 13.
  EXPECT_EQ(program.console.RowText(13), "                                  Finished.");
  // Answering no leaves the print file uncreated, not just empty.
  EXPECT_FALSE(std::filesystem::exists(directory_.PathOf("korvala.prn")));
}

TEST_F(TeamBuilder, NoSplitBelowTheLimit) {
  UsePlayers(NinePlayers());
  program.console.PushText("3\n-1\n");
  RunUntilOutOfKeys();
  EXPECT_EQ(program.console.RowText(2), "                                  Finished.");
  EXPECT_EQ(program.console.BeepCount(), 1);
  // The printed copy of a run without a split says so in one line.
  TeamRun run;
  // This run is filled in by hand, as if the search had ended with nothing. Entries count from 1,
  // so the zeros in bestOrder name no player, and the printout must not try to list them.
  run.teamCount = 3;
  run.differenceLimit = 0;
  run.bestOrder.assign(9, 0);
  run.bestTotals.assign(3, 0.0f);
  // PrintBestSolution asks the printer question itself, so it needs its own answer and space bar.
  // A small y is accepted too.
  program.console.PushText("y ");
  PrintBestSolution(program, run);
  EXPECT_EQ(Printout(), "No solution found within the maximum allowable difference.\r\n");
}

// The printed copy on its own, from a prepared best split.
TEST_F(TeamBuilder, PrintedListWithLeftOverPlayersAndOddRatings) {
  UsePlayers({{"Ann", -3}, {"Bob", 0}, {"Cyd", 12.5f}, {"Dee", 4}, {"Eve", 7}, {"Flo", 1}, {"Gus", 2}, {"Hal", 5},
              {"Ivy", 6}, {"Jo", 9}});
  program.groupSize = 4;
  TeamRun run;
  run.teamCount = 2;
  run.solutionCount = 1;
  // The printed difference comes from this field, not from the totals, which are 1.5 apart (15 -
  // 13.5). A search leaves the difference of its best split here. It is printed as .5, without a
  // leading zero.
  run.differenceLimit = 0.5f;
  // One flat list of entries: the first four are team 1, the next four team 2, and the last two
  // are left over.
  run.bestOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  run.bestTotals = {13.5f, 15};
  program.console.PushText("Y ");
  PrintBestSolution(program, run);
  EXPECT_EQ(Printout(),
            "    Team 1      Total rating= 13.5 \r\nAnn:-3, Bob:0, Cyd:12.5, Dee:4\r\n"
            "    Team 2      Total rating= 15 \r\nEve:7, Flo:1, Gus:2, Hal:5\r\n"
            "    Left over players\r\nIvy:6, Jo:9\r\n"
            "\r\nMaximum difference between team totals= .5 \r\n");
  EXPECT_EQ(program.printerLine, 7);
}

// Each team takes two lines, so 28 teams fill 56 lines and team 29 starts a new page with both its
// lines together.
TEST_F(TeamBuilder, PrintedPageBreaksBeforeTeam29) {
  std::vector<PlayerRecord> players;
  for (int k = 1; k <= 58; ++k) players.push_back({"P" + std::to_string(k), static_cast<float>(k)});
  UsePlayers(players);
  program.groupSize = 2;
  TeamRun run;
  run.teamCount = 29;
  run.solutionCount = 1;
  run.differenceLimit = 0;
  for (int k = 1; k <= 58; ++k) run.bestOrder.push_back(k);
  // Team k holds the ratings 2k - 1 and 2k, which add up to 4k - 1: 3 for team 1 and 115 for team
  // 29.
  for (int team = 1; team <= 29; ++team) run.bestTotals.push_back(static_cast<float>(4 * team - 1));
  program.console.PushText("Y ");
  PrintBestSolution(program, run);
  std::string expected;
  for (int team = 1; team <= 29; ++team) {
    // The form feed comes before the team's heading and is followed by two line ends.
    if (team == 29) expected += "\x0c\r\n\r\n";
    expected += "    Team " + std::to_string(team) + "      Total rating= " + std::to_string(4 * team - 1) + " \r\n";
    expected += "P" + std::to_string(2 * team - 1) + ":" + std::to_string(2 * team - 1) + ", P" + std::to_string(2 * team) +
                ":" + std::to_string(2 * team) + "\r\n";
  }
  expected += "\r\nMaximum difference between team totals= 0 \r\n";
  EXPECT_EQ(Printout(), expected);
  // The count starts again at the page break: it covers team 29 and the closing lines, not the 56
  // lines before them.
  EXPECT_EQ(program.printerLine, 3);
}

}  // namespace
}  // namespace korvala
