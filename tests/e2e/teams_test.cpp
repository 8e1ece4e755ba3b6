// The team builder in a real terminal: the nine players of the example typed in, teams of 4 searched to
// the perfect split and printed; a large roster whose search Esc stops, or whose terminal goes away; and
// the beep's pause after a refused team size.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string PROGRAM = KORVALA_BINARY;

void ChooseCreateEqualTeams(TmuxSession& session) {
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("Down Down Down Down Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("Creating (Nearly) Equal Teams")) << session.Capture();
}

TEST(TeamsJourney, NinePlayersInTeamsOfFourPrinted) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "8"}, {"Bob", "36"}, {"Cyd", "4"}, {"Dee", "16"}, {"Eve", "7"},
                                  {"Flo", "31"}, {"Gus", "28"}, {"Hal", "30"}, {"Ivy", "24"}}));

  ChooseCreateEqualTeams(session);
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.TypeLine("5");
  ASSERT_TRUE(session.WaitFor("Invalid Answer"));
  session.TypeLine("4");
  ASSERT_TRUE(session.WaitFor("Input maximum allowable difference (default = no maximum)?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Output best solution to printer (Y/N)?")) << session.Capture();
  const std::string screen = session.Capture();
  EXPECT_EQ(screen.substr(0, screen.find("Output best")),
            "                                  Solution 4\n"
            "    Team 1      Total rating= 90\n"
            "Flo:31, Eve:7, Gus:28, Ivy:24\n"
            "    Team 2      Total rating= 90\n"
            "Dee:16, Ann:8, Hal:30, Bob:36\n"
            "    Left over player\n"
            "Cyd:4\n"
            "\n"
            "Maximum difference between scores= 0\n"
            "\n"
            "                                  Finished.\n"
            "                   ");
  session.SendKeys("y");
  ASSERT_TRUE(session.WaitFor("Prepare print. Press space bar when ready."));
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(ReadFile(session.Directory() + "/korvala.prn"),
            "    Team 1      Total rating= 90 \r\nFlo:31, Eve:7, Gus:28, Ivy:24\r\n"
            "    Team 2      Total rating= 90 \r\nDee:16, Ann:8, Hal:30, Bob:36\r\n"
            "    Left over player\r\nCyd:4\r\n"
            "\r\nMaximum difference between team totals= 0 \r\n");
}

// From the title screen: a full roster of 2000 players loaded (far too many for the search to end by
// itself), and its search for teams of 3 started.
void StartLongSearch(TmuxSession& session) {
  std::string file = " 2000 \r\n";
  for (int k = 1; k <= 2000; ++k) file += "P" + std::to_string(k) + "\r\n " + std::to_string((k * 7919) % 997) + " \r\n";
  {
    std::ofstream roster(session.Directory() + "/large.txt", std::ios::binary);
    roster << file;
  }
  ASSERT_TRUE(session.PassTitle());
  session.TypeLine("L");
  ASSERT_TRUE(session.WaitFor("Name of file to load (ENTER alone aborts)?"));
  session.TypeLine("large.txt");

  ChooseCreateEqualTeams(session);
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("Input maximum allowable difference (default = no maximum)?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Press <Esc> to terminate search for best solution.")) << session.Capture();
}

TEST(TeamsJourney, EscStopsTheSearchOnALargeRoster) {
  TmuxSession session;
  StartLongSearch(session);
  EXPECT_NE(session.Capture().find("Maximum difference between scores="), std::string::npos);
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Output best solution to printer (Y/N)?", std::chrono::seconds(3))) << session.Capture();
  EXPECT_EQ(session.Capture().find("Finished."), std::string::npos);
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("E Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

// Started where SIGHUP is ignored, a search whose terminal goes away ends the program within a second,
// as a closed terminal does at a prompt, instead of running on without anyone to see it.
TEST(TeamsJourney, ASearchWhoseTerminalGoesAwayEndsWithHangUpIgnored) {
  TmuxSession session(80, 25, "trap '' HUP && { " + PROGRAM + "; echo $? > hangup-status.txt; exit; }");
  StartLongSearch(session);
  const int pid = session.ProgramPid();
  ASSERT_GT(pid, 0);
  const std::string process = "/proc/" + std::to_string(pid);
  session.HangUp();
  // Gone, or a zombie for the shell to collect.
  EXPECT_TRUE(session.WaitUntil(
      [&] {
        const std::string stat = ReadFile(process + "/stat");
        return stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
      },
      std::chrono::seconds(1)));
  const std::string status = session.Directory() + "/hangup-status.txt";
  ASSERT_TRUE(session.WaitUntil([&] { return !ReadFile(status).empty(); }));
  EXPECT_EQ(ReadFile(status), "1\n");
  EXPECT_EQ(session.Stderr(), "korvala: the terminal has gone.\n");
}

// The refusal's beep pauses the program for about 0.44 s before its message and the next prompt; the
// answer typed during the pause is kept for that prompt (2 is the only size four players allow). The
// search's "Finished." beep pauses too.
TEST(TeamsJourney, TheBeepPausesAndKeysTypedMeanwhileAreKept) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "8"}, {"Bob", "36"}, {"Cyd", "4"}, {"Dee", "16"}}));
  ChooseCreateEqualTeams(session);
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.SendText("5");
  ASSERT_TRUE(session.WaitFor("Number of players in each group? 5"));
  const auto enter = Clock::now();
  session.SendKeys("Enter");
  session.TypeLine("2");
  ASSERT_TRUE(session.WaitFor("Input maximum allowable difference (default = no maximum)?")) << session.Capture();
  EXPECT_GE(Clock::now() - enter, std::chrono::milliseconds(440));

  // "Finished." is on the screen while its beep sounds; the question comes after the pause.
  session.SendKeys("Enter");
  std::string screen;
  ASSERT_TRUE(session.WaitUntil([&] { return (screen = session.Capture()).find("Finished.") != std::string::npos; }));
  const auto finished = Clock::now();
  EXPECT_EQ(screen.find("Output best solution"), std::string::npos) << screen;
  ASSERT_TRUE(session.WaitFor("Output best solution to printer (Y/N)?")) << session.Capture();
  EXPECT_GE(Clock::now() - finished, std::chrono::milliseconds(300));
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  ASSERT_TRUE(session.ExitWithoutSaving());
}

}  // namespace
}  // namespace korvala::e2e
