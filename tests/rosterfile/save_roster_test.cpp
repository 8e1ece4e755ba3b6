// Save file: the dialogue on the screen, the bytes on the disk, and real failures of the file system.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"
#include "rosterfile/file_layer.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/file_test_support.h"
#include "rosterfile/roster_file_format.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Cp437;
using testing::DirectoryEntries;
using testing::EXAMPLE_FILE;
using testing::FileExists;
using testing::ModeOf;
using testing::ReadBytes;
using testing::Rows;
using testing::WriteBytes;

// Saves rosters by queueing keys on a Program's console and calling SaveRoster, then compares the
// screen rows, the files in a temporary folder and the program's isModified and entry. Names are
// typed without a path, so the tests count on the temporary folder being the working directory.
// Failures come from real file system objects, from injected step errors, or from small and
// read-only mounts set up in a child process. Injected errors are shared state outside the
// Program, so they are armed just before a save and cleared with a count of 0. After nearly every
// save the folder listing is compared as well, which catches a temporary or backup file left
// behind.
const std::string PROMPT = "Name to save file under (ENTER alone aborts)? ";
// Rows come back without the blanks at their end, so an unanswered prompt must be compared without
// the final blank of PROMPT.
const std::string PROMPT_ALONE = "Name to save file under (ENTER alone aborts)?";  // a row without the answer

// Gives each test three players whose saved form is EXAMPLE_FILE. isModified starts as true, so
// finding it false afterwards proves that a save was completed, and finding it true proves that
// none was.
class SaveRosterTest : public ::testing::Test {
 protected:
  SaveRosterTest() {
    program.roster.ReplaceRoster({{"Ann", 12.5f}, {"Bob", -3.0f}, {"Carl Jr", 0.25f}});
    program.isModified = true;
    // The typed answer is expected in this colour, while the prompt itself comes out in bright
    // cyan.
    program.console.SetColor(COLOR_BRIGHT_WHITE);
  }
  void Type(const std::string& keys) { program.console.PushText(keys); }
  std::string Path(const std::string& name) const { return directory.Path() + "/" + name; }

  // Declared before the program, so the folder is there first and is removed only after the
  // program has been destroyed.
  testing::TempDirectory directory;
  Program program;
};

TEST_F(SaveRosterTest, WritesTheExampleFileByteForByte) {
  Type("roster.txt\n");
  SaveRoster(program);
  EXPECT_EQ(ReadBytes(Path("roster.txt")), EXAMPLE_FILE);
  EXPECT_FALSE(program.isModified);
  EXPECT_EQ(program.entry, "roster.txt");
  // The box is 15 columns wide and the screen 80, so it is indented by (80 - 15) / 2 - 1 = 31
  // blanks. The messages further down are centred by the same sum.
  EXPECT_EQ(Rows(program.console, 1, 7),
            (std::vector<std::string>{std::string(31, ' ') + Cp437("╔═════════════╗"),
                                      std::string(31, ' ') + Cp437("║ Saving File ║"),
                                      std::string(31, ' ') + Cp437("╚═════════════╝"), "", "",
                                      PROMPT + "roster.txt", ""}));
  EXPECT_EQ(program.console.CellAt(6, 1).foreground, COLOR_BRIGHT_CYAN);
  // The prompt with its final blank fills columns 1 to 46, so the answer starts in column 47 and
  // column 48 holds its second letter.
  EXPECT_EQ(program.console.CellAt(6, 48).foreground, COLOR_BRIGHT_WHITE);
  // The full listing is compared, not just the one name, so that a temporary file left by the save
  // would fail the test.
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
}

// A file name is text on the screen (code page 437) and UTF-8 to the system: "café.txt" typed is the
// file café.txt that every other program shows. ASCII names are their bytes.
TEST(SystemFileName, IsTheTypedNameInUtf8ByTheScreensTable) {
  // The typed side holds code page 437 bytes: 82 hex is é, 94 is ö and 9c is £. Slashes, commas
  // and blanks pass through unchanged. A hex escape swallows every hex digit after it, so a new
  // case must not put a letter from a to f or a digit straight after one.
  const struct {
    std::string typed;
    std::string system;
  } cases[] = {
      {"roster.txt", "roster.txt"},
      {"../club/Team A,1.txt", "../club/Team A,1.txt"},
      {"caf\x82.txt", "caf\u00e9.txt"},
      {"r\x82sum\x82/J\x94rg \x9c.txt", "r\u00e9sum\u00e9/J\u00f6rg \u00a3.txt"},
      {"\x01\x7f\xc9", "\u263a\u2302\u2554"},  // what the screen shows for them
  };
  for (const auto& c : cases) EXPECT_EQ(SystemFileName(c.typed), c.system) << c.typed;
}

TEST_F(SaveRosterTest, ANameWithAnAccentIsTheFileNameInUtf8) {
  Type("caf\x82.txt\n");
  SaveRoster(program);
  // The entry keeps the typed byte, which the screen can show; the two-byte UTF-8 form appears
  // only in the name on the disk.
  EXPECT_EQ(program.entry, "caf\x82.txt");
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"caf\xc3\xa9.txt"});
  EXPECT_EQ(ReadBytes(Path("caf\xc3\xa9.txt")), EXAMPLE_FILE);
}

