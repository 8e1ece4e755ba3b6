// Load file: the dialogue, what a sound file gives, and what a bad one, a missing one or a failing
// disk gets: a message, and the roster in memory untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "console/code_page_437.h"
#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"
#include "rosterfile/file_layer.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/file_test_support.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Cp437;
using testing::EXAMPLE_FILE;
using testing::ReadBytes;
using testing::Rows;
using testing::WriteBytes;

// The blank after the question mark stands before a typed name; where ENTER alone was the answer,
// the expected row ends at the question mark, hence PROMPT_ALONE.
const std::string PROMPT = "Name of file to load (ENTER alone aborts)? ";
const std::string PROMPT_ALONE = "Name of file to load (ENTER alone aborts)?";
// The players EXAMPLE_FILE holds. The three ratings are exact in binary, so comparing floats with
// == is sound.
const std::vector<PlayerRecord> EXAMPLE = {{"Ann", 12.5f}, {"Bob", -3.0f}, {"Carl Jr", 0.25f}};

// The row an 80-column screen shows for a centred text, without trailing blanks. 25 characters
// give 55 / 2 = 27, less 1: 26 blanks, so the text starts in column 27. The text must be at most
// 78 characters, as a longer one makes the count negative before the cast to size_t.
std::string Centred(const std::string& text) {
  return std::string(static_cast<size_t>((80 - static_cast<int>(text.size())) / 2 - 1), ' ') + text;
}

// Each test queues all its keys first, then calls LoadRoster, which takes them in order, and
// checks the screen, the roster and the flags. Where isModified is set, the keys start with the
// answer to the unsaved-changes guard: n goes on to the load prompt, y saves first.
class LoadRosterTest : public ::testing::Test {
 protected:
  // The ten players differ from EXAMPLE, so a roster that was replaced can be told from one left
  // alone. The members are already built here, so example.txt is written into the temporary
  // directory.
  LoadRosterTest() {
    std::vector<PlayerRecord> ten;
    for (int p = 1; p <= 10; ++p) ten.push_back({"Player " + std::to_string(p), static_cast<float>(p)});
    program.roster.ReplaceRoster(ten);
    before = ten;
    program.console.SetColor(COLOR_BRIGHT_WHITE);
    WriteBytes("example.txt", EXAMPLE_FILE);
  }
  void Type(const std::string& keys) { program.console.PushText(keys); }
  std::vector<PlayerRecord> Players() const {
    return {program.roster.Players().begin(), program.roster.Players().end()};
  }

  testing::TempDirectory directory;
  Program program;
  std::vector<PlayerRecord> before;
};

