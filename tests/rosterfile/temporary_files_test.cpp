// Temporary files of saves: those whose save was killed are removed by the next save in the folder,
// those of a save still under way never are, however many saves run at once.
#include "rosterfile/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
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
  // Names that only look like a save's, and a folder.
  WriteBytes(".korvala-save-notes.txt", "notes\r\n");
  ASSERT_EQ(::mkdir(".korvala-save-Folder", 0755), 0);
  const std::vector<std::string> before = DirectoryEntries(directory.Path());
  ASSERT_EQ(before.size(), 4u);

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
  std::vector<std::string> expected = {".korvala-save-Folder", ".korvala-save-notes.txt", secondOnly[0], "roster.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DirectoryEntries(directory.Path()), expected);

  second.Finish();
  EXPECT_EQ(ReadBytes("second.txt"), " 0 \r\n");
  EXPECT_EQ(DirectoryEntries(directory.Path()),
            (std::vector<std::string>{".korvala-save-Folder", ".korvala-save-notes.txt", "roster.txt", "second.txt"}));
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