TEST_F(SaveRosterTest, EnterAloneSavesNothing) {
  // An empty answer makes SaveRoster return normally. Giving up at a disk error is different: that
  // throws OperationAbandoned.
  Type("\n");
  SaveRoster(program);
  EXPECT_TRUE(program.isModified);
  EXPECT_TRUE(DirectoryEntries(directory.Path()).empty());
}

TEST_F(SaveRosterTest, RefusesNamesWithABlankAnAsteriskOrAQuestionMarkAndAsksAgainBelow) {
  // Four names are refused and the fifth, empty answer ends the dialogue; without it there would
  // be no key left to read. The last name has its blank at the end, which is refused, although
  // blanks in front of a name are dropped.
  Type("my file\n*.dat\nlist?\ntrail.txt \n\n");
  SaveRoster(program);
  const std::string refusal = std::string(30, ' ') + "Invalid file name.";
  // Each refusal takes three rows (prompt, message, empty row), so four of them and the last
  // prompt fill 4 * 3 + 1 = 13 rows, 6 to 18.
  EXPECT_EQ(Rows(program.console, 6, 18),
            (std::vector<std::string>{PROMPT + "my file", refusal, "", PROMPT + "*.dat", refusal, "",
                                      PROMPT + "list?", refusal, "", PROMPT + "trail.txt", refusal, "", PROMPT_ALONE}));
  EXPECT_EQ(program.console.CellAt(7, 31).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_EQ(program.console.BeepCount(), 4);
  EXPECT_TRUE(program.isModified);
  EXPECT_TRUE(DirectoryEntries(directory.Path()).empty());
}

TEST_F(SaveRosterTest, TakesTheNameAsATextField) {
  // Blanks in front are dropped and a comma ends the field, so "a,b" saves to a file named a. The
  // cut happens while the answer is read, because SystemFileName leaves commas alone.
  Type("   lead.txt\n");
  SaveRoster(program);
  Type("a,b\n");
  // isModified is already false here after the first save, and the file is written all the same:
  // SaveRoster does not skip an unchanged roster.
  SaveRoster(program);
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"a", "lead.txt"}));
  EXPECT_EQ(ReadBytes(Path("a")), EXAMPLE_FILE);
}

TEST_F(SaveRosterTest, ReplacesAnExistingFileKeepingItsModeAndItsLink) {
  // The old content shares nothing with the new one, so any byte left over from it would show up
  // in the comparison.
  WriteBytes(Path("real.txt"), "an older and much longer roster file\r\n");
  ::chmod(Path("real.txt").c_str(), 0640);
  ASSERT_EQ(::symlink("real.txt", Path("link.txt").c_str()), 0);
  // Both answers are queued at once. Each SaveRoster takes one line and leaves the rest for the
  // next call, so the second save below gets link.txt.
  Type("real.txt\nlink.txt\n");
  SaveRoster(program);
  EXPECT_EQ(ReadBytes(Path("real.txt")), EXAMPLE_FILE);
  struct stat status {};
  ASSERT_EQ(::stat(Path("real.txt").c_str(), &status), 0);
  // The mask keeps the permission bits together with the set-id and sticky bits, and drops the
  // file type.
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  program.roster.ReplaceRoster({{"Dora", 1.0f}});
  SaveRoster(program);
  // Typed as link.txt, yet real.txt has changed: the save followed the link. The bytes show the
  // format: the count, then a name and a rating line for each player, with a blank on both sides
  // of a positive number.
  EXPECT_EQ(ReadBytes(Path("real.txt")), " 1 \r\nDora\r\n 1 \r\n");
  // lstat looks at the link itself where stat would follow it, so this fails if the save had put a
  // regular file in the link's place.
  ASSERT_EQ(::lstat(Path("link.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST_F(SaveRosterTest, AnEmptyRosterIsTheCountLineAlone) {
  program.roster.ReplaceRoster({});
  Type("empty.txt\n");
  SaveRoster(program);
  EXPECT_EQ(ReadBytes(Path("empty.txt")), " 0 \r\n");
}

TEST_F(SaveRosterTest, AMissingDirectoryADirectoryOrAFileAsDirectoryAsksForTheNameAgain) {
  ASSERT_EQ(::mkdir(Path("adir").c_str(), 0755), 0);
  WriteBytes(Path("plain"), "x");
  // The three names stand for a missing directory, a directory given as the file, and a plain file
  // used as a directory. They all lead to the same message and a new prompt.
  for (const std::string name : {"nodir/x.txt", "adir", "plain/y.txt"}) {
    // A new Program for each name starts with a clear screen, a beep count of 0 and a set
    // isModified. The folder is shared, so from the second round on saved.txt already exists and
    // is replaced.
    Program attempt;
    attempt.roster = program.roster;
    attempt.isModified = true;
    attempt.console.PushText(name + "\nsaved.txt\n");
    SaveRoster(attempt);
    EXPECT_EQ(Rows(attempt.console, 6, 10),
              (std::vector<std::string>{PROMPT + name, std::string(26, ' ') + "File (or path) not found.", "",
                                        PROMPT + "saved.txt", ""}))
        << name;
    EXPECT_EQ(attempt.console.BeepCount(), 1);
    EXPECT_FALSE(attempt.isModified);
    EXPECT_EQ(ReadBytes(Path("saved.txt")), EXAMPLE_FILE);
  }
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"adir", "plain", "saved.txt"}));
  EXPECT_TRUE(DirectoryEntries(Path("adir")).empty());
}

