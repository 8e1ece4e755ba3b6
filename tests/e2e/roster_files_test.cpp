// Roster files in a real terminal: load a file, survive a missing one, a bad one and a full disk, save a
// copy; and typed players saved on the way out and loaded again in the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

const std::string EXAMPLE_FILE = " 3 \r\nAnn\r\n 12.5 \r\nBob\r\n-3 \r\nCarl Jr\r\n .25 \r\n";

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// From the main menu: the item by its first letter, then its screen.
void Choose(TmuxSession& session, const std::string& letter, const std::string& screen) {
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.TypeLine(letter);
  ASSERT_TRUE(session.WaitFor(screen)) << session.Capture();
}

TEST(RosterFilesJourney, LoadThroughMissingBadAndFullFilesThenSaveACopy) {
  TmuxSession session;
  // Line feeds alone, and names with blanks, a comma and quotes: the copy is the same roster with CR LF.
  Write(session.Directory() + "/team.txt", "3\n  Ann\n12.5\n\"Smith, Bob\"\n-3\nCarl Jr \n.25\n");
  Write(session.Directory() + "/bad.txt", " 3 \r\nAnn\r\n 1 \r\nBob\r\n 2 \r\nCarl\r\n");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  session.SendKeys("Space");

  Choose(session, "L", "Name of file to load (ENTER alone aborts)?");
  session.TypeLine("missing.txt");
  ASSERT_TRUE(session.WaitFor("File (or path) not found.")) << session.Capture();
  session.TypeLine("bad.txt");
  ASSERT_TRUE(session.WaitFor("Line 7: the file ends before player 3.")) << session.Capture();
  session.TypeLine("team.txt");

  Choose(session, "S", "Name to save file under (ENTER alone aborts)?");
  session.TypeLine("/dev/full");
  ASSERT_TRUE(session.WaitFor("Disk full. Replace and press space bar.")) << session.Capture();
  session.SendKeys("Escape");

  Choose(session, "S", "Name to save file under (ENTER alone aborts)?");
  session.TypeLine("copy.txt");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  EXPECT_EQ(ReadFile(session.Directory() + "/copy.txt"),
            " 3 \r\n  Ann\r\n 12.5 \r\n\"Smith, Bob\"\r\n-3 \r\nCarl Jr \r\n .25 \r\n");

  // Nothing was changed since the load: no question on the way out.
  session.TypeLine("E");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(session.Stderr(), "");
}

// A roster file a text editor wrote in UTF-8, with a byte-order mark: its letters show as typed letters
// would, and a save writes them in code page 437.
TEST(RosterFilesJourney, AFileAnEditorWroteInUtf8LoadsWithItsLetters) {
  TmuxSession session;
  Write(session.Directory() + "/utf8.txt",
        "\xEF\xBB\xBF" "3\r\n\xC3\x85sa\r\n12\r\nZo\xC3\xAB\r\n7\r\n\xC3\x98yvind\r\n9\r\n");
  ASSERT_TRUE(session.PassTitle());
  Choose(session, "L", "Name of file to load (ENTER alone aborts)?");
  session.TypeLine("utf8.txt");
  Choose(session, "P", "Do you want hard copy (Y/N)?");
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue.")) << session.Capture();
  const std::string screen = session.Capture();
  for (const char* row : {"Zo\xC3\xAB                 7", "Oyvind              9", "\xC3\x85sa                 12"})
    EXPECT_NE(screen.find(row), std::string::npos) << row << " in\n" << screen;
  session.SendKeys("Space");
  Choose(session, "S", "Name to save file under (ENTER alone aborts)?");
  session.TypeLine("copy.txt");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  EXPECT_EQ(ReadFile(session.Directory() + "/copy.txt"),
            " 3 \r\nZo\x89\r\n 7 \r\nOyvind\r\n 9 \r\n\x8Fsa\r\n 12 \r\n");
  session.TypeLine("E");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

TEST(RosterFilesJourney, TypedPlayersAreSavedOnTheWayOutAndLoadedInTheNextRun) {
  std::string saved;
  {
    TmuxSession session;
    ASSERT_TRUE(session.PassTitle());
    ASSERT_TRUE(session.TypeRoster({{"Ann", "12.5"}, {"Bob", "-3"}, {"Carl Jr", ".25"}}));

    Choose(session, "E", "Do you want to save the data to disk before you proceed (Y/N)?");
    EXPECT_NE(session.Capture().find("The file in memory has been modified since it was last saved."), std::string::npos);
    session.SendText("y");
    ASSERT_TRUE(session.WaitFor("Name to save file under (ENTER alone aborts)?"));
    session.TypeLine("roster.txt");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(session.ExitStatus(), 0);
    saved = ReadFile(session.Directory() + "/roster.txt");
    EXPECT_EQ(saved, EXAMPLE_FILE);
  }
  TmuxSession again;
  Write(again.Directory() + "/roster.txt", saved);
  ASSERT_TRUE(again.WaitFor("Press space bar to continue."));
  again.SendKeys("Space");
  Choose(again, "L", "Name of file to load (ENTER alone aborts)?");
  again.TypeLine("roster.txt");
  Choose(again, "S", "Name to save file under (ENTER alone aborts)?");
  again.TypeLine("again.txt");
  ASSERT_TRUE(again.WaitFor("Main Menu"));
  EXPECT_EQ(ReadFile(again.Directory() + "/again.txt"), EXAMPLE_FILE);
  again.TypeLine("E");
  ASSERT_TRUE(again.WaitForExit());
  EXPECT_EQ(again.ExitStatus(), 0);
}

// A file name with an accent is a name as every other program shows it: café.txt saved is the file
// café.txt in UTF-8, and typed again it loads.
TEST(RosterFilesJourney, AFileNameWithAnAccentIsSavedAndLoadedAsTheSystemNamesIt) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "12.5"}, {"Bob", "-3"}, {"Carl Jr", ".25"}}));
  Choose(session, "S", "Name to save file under (ENTER alone aborts)?");
  session.TypeLine("café.txt");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(session.Directory()))
    if (entry.path().filename() != "stderr.txt") names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"caf\xc3\xa9.txt"});
  EXPECT_EQ(ReadFile(session.Directory() + "/caf\xc3\xa9.txt"), EXAMPLE_FILE);

  Write(session.Directory() + "/other.txt", " 1 \r\nDora\r\n 1 \r\n");
  Choose(session, "L", "Name of file to load (ENTER alone aborts)?");
  session.TypeLine("other.txt");
  Choose(session, "L", "Name of file to load (ENTER alone aborts)?");
  session.TypeLine("café.txt");
  Choose(session, "S", "Name to save file under (ENTER alone aborts)?");
  session.TypeLine("copy.txt");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  EXPECT_EQ(ReadFile(session.Directory() + "/copy.txt"), EXAMPLE_FILE);
  session.TypeLine("E");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
  EXPECT_EQ(session.Stderr(), "");
}

}  // namespace
}  // namespace korvala::e2e
