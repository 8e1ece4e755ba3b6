// Temporary files of saves: those whose save was killed are removed by the next save in the folder,
// those of a save still under way never are, however many saves run at once.
#include "rosterfile/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "rosterfile/file_layer.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/file_test_support.h"

namespace korvala {
namespace {

using testing::DirectoryEntries;
using testing::EXAMPLE_FILE;
using testing::ReadBytes;
using testing::SaveExample;
using testing::WriteBytes;

int EndOf(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A temporary file that no save holds any more, as a killed save leaves it.
void LeaveAbandonedFile() { ::close(::open(TemporaryName().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)); }

class TemporaryFilesTest : public ::testing::Test {
 protected:
  ~TemporaryFilesTest() override { RefuseUnnamedFiles(0, 0); }
  testing::TempDirectory directory;
};

TEST_F(TemporaryFilesTest, ASaveRemovesTheAbandonedOnesAndLeavesThoseOfASaveUnderWay) {
  // A save killed while it wrote its named temporary file (a file system without unnamed files).
  const pid_t killed = ::fork();
  if (killed == 0) {
    RefuseUnnamedFiles(EOPNOTSUPP, 0);
    RosterFileWriter writer;
    writer.Open("lost.txt");
    writer.WriteLine(" 3 \r\n");
    ::raise(SIGKILL);
  }
  ASSERT_TRUE(WIFSIGNALED(EndOf(killed)));
  // A save killed between the naming of its unnamed file and the rename leaves the whole roster.
  WriteBytes(TemporaryName(), EXAMPLE_FILE);
  // Names that only look like a save's: a user's own files, one named as earlier versions named theirs,
  // a save's name whose check letters are wrong, a save's name on a file with a second link, a folder.
  std::string wrongCheck = TemporaryName();
  wrongCheck.back() = wrongCheck.back() == 'A' ? 'B' : 'A';
  const std::string linked = TemporaryName();
  for (const std::string& name : {std::string(".korvala-save-notes.txt"), std::string(".korvala-save-backup"),
                                  std::string(".korvala-save-Ab3dE5"), wrongCheck, linked})
    WriteBytes(name, "notes\r\n");
  ASSERT_EQ(::link(linked.c_str(), "notes.txt"), 0);
  ASSERT_EQ(::mkdir(".korvala-save-Folder", 0755), 0);
  const std::vector<std::string> lookAlikes = {".korvala-save-Ab3dE5", ".korvala-save-Folder", ".korvala-save-backup",
                                               ".korvala-save-notes.txt", linked, "notes.txt", wrongCheck};
  const std::vector<std::string> before = DirectoryEntries(directory.Path());
  ASSERT_EQ(before.size(), 2 + lookAlikes.size());

  // A second save under way in the same folder, with its named temporary file.
  RefuseUnnamedFiles(EOPNOTSUPP, 0);
  RosterFileWriter second;
  second.Open("second.txt");
  second.WriteLine(" 0 \r\n");
  RefuseUnnamedFiles(0, 0);
  std::vector<std::string> secondOnly;
  const std::vector<std::string> during = DirectoryEntries(directory.Path());
  std::set_difference(during.begin(), during.end(), before.begin(), before.end(), std::back_inserter(secondOnly));
  ASSERT_EQ(secondOnly.size(), 1u);

  EXPECT_EQ(SaveExample("roster.txt"), "");
  std::vector<std::string> expected = lookAlikes;
  expected.insert(expected.end(), {secondOnly[0], "roster.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);

  second.Finish();
  EXPECT_EQ(ReadBytes("second.txt"), " 0 \r\n");
  expected = lookAlikes;
  expected.insert(expected.end(), {"roster.txt", "second.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);
}

// However many abandoned files a folder holds (200,000 planted in a shared folder), one save looks closer
// at a few of them; saves after it take the rest.
TEST_F(TemporaryFilesTest, ASaveRemovesOnlyAFewAbandonedFilesAtATime) {
  for (int planted = 0; planted < 3 * MAX_FILES_EXAMINED; ++planted) LeaveAbandonedFile();
  const auto abandoned = [&] { return DirectoryEntries(directory.Path()).size() - 1; };
  EXPECT_EQ(SaveExample("roster.txt"), "");
  EXPECT_EQ(abandoned(), static_cast<size_t>(2 * MAX_FILES_EXAMINED));
  EXPECT_EQ(SaveExample("roster.txt"), "");
  EXPECT_EQ(SaveExample("roster.txt"), "");
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
}

// A backup that a killed save left goes with the next save in its folder once the file it keeps holds a
// whole roster; while that file is refused on load, or gone, the backup may hold the only roster and stays.
// So does the backup of a save under way, and a name that only looks like a backup's.
TEST_F(TemporaryFilesTest, ABackupStaysWhileItMayHoldTheOnlyWholeRoster) {
  WriteBytes("whole.txt", EXAMPLE_FILE);
  WriteBytes("refused.txt", std::string(1, '\0') + std::string(EXAMPLE_FILE.substr(1)));
  WriteBytes("held.txt", EXAMPLE_FILE);
  for (const std::string base : {"whole.txt", "refused.txt", "gone.txt", "held.txt"})
    WriteBytes(BackupName(base), EXAMPLE_FILE);
  std::string lookAlike = BackupName("whole.txt");
  lookAlike.back() = lookAlike.back() == 'A' ? 'B' : 'A';
  WriteBytes(lookAlike, EXAMPLE_FILE);
  const int held = ::open(BackupName("held.txt").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(SaveExample("roster.txt"), "");
  std::vector<std::string> expected = {BackupName("gone.txt"),
                                       BackupName("held.txt"),
                                       BackupName("refused.txt"),
                                       "held.txt",
                                       lookAlike,
                                       "refused.txt",
                                       "roster.txt",
                                       "whole.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);

  ::close(held);
  WriteBytes("refused.txt", EXAMPLE_FILE);
  EXPECT_EQ(SaveExample("roster.txt"), "");
  expected = {BackupName("gone.txt"), "held.txt", lookAlike, "refused.txt", "roster.txt", "whole.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);
}

// Several saves at once in one folder, each through named temporary files and each removing abandoned
// ones as it begins: none ever removes the file of another that is under way (its rename would fail).
TEST_F(TemporaryFilesTest, SavesAtOnceInOneFolderNeverTakeEachOthersFiles) {
  constexpr int SAVERS = 4;
  constexpr int SAVES = 250;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> savers;
  for (int saver = 0; saver < SAVERS; ++saver) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(start[1]);
      char ignored = 0;
      if (::read(start[0], &ignored, 1) != 0) ::_exit(2);  // all begin together, when the pipe closes
      RefuseUnnamedFiles(EOPNOTSUPP, 0);
      const std::string name = "roster" + std::to_string(saver) + ".txt";
      for (int save = 0; save < SAVES; ++save) {
        if (save % 10 == 0) LeaveAbandonedFile();
        const std::string problem = SaveExample(name);
        if (!problem.empty()) {
          std::fprintf(stderr, "save %d of %s: %s\n", save, name.c_str(), problem.c_str());
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    savers.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : savers) {
    const int status = EndOf(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a saver ended with status " << status;
  }
  // One more save removes what the last of them left.
  EXPECT_EQ(SaveExample("roster.txt"), "");
  std::vector<std::string> expected = {"roster.txt"};
  for (int saver = 0; saver < SAVERS; ++saver) expected.push_back("roster" + std::to_string(saver) + ".txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);
  for (const std::string& name : expected) EXPECT_EQ(ReadBytes(name), EXAMPLE_FILE) << name;
}

}  // namespace
}  // namespace korvala