TEST_F(SaveRosterTest, ANameTheFileSystemRefusesAsksForANewNameAndSavesUnderIt) {
  // The link points to itself, which makes the name impossible to open even for root, so the test
  // does not depend on who runs it.
  ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);  // resolving it never ends: ELOOP
  Type("loop\ngood.txt\n");
  SaveRoster(program);
  // Unlike a name that is not found, this one is asked for again on the message's own row, and the
  // save goes on with the answer without showing the first prompt again.
  EXPECT_EQ(Rows(program.console, 6, 8),
            (std::vector<std::string>{PROMPT + "loop", "Bad file name. New file name? good.txt", ""}));
  EXPECT_EQ(program.entry, "good.txt");
  EXPECT_EQ(ReadBytes(Path("good.txt")), EXAMPLE_FILE);
  EXPECT_FALSE(program.isModified);
}

TEST_F(SaveRosterTest, AnEmptyNewNameIsNotFoundAndTheSavePromptComesBack) {
  ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
  // The first empty line after "loop" answers "New file name?" and counts as a file not found. The
  // second answers the save prompt that comes back, and ends the dialogue.
  Type("loop\n\n\n");
  SaveRoster(program);
  EXPECT_EQ(Rows(program.console, 6, 10),
            (std::vector<std::string>{PROMPT + "loop", "Bad file name. New file name?",
                                      std::string(26, ' ') + "File (or path) not found.", "", PROMPT_ALONE}));
  EXPECT_TRUE(program.isModified);
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"loop"});
}

// The limit on the usual Linux file systems is 255 bytes for one name, so 300 is too long. Writer
// and reader must report it with the same error number.
TEST(RosterFileWriter, ANameLongerThanTheFileSystemAllowsIsABadFileName) {
  testing::TempDirectory directory;
  RosterFileWriter writer;
  try {
    writer.Open(std::string(300, 'n'));
    // Reached only if Open did not throw. FAIL records the failure and returns from the test, so
    // the reader is then not tried.
    FAIL() << "opened";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 64);
  }
  RosterFileReader reader;
  try {
    reader.Open(std::string(300, 'n'));
    FAIL() << "opened";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 64);
  }
}

TEST_F(SaveRosterTest, ADeviceIsWrittenDirectlyAndAFullOneCanBeAbandoned) {
  // Writing to /dev/full fails with "no space" each time. The blank after the name tries again and
  // fails the same way, then Esc gives up; hence the message on two rows below.
  Type("/dev/full\n \x1b");
  EXPECT_THROW(SaveRoster(program), OperationAbandoned);
  const std::string message = std::string(19, ' ') + "Disk full. Replace and press space bar.";
  EXPECT_EQ(Rows(program.console, 6, 9), (std::vector<std::string>{PROMPT + "/dev/full", message, message, ""}));
  EXPECT_EQ(program.console.CellAt(7, 20).foreground, COLOR_BRIGHT_GREEN);
  EXPECT_TRUE(program.isModified);
  // A device has no file to be replaced, and no temporary file may turn up in the working
  // directory either.
  EXPECT_TRUE(DirectoryEntries(directory.Path()).empty());
}

TEST_F(SaveRosterTest, AnInputOutputErrorIsRetriedAndTheFileComesOutWhole) {
  WriteBytes(Path("roster.txt"), "old\r\n");
  // The final sync fails once, then the first line's write.
  Type("roster.txt\n ");
  // With a count of 1 the failure is used up by the first try, so the blank queued above finds a
  // working disk and the second try succeeds.
  FailNextFileSteps(FileStep::Closing, EIO, 1);
  SaveRoster(program);
  EXPECT_EQ(ReadBytes(Path("roster.txt")), EXAMPLE_FILE);
  Type("roster.txt\n ");
  program.isModified = true;
  FailNextFileSteps(FileStep::Writing, EIO, 1);
  SaveRoster(program);
  // A count of 0 disarms the injection, so that nothing is carried over into a later save or test.
  FailNextFileSteps(FileStep::Writing, 0, 0);
  EXPECT_EQ(ReadBytes(Path("roster.txt")), EXAMPLE_FILE);
  EXPECT_FALSE(program.isModified);
  // One beep for each of the two failures; the successful tries add none.
  EXPECT_EQ(program.console.BeepCount(), 2);
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
}