TEST_F(LoadRosterTest, ReplacesTheRosterWithTheFile) {
  // With no unsaved changes the guard asks nothing, and the first key typed belongs to the file
  // name.
  program.isModified = false;
  Type("example.txt\n");
  LoadRoster(program);
  EXPECT_EQ(Players(), EXAMPLE);
  EXPECT_FALSE(program.isModified);
  EXPECT_EQ(program.entry, "example.txt");
  EXPECT_EQ(Rows(program.console, 1, 7),
            (std::vector<std::string>{std::string(31, ' ') + Cp437("╔══════════════╗"),
                                      std::string(31, ' ') + Cp437("║ Loading File ║"),
                                      std::string(31, ' ') + Cp437("╚══════════════╝"), "", "",
                                      PROMPT + "example.txt", ""}));
  // The prompt is 43 characters long, so column 44 holds the first typed one: the prompt has its
  // own colour, the answer the colour set in the fixture.
  EXPECT_EQ(program.console.CellAt(6, 1).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(program.console.CellAt(6, 44).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(program.console.BeepCount(), 0);
}

// A file another program made as café.txt loads when the name is typed; so does one that earlier versions
// of the program saved under the code page 437 bytes of the name.
TEST_F(LoadRosterTest, ANameWithAnAccentFindsTheFileAsTheSystemNamesIt) {
  // The file is named with the UTF-8 bytes of é; the key typed below is \x82, the same letter in
  // code page 437.
  WriteBytes("caf\xc3\xa9.txt", EXAMPLE_FILE);
  WriteBytes("r\x82sum\x82.txt", " 1 \r\nDora\r\n 1 \r\n");
  Type("caf\x82.txt\n");
  LoadRoster(program);
  EXPECT_EQ(Players(), EXAMPLE);
  Type("r\x82sum\x82.txt\n");
  LoadRoster(program);
  EXPECT_EQ(Players(), (std::vector<PlayerRecord>{{"Dora", 1.0f}}));
  // No file has this name in either form; the second ENTER leaves the prompt that comes back.
  Type("na\x8bve.txt\n\n");
  LoadRoster(program);
  const std::vector<std::string> rows = Rows(program.console, 1, 25);
  EXPECT_NE(std::find(rows.begin(), rows.end(), Centred("File (or path) not found.")), rows.end());
  EXPECT_EQ(Players(), (std::vector<PlayerRecord>{{"Dora", 1.0f}}));
}
TEST_F(LoadRosterTest, ReadsLineFeedOnlyFilesAndOddNamesExactly) {
  // Terminal sequences that would clear the screen and set the window title, then single control
  // bytes. None is a line end, so all of it is one name.
  const std::string odd = "\x1b[2J\x1b]0;owned\x07\x01\x7f\x9b";
  WriteBytes("odd.txt", "4\n \"Smith, John\" \n1\n, \n2\n" + odd + "\n3\n  lead\n-4\n");
  Type("odd.txt\n");
  LoadRoster(program);
  EXPECT_EQ(Players(), (std::vector<PlayerRecord>{{" \"Smith, John\" ", 1}, {", ", 2}, {odd, 3}, {"  lead", -4}}));
  // Each byte of such a name has a glyph of its own; none reaches the terminal as a control character.
  for (const char byte : odd) {
    // The cast matters: where char is signed, \x9b would otherwise become a negative value.
    const char32_t shown = UnicodeOf(static_cast<unsigned char>(byte));
    EXPECT_TRUE(shown >= 0x20 && shown != 0x7f && !(shown >= 0x80 && shown < 0xa0)) << int(byte);
  }
}

TEST_F(LoadRosterTest, EnterAloneLeavesEverythingAsItWas) {
  program.isModified = true;
  Type("n\n");
  LoadRoster(program);
  EXPECT_EQ(Players(), before);
  EXPECT_TRUE(program.isModified);
}

TEST_F(LoadRosterTest, ABadFileIsRefusedWithItsLineAndTheRosterStays) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  // The ELF case gives its length, 10, because a string built from the literal alone would stop at
  // the first zero byte and lose what is tested.
  const std::vector<Case> cases = {
      {" 3 \r\nAnn\r\n 1 \r\nBob\r\n 2 \r\nCarl\r\n", "Line 7: the file ends before player 3."},
      {"-2\r\n", "Line 1: the player count must be from 0 to 2000, not -2."},
      {"2001\r\n", "Line 1: the player count must be from 0 to 2000, not 2001."},
      {"1\r\n" + std::string(256, 'x') + "\r\n1\r\n", "Line 2: the name of player 1 is longer than 255 characters."},
      {std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "Line 1: a zero byte; this is not a roster file."},
      {"", "Line 1: the file is empty."},
  };
  for (const Case& c : cases) {
    // A new program for each case, so that rows and beeps count from an empty screen.
    Program attempt;
    attempt.roster.ReplaceRoster(before);
    attempt.isModified = true;
    WriteBytes("bad.txt", c.bytes);
    attempt.console.PushText("nbad.txt\n\n");
    LoadRoster(attempt);
    EXPECT_EQ(Rows(attempt.console, 9, 11), (std::vector<std::string>{PROMPT + "bad.txt", Centred(c.message), PROMPT_ALONE}));
    // Columns count from 1, so this is one more than the blanks Centred puts before the text.
    const int column = (80 - static_cast<int>(c.message.size())) / 2;
    EXPECT_EQ(attempt.console.CellAt(10, column).foreground, COLOR_BRIGHT_GREEN);
    EXPECT_EQ(attempt.console.BeepCount(), 2);  // the guard's, and the refusal's
    EXPECT_EQ(std::vector<PlayerRecord>(attempt.roster.Players().begin(), attempt.roster.Players().end()), before);
    EXPECT_TRUE(attempt.isModified);
  }
}

TEST_F(LoadRosterTest, DevicesAreReadAsFarAsARosterFileCanReach) {
  // /dev/zero has no end, so the load returns only if reading is bounded; /dev/null ends at once
  // and counts as an empty file.
  Type("/dev/zero\n/dev/null\n\n");
  LoadRoster(program);
  EXPECT_EQ(Rows(program.console, 7, 10),
            (std::vector<std::string>{Centred("Line 1: a zero byte; this is not a roster file."),
                                      PROMPT + "/dev/null", Centred("Line 1: the file is empty."), PROMPT_ALONE}));
  EXPECT_EQ(Players(), before);
}

TEST_F(LoadRosterTest, AMissingFileADirectoryOrAMissingPathGoBackToTheLoadPrompt) {
  // Asserted because without the directory "adir" would be just another missing name, with the
  // same message.
  ASSERT_EQ(::mkdir("adir", 0755), 0);
  Type("missing.txt\nadir\nnodir/x.txt\nexample.txt/x\nexample.txt\n");
  LoadRoster(program);
  const std::string notFound = std::string(26, ' ') + "File (or path) not found.";
  EXPECT_EQ(Rows(program.console, 6, 14),
            (std::vector<std::string>{PROMPT + "missing.txt", notFound, PROMPT + "adir", notFound,
                                      PROMPT + "nodir/x.txt", notFound, PROMPT + "example.txt/x", notFound,
                                      PROMPT + "example.txt"}));
  EXPECT_EQ(program.console.BeepCount(), 4);
  EXPECT_EQ(Players(), EXAMPLE);
}

TEST_F(LoadRosterTest, ANameTheFileSystemRefusesAsksForANewName) {
  // A link to itself exists but cannot be resolved, so opening it fails with ELOOP, not as a
  // missing file.
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  Type("loop\nexample.txt\n");
  LoadRoster(program);
  EXPECT_EQ(program.console.RowText(7), "Bad file name. New file name? example.txt");
  EXPECT_EQ(program.entry, "example.txt");
  EXPECT_EQ(Players(), EXAMPLE);
}

TEST_F(LoadRosterTest, AReadErrorIsRetriedOrAbandoned) {
  // One reading step fails, so the retry after the space bar succeeds.
  FailNextFileSteps(FileStep::Reading, EIO, 1);
  Type("example.txt\n ");
  LoadRoster(program);
  EXPECT_EQ(program.console.RowText(7), Centred("Device not ready. Fix and press space bar."));
  EXPECT_EQ(Players(), EXAMPLE);

  // The retry above loaded EXAMPLE; the old roster is put back so that the abandoned load has
  // something to preserve.
  program.roster.ReplaceRoster(before);
  program.isModified = true;
  FailNextFileSteps(FileStep::Reading, EIO, 1);
  // n answers the guard, and Escape at the device message abandons the load by an exception.
  Type("nexample.txt\n\x1b");
  EXPECT_THROW(LoadRoster(program), OperationAbandoned);
  // Disarms the seam, so that no failure is left for a later test.
  FailNextFileSteps(FileStep::Reading, 0, 0);
  EXPECT_EQ(Players(), before);
  EXPECT_TRUE(program.isModified);
}

TEST_F(LoadRosterTest, TheGuardComesFirstAndItsSaveScreenCarriesTheLoadPrompt) {
  program.isModified = true;
  // The roster is EXAMPLE so that the file saved through the guard must equal EXAMPLE_FILE byte
  // for byte.
  program.roster.ReplaceRoster(EXAMPLE);
  Type("ymine.txt\nexample.txt\n");
  LoadRoster(program);
  EXPECT_EQ(ReadBytes("mine.txt"), EXAMPLE_FILE);
  EXPECT_EQ(Rows(program.console, 2, 8),
            (std::vector<std::string>{std::string(31, ' ') + Cp437("║ Saving File ║"),
                                      Cp437("╚═════════════╝").insert(0, 31, ' '), "", "",
                                      "Name to save file under (ENTER alone aborts)? mine.txt", PROMPT + "example.txt", ""}));
  EXPECT_FALSE(program.isModified);
}

}  // namespace
}  // namespace korvala