// A save in place that fails, whatever fails and wherever: Esc leaves the old file byte for byte as it
// was, with nothing beside it, and the space bar tries again and writes the new one whole. A quota (an
// ordinary user over it: EDQUOT) and an input/output error (EIO) cannot be had here: they are injected.
TEST_F(SaveRosterTest, AFailingSaveInPlaceNeverEmptiesOrCutsTheOldFile) {
  // 40 players make 6 + 40 * 15 = 606 bytes, far more than the new roster of three. A save that
  // wrote over the old bytes without cutting the file to its new length would leave a tail behind.
  const std::string oldBytes = EncodeRosterFile(std::vector<PlayerRecord>(40, PlayerRecord{"Dora Old", 7.0f}));
  const std::string diskFull = "Disk full. Replace and press space bar.";
  const std::string notReady = "Device not ready. Fix and press space bar.";
  const struct {
    std::string what;
    // With a second hard link, renaming a new file over the name would part the two names, which
    // is why such a file is written in place.
    bool secondLink;  // written in place at once; otherwise only after the copy beside it failed
    FileStep step;
    int errnoValue;
    // How many steps of this kind succeed before the failures begin. The writes of a save in place
    // start with the one that claims room, so passing 0 hits the claim, and 1, 2 and 3 hit the
    // first, middle and last write of the roster.
    int passing;
    // How many steps in a row then fail. The first case needs 2: the copy beside the file takes
    // one failure and the claim for room in place takes the other, so a single message appears and
    // the next try meets no error.
    int count;
    std::string message;
  } cases[] = {
      {"over quota: the copy, then the room for the roster", false, FileStep::Writing, EDQUOT, 0, 2, diskFull},
      {"over quota: the room for the roster", true, FileStep::Writing, EDQUOT, 0, 1, diskFull},
      {"an I/O error at the first write", true, FileStep::Writing, EIO, 1, 1, notReady},
      {"an I/O error in the middle", true, FileStep::Writing, EIO, 2, 1, notReady},
      {"an I/O error at the last write", true, FileStep::Writing, EIO, 3, 1, notReady},
      {"an I/O error at the first sync", true, FileStep::Closing, EIO, 0, 1, notReady},
      {"an I/O error at the second sync", true, FileStep::Closing, EIO, 1, 1, notReady},
      {"an I/O error at the last sync", true, FileStep::Closing, EIO, 2, 1, notReady},
  };
  for (const auto& c : cases) {
    // Each case runs twice, once giving up with Esc and once trying again with the space bar, both
    // times from the same old file.
    for (const std::string& answer : {std::string("\x1b"), std::string(" ")}) {
      SCOPED_TRACE(c.what + (answer == " " ? ", tried again" : ", given up"));
      // While this folder exists, plain names refer to it and not to the fixture's own directory,
      // so each run starts with an empty folder.
      testing::TempDirectory folder;
      WriteBytes("roster.txt", oldBytes);
      if (c.secondLink) {
        ASSERT_EQ(::link("roster.txt", "other.txt"), 0);
      }
      Program attempt;
      attempt.roster = program.roster;
      attempt.isModified = true;
      attempt.console.PushText("roster.txt\n" + answer);
      // Armed last, when the old file and its second link are in place, so that the count of
      // passing steps starts with the save itself.
      FailFileStepsAfter(c.step, c.errnoValue, c.passing, c.count);
      bool abandoned = false;
      try {
        SaveRoster(attempt);
      } catch (const OperationAbandoned&) {
        abandoned = true;
      }
      FailNextFileSteps(c.step, 0, 0);
      // The 39 characters of the disk full message give an indent of 19, the 42 of the other one
      // 18.
      const size_t indent = (80 - c.message.size()) / 2 - 1;
      EXPECT_EQ(attempt.console.RowText(7), std::string(indent, ' ') + c.message);
      // Trying again must succeed, because the injected failures have run out by then. An
      // exception after a blank would mean the save met more errors than were armed.
      EXPECT_EQ(abandoned, answer == "\x1b");
      // Either the old bytes or the new ones, whole; a mixture of both or an empty file fails
      // here.
      EXPECT_EQ(ReadBytes("roster.txt"), abandoned ? oldBytes : std::string(EXAMPLE_FILE));
      EXPECT_EQ(attempt.isModified, abandoned);
      const std::vector<std::string> left =
          c.secondLink ? std::vector<std::string>{"other.txt", "roster.txt"} : std::vector<std::string>{"roster.txt"};
      EXPECT_EQ(DirectoryEntries(folder.Path()), left);
    }
  }
}

// An input/output error that lasts: the old bytes cannot be put back either. The file is refused on load,
// and the backup beside it holds the old roster.
TEST_F(SaveRosterTest, WhereTheOldBytesCannotBePutBackTheBackupBesideHoldsThem) {
  const std::string oldBytes = EncodeRosterFile(std::vector<PlayerRecord>(40, PlayerRecord{"Dora Old", 7.0f}));
  WriteBytes("roster.txt", oldBytes);
  // The second link forces the save in place; a copy renamed over the old file would have no old
  // bytes to put back.
  ASSERT_EQ(::link("roster.txt", "other.txt"), 0);
  Type("roster.txt\n\x1b");
  // Two writes succeed, so the old file has already been touched; the next 1000 fail, which covers
  // the attempt to restore it too.
  FailFileStepsAfter(FileStep::Writing, EIO, 2, 1000);
  EXPECT_THROW(SaveRoster(program), OperationAbandoned);
  FailNextFileSteps(FileStep::Writing, 0, 0);
  const std::optional<RosterFileRefusal> refusal = DecodeRosterFile(ReadBytes("roster.txt")).refusal;
  // Must stop the test when there is no refusal, because the next line reads through the optional.
  ASSERT_TRUE(refusal);
  // A half-written file is marked in its very first line, so loading refuses it instead of taking
  // a mixture of two rosters.
  EXPECT_EQ(refusal->message, "Line 1: a zero byte; this is not a roster file.");
  const std::vector<std::string> entries = DirectoryEntries(directory.Path());
  // The listing is sorted, so the backup, whose name extends roster.txt, comes third. The count is
  // asserted first because entries[2] is read below.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[2].starts_with("roster.txt.korvala-backup-")) << entries[2];
  EXPECT_EQ(ReadBytes(entries[2]), oldBytes);
  // The backup holds the whole roster, and only its owner may read or write it.
  EXPECT_EQ(ModeOf(entries[2]), 0600u);

  // The next save puts the new roster there; the backup goes with the save after, once the file it keeps
  // holds a whole roster again.
  Type("roster.txt\n");
  SaveRoster(program);
  EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
  Type("copy.txt\n");
  SaveRoster(program);
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"copy.txt", "other.txt", "roster.txt"}));
}

// Real failures that need a private mount namespace (a full disk, a read-only one) or another user
// (a directory that may not be written) run in a child process, which reports what went wrong.
using ChildCheck = std::function<std::string()>;

// Unsharing comes first, so that the change to private reaches only this process's own copy of the
// mount table; after it, mounts made here do not spread to the rest of the system. The change
// lasts for the life of the process, so it is called in child processes only.
bool InPrivateMountNamespace() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Tries out in a forked child whether this user may mount, so the test process keeps its own mount
// table. The trial includes a real tmpfs, since the namespace alone is not enough for the tests
// below.
bool CanMountPrivately() {
  const pid_t child = ::fork();
  // _exit ends the child without running exit handlers or writing out buffers inherited from the
  // test process.
  if (child == 0) ::_exit(InPrivateMountNamespace() && ::mount("none", "/mnt", "tmpfs", 0, "size=4k") == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Turns the result of a check into an exit code: 0 for an empty text, otherwise 1 with the text on
// stderr. Checks return strings because a failed EXPECT in the child would not reach the parent's
// results.
void RunInChild(const ChildCheck& check) {
  const std::string problem = check();
  std::fputs(problem.c_str(), stderr);
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so the child does not remove the temporary folder
  // that belongs to the parent. Nor is it bound to write out buffers, hence the flush before it.
  std::_Exit(problem.empty() ? 0 : 1);
}

// Saves with the keys and expects the save to be abandoned with the retry message shown twice.
std::string AbandonedSave(Program& program, const std::string& keys, const std::string& message) {
  // The keys must be a name, a blank to try again and Esc to give up. The prompt stands on row 6,
  // so the two messages are expected on rows 7 and 8.
  program.console.PushText(keys);
  try {
    SaveRoster(program);
    return "the save was not abandoned";
  } catch (const OperationAbandoned&) {
  }
  const std::string row = std::string(static_cast<size_t>((80 - static_cast<int>(message.size())) / 2 - 1), ' ') + message;
  if (program.console.RowText(7) != row || program.console.RowText(8) != row)
    return "the screen shows [" + program.console.RowText(7) + "] and [" + program.console.RowText(8) + "]";
  if (!program.isModified) return "isModified was cleared";
  return "";
}

TEST_F(SaveRosterTest, AFullDiskCanBeRetriedOrAbandonedAndTheOldFileStays) {
  if (!CanMountPrivately()) GTEST_SKIP() << "no private mount namespace here";
  // Made before the child starts, so the mount point lies in the folder that the parent cleans up;
  // the mount itself vanishes with the child's namespace.
  ASSERT_EQ(::mkdir(Path("disk").c_str(), 0755), 0);
  // The code runs in a child process, so what it does to program is not seen here. The empty
  // pattern accepts any text on stderr; the exit code alone decides.
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                if (!InPrivateMountNamespace() || ::mount("none", "disk", "tmpfs", 0, "size=16k") != 0)
                  return "cannot mount";
                WriteBytes("disk/old.txt", EXAMPLE_FILE);
                const int filler = ::open("disk/filler", O_WRONLY | O_CREAT, 0644);
                const std::string block(4096, 'f');
                // Takes every free block, until a write fails or writes nothing. It comes after
                // old.txt, which must still find room.
                while (::write(filler, block.data(), block.size()) > 0) {
                }
                ::close(filler);
                // The roster needs 7 + 100 * 207 = 20,707 bytes, more than the whole disk of
                // 16,384. So it fits neither in the old file's place nor anywhere beside it.
                std::vector<PlayerRecord> players(100, PlayerRecord{std::string(200, 'p'), 1.0f});
                program.roster.ReplaceRoster(players);
                const std::string problem =
                    AbandonedSave(program, "disk/old.txt\n \x1b", "Disk full. Replace and press space bar.");
                if (!problem.empty()) return problem;
                if (ReadBytes("disk/old.txt") != EXAMPLE_FILE) return "the old file changed";
                if (DirectoryEntries("disk") != std::vector<std::string>{"filler", "old.txt"}) return "a file was left";
                return "";
              }),
              ::testing::ExitedWithCode(0), "");
}

// Another process fills the disk again and again while saves run: each save writes the whole roster, or
// says "Disk full." and, given up, leaves the old file byte for byte as it was. A roster that fits into
// the old file's room always goes there, whatever the other process takes meanwhile.
TEST_F(SaveRosterTest, ADiskThatAnotherProcessFillsDuringTheSaveKeepsTheOldFileOrTakesTheNew) {
  if (!CanMountPrivately()) GTEST_SKIP() << "mounting a small disk needs root (a private mount namespace)";
  ASSERT_EQ(::mkdir(Path("disk").c_str(), 0755), 0);
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                if (!InPrivateMountNamespace() || ::mount("none", "disk", "tmpfs", 0, "size=256k") != 0)
                  return "cannot mount";
                // Two rosters: one as long as the file it replaces (about 40 kB), one half as long again.
                const std::vector<PlayerRecord> same(150, PlayerRecord{std::string(255, 's'), 1.0f});
                // 7 + 225 * 262 = 58,957 bytes against 39,307 for the other roster, so it needs
                // blocks that the old file may not have and can truly run out of space.
                const std::vector<PlayerRecord> longer(225, PlayerRecord{std::string(255, 'l'), 2.0f});
                std::string before = EncodeRosterFile(same);
                WriteBytes("disk/roster.txt", before);
                const pid_t filler = ::fork();
                if (filler == 0) {
                  // It takes every block as soon as it is free, and now and then gives a good part back.
                  const int fd = ::open("disk/filler", O_WRONLY | O_CREAT | O_APPEND, 0644);
                  const std::string block(4096, 'f');
                  for (long attempt = 1;; ++attempt) {
                    // Gives its blocks back only when a write fails on an attempt divisible by
                    // 2000, so the disk is full most of the time with sudden gaps. Appending makes
                    // the next write after the cut start at the beginning of the file again.
                    if (::write(fd, block.data(), block.size()) <= 0 && attempt % 2000 == 0)
                      if (::ftruncate(fd, 0) != 0) ::_exit(1);
                  }
                }
                std::string problem;
                // Even rounds save the shorter roster, odd rounds the longer one. The loop stops
                // at the first problem, so its text is not overwritten by later rounds, and the
                // filler is ended afterwards in either case.
                for (int round = 0; round < 100 && problem.empty(); ++round) {
                  Program attempt;
                  attempt.roster.ReplaceRoster(round % 2 == 0 ? same : longer);
                  attempt.isModified = true;
                  // Esc is queued in case the disk is full. When the save succeeds it stays unread
                  // and goes away with this round's Program.
                  attempt.console.PushText("disk/roster.txt\n\x1b");
                  try {
                    SaveRoster(attempt);
                  } catch (const OperationAbandoned&) {
                  }
                  const std::string after = ReadBytes("disk/roster.txt");
                  const std::string wanted = EncodeRosterFile(attempt.roster.Players());
                  if (after != before && after != wanted)
                    problem = "round " + std::to_string(round) + " left " + std::to_string(after.size()) + " bytes";
                  // isModified must be cleared exactly when the file holds the wanted bytes. A
                  // success reported without the new file is wrong, and so is a failure reported
                  // with it.
                  if (attempt.isModified != (after != wanted))
                    problem = "round " + std::to_string(round) + ": isModified is wrong";
                  // The file on the disk is at least as long as this roster in every round, so the
                  // room it already has is enough, however full the disk is.
                  if (round % 2 == 0 && after != wanted)
                    problem = "round " + std::to_string(round) + ": a roster that fits was not saved";
                  std::vector<std::string> left = DirectoryEntries("disk");
                  std::erase(left, "filler");
                  if (left != std::vector<std::string>{"roster.txt"}) problem = "a file was left: " + left.back();
                  // The next round compares with what this one really left, which may be either
                  // roster.
                  before = after;
                }
                ::kill(filler, SIGKILL);
                ::waitpid(filler, nullptr, 0);
                return problem;
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(SaveRosterTest, AWriteProtectedDiskCanBeRetriedOrAbandonedAndTheOldFileStays) {
  if (!CanMountPrivately()) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_EQ(::mkdir(Path("locked").c_str(), 0755), 0);
  WriteBytes(Path("locked/old.txt"), "old\r\n");
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                // Two steps, because a bind mount ignores the read-only flag when it is first
                // made; the remount then applies it to this mount alone. old.txt was written
                // before, while that was still possible.
                if (!InPrivateMountNamespace() || ::mount("locked", "locked", nullptr, MS_BIND, nullptr) != 0 ||
                    ::mount(nullptr, "locked", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                  return "cannot mount";
                // One name that exists and one that does not, since replacing a file and creating
                // one can fail at different steps.
                for (const std::string name : {"locked/old.txt", "locked/new.txt"}) {
                  Program attempt;
                  attempt.roster = program.roster;
                  attempt.isModified = true;
                  const std::string problem = AbandonedSave(attempt, name + "\n \x1b",
                                                            "Disk write protected. Change disk and press space bar.");
                  if (!problem.empty()) return name + ": " + problem;
                }
                if (ReadBytes("locked/old.txt") != "old\r\n") return "the old file changed";
                if (DirectoryEntries("locked") != std::vector<std::string>{"old.txt"}) return "a file was left";
                return "";
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(SaveRosterTest, AFileOrDirectoryThatMayNotBeWrittenAsksForTheNameAgain) {
  // The check may run as another user, who must be able to pass through this directory to reach
  // the two below it.
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("shut").c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(Path("open").c_str(), 0777), 0);
  WriteBytes(Path("open/ro.txt"), "old\r\n");
  ASSERT_EQ(::chmod(Path("open/ro.txt").c_str(), 0444), 0);
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                // Root may write anything: the check runs as an ordinary user.
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "cannot drop root";
                // Missing permission is answered like a wrong name, with a new prompt and no offer
                // to try again. The empty third line ends the dialogue.
                program.console.PushText("shut/new.txt\nopen/ro.txt\n\n");
                SaveRoster(program);
                const std::string notFound = std::string(26, ' ') + "File (or path) not found.";
                if (Rows(program.console, 6, 12) !=
                    std::vector<std::string>{PROMPT + "shut/new.txt", notFound, "", PROMPT + "open/ro.txt", notFound,
                                             "", PROMPT_ALONE})
                  return "the screen differs: [" + program.console.RowText(7) + "]";
                if (!program.isModified) return "isModified was cleared";
                if (ReadBytes("open/ro.txt") != "old\r\n") return "the read-only file changed";
                if (!DirectoryEntries("shut").empty() || DirectoryEntries("open") != std::vector<std::string>{"ro.txt"})
                  return "a file was left";
                return "";
              }),
              ::testing::ExitedWithCode(0), "");
}

// An ordinary user may not always link a file by its descriptor, and /proc may be missing: the save
// still ends with the new file under its name and nothing else.
TEST_F(SaveRosterTest, AnOrdinaryUserWithoutProcSavesAndLeavesNothingElse) {
  if (!CanMountPrivately()) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("open").c_str(), 0777), 0);
  // mkdir takes the bits of the umask off the mode, so it is set once more: the ordinary user has
  // to create files in here.
  ASSERT_EQ(::chmod(Path("open").c_str(), 0777), 0);
  WriteBytes(Path("open/old.txt"), "old\r\n");
  ASSERT_EQ(::chmod(Path("open/old.txt").c_str(), 0666), 0);
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                // An empty tmpfs laid over /proc hides everything in it. This has to come before
                // root is given up, since mounting needs its rights.
                if (!InPrivateMountNamespace() || ::mount("none", "/proc", "tmpfs", 0, "size=4k") != 0)
                  return "cannot mount";
                // The group goes first: once the user is no longer root, the process may not
                // change its group any more.
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "cannot drop root";
                program.console.PushText("open/new.txt\nopen/old.txt\n");
                // Two saves for the two queued names, the first creating a file and the second
                // replacing one.
                SaveRoster(program);
                SaveRoster(program);
                if (ReadBytes("open/new.txt") != EXAMPLE_FILE || ReadBytes("open/old.txt") != EXAMPLE_FILE)
                  return "a file was not saved";
                if (DirectoryEntries("open") != std::vector<std::string>{"new.txt", "old.txt"}) return "a file was left";
                return "";
              }),
              ::testing::ExitedWithCode(0), "");
}

// On a disk too small for a second copy of the roster, a corrected roster that fits where the old file
// is goes there; one that fits neither there nor in the free space gets "Disk full." and the old file
// stays whole.
TEST_F(SaveRosterTest, OnASmallDiskARosterThatFitsWhereTheOldFileIsIsSavedThere) {
  if (!CanMountPrivately()) GTEST_SKIP() << "mounting a small disk needs root (a private mount namespace)";
  ASSERT_EQ(::mkdir(Path("disk").c_str(), 0755), 0);
  EXPECT_EXIT(RunInChild([&]() -> std::string {
                if (!InPrivateMountNamespace() || ::mount("none", "disk", "tmpfs", 0, "size=64k") != 0)
                  return "cannot mount";
                // 150 players with names of 255 characters: 39,307 bytes, more than half the disk.
                program.roster.ReplaceRoster(std::vector<PlayerRecord>(150, PlayerRecord{std::string(255, 'p'), 1.0f}));
                program.console.PushText("disk/roster.txt\n");
                SaveRoster(program);
                // 7 + 150 * 262 = 39,307. Two such files would need 78,614 bytes and the disk has
                // 65,536, so the next save cannot write a copy beside this one.
                if (ReadBytes("disk/roster.txt").size() != 39307) return "the first save did not write the roster";
                // 2.5 takes two characters more than 1, so the corrected roster has 39,309 bytes
                // and still fits into the ten blocks of 4,096 (40,960 bytes) that the file
                // occupies.
                program.roster.SetRating(75, 2.5f);
                program.isModified = true;
                program.console.PushText("disk/roster.txt\n");
                SaveRoster(program);
                const std::string corrected = EncodeRosterFile(program.roster.Players());
                if (program.isModified || ReadBytes("disk/roster.txt") != corrected)
                  return "the correction was not saved";
                // 7 + 300 * 262 = 78,607 bytes, more than the whole disk, so this roster cannot
                // fit even with the old file's room.
                program.roster.ReplaceRoster(std::vector<PlayerRecord>(300, PlayerRecord{std::string(255, 'q'), 1.0f}));
                program.isModified = true;
                const std::string problem =
                    AbandonedSave(program, "disk/roster.txt\n \x1b", "Disk full. Replace and press space bar.");
                if (!problem.empty()) return problem;
                if (ReadBytes("disk/roster.txt") != corrected) return "the old file changed";
                if (DirectoryEntries("disk") != std::vector<std::string>{"roster.txt"}) return "a file was left";
                // Unmounting fails while a file on the disk is open, so this also shows that none
                // of the saves, the abandoned one included, left a descriptor open.
                return ::umount("disk") == 0 ? "" : "cannot unmount";
              }),
              ::testing::ExitedWithCode(0), "");
}

// A SIGTERM, or the SIGHUP of a closed terminal, in the middle of a save: the save finishes (it takes
// milliseconds), then the signal ends the program as it always does.
TEST_F(SaveRosterTest, AnEndingSignalDuringASaveEndsTheProgramOnlyOnceTheFileIsSaved) {
  std::vector<PlayerRecord> players;
  // The largest roster, with names of 255 characters, makes the save long enough for the parent to
  // catch it at work.
  for (int position = 0; position < MAX_PLAYERS; ++position)
    players.push_back({std::string(255, static_cast<char>('a' + position % 20)), static_cast<float>(position)});
  program.roster.ReplaceRoster(players);
  const std::string newBytes = EncodeRosterFile(players);
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signalNumber));
    bool landed = false;
    // Whether the signal hits the save is a matter of timing, so a miss is repeated up to 20
    // times, each time with the old file put back.
    for (int attempt = 0; attempt < 20 && !landed; ++attempt) {
      WriteBytes(Path("roster.txt"), "old\r\n");
      const pid_t child = ::fork();
      if (child == 0) {
        ::signal(signalNumber, SIG_DFL);  // as a program started normally has it
        // A named temporary file shows the parent when the save is under way.
        RefuseUnnamedFiles(EOPNOTSUPP, 0);
        program.console.PushText("roster.txt\n");
        // A signal held back during the save must end the child before the exit below. An exit
        // code of 0 therefore means that the signal came too late.
        SaveRoster(program);
        ::_exit(0);
      }
      int status = 0;
      bool ended = false;
      bool underWay = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // Watches the folder without a pause, because the temporary file exists only briefly. It
      // stops when the file shows up, when the child has ended, or after 20 seconds.
      while (!underWay && !ended && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> entries = DirectoryEntries(directory.Path());
        underWay = std::any_of(entries.begin(), entries.end(),
                               [](const std::string& name) { return name.starts_with(".korvala-save-"); });
        // With WNOHANG the result is 0 while the child runs. Once it returns the child, the child
        // has been collected and its number may be used again, so the code below must neither
        // signal it nor wait for it.
        ended = ::waitpid(child, &status, WNOHANG) == child;
      }
      if (!ended) {
        ::kill(child, signalNumber);
        // A signal to the test process can interrupt the wait, which is then repeated; otherwise
        // status would not be filled in.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
      }
      if (!underWay || WIFEXITED(status)) continue;  // the save ended before the signal: again
      landed = true;
      // The child must die of the very signal it was sent, so that whoever started the program
      // sees the usual cause of its end.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
      const std::string saved = ReadBytes(Path("roster.txt"));
      // Compared as a truth value, so that a failure prints the length and not the whole roster
      // twice.
      EXPECT_TRUE(saved == newBytes) << "the file holds " << saved.size() << " bytes";
      EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
    }
    // Without this, 20 misses in a row would pass although nothing had been checked.
    EXPECT_TRUE(landed) << "no signal came while a save was under way";
  }
}

}  // namespace
}  // namespace korvala
