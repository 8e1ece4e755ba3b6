// The safe writer: a save killed at any moment leaves the old file whole and nothing new beside it, and
// where unnamed files cannot be had it falls back to a named temporary file.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "program/error_trap.h"
#include "program/program.h"
#include "rosterfile/file_dialogues.h"
#include "rosterfile/file_layer.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/file_test_support.h"
#include "rosterfile/roster_file_format.h"

namespace korvala {
namespace {

using testing::DirectoryEntries;
using testing::EXAMPLE_FILE;
using testing::ModeOf;
using testing::ReadBytes;
using testing::WriteBytes;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> EXAMPLE_LINES = {" 3 \r\n", "Ann\r\n", " 12.5 \r\n", "Bob\r\n", "-3 \r\n", "Carl Jr\r\n", " .25 \r\n"};

bool IsTemporaryName(const std::string& name) { return name.rfind(".korvala-save-", 0) == 0; }

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The largest roster there is: 2000 players with names of 255 characters, about half a megabyte.
std::vector<PlayerRecord> LargeRoster(char letter) {
  std::vector<PlayerRecord> players;
  for (int position = 0; position < MAX_PLAYERS; ++position)
    players.push_back({std::string(255, static_cast<char>(letter + position % 20)), static_cast<float>(position) / 3});
  return players;
}

// A child process saving the roster to roster.txt through the Save file dialogue, as the user it becomes
// first when given one.
class SavingChild {
 public:
  explicit SavingChild(Program& program, std::optional<uid_t> saver = std::nullopt) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      if (saver && !testing::BecomeUser(*saver)) ::_exit(4);
      program.console.PushText("roster.txt\n");
      const char started = 's';
      const char saved = 'd';
      if (::write(ends[1], &started, 1) != 1) ::_exit(2);
      SaveRoster(program);
      if (program.isModified || ::write(ends[1], &saved, 1) != 1) ::_exit(3);
      ::_exit(0);
    }
    ::close(ends[1]);
    reports_ = ends[0];
  }
  ~SavingChild() {
    ::close(reports_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
  }
  SavingChild(const SavingChild&) = delete;
  SavingChild& operator=(const SavingChild&) = delete;

  // Waits (with a deadline) for the child's next report: true when it came.
  bool AwaitReport() {
    pollfd wanted{reports_, POLLIN, 0};
    char report = 0;
    return ::poll(&wanted, 1, 20000) == 1 && ::read(reports_, &report, 1) == 1;
  }
  // True when the child has reported the end of its save (looked at without waiting).
  bool Saved() {
    pollfd wanted{reports_, POLLIN, 0};
    char report = 0;
    return ::poll(&wanted, 1, 0) == 1 && ::read(reports_, &report, 1) == 1 && report == 'd';
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  // Waits for the child to end; its exit code, or -1 when a signal ended it.
  int Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
};

TEST(KilledSave, LeavesTheTargetWholeAndNothingNewWhereverTheKillLands) {
  testing::TempDirectory directory;
  const std::string oldBytes = EncodeRosterFile(LargeRoster('a'));
  const std::string newBytes = EncodeRosterFile(LargeRoster('A'));
  Program program;
  program.roster.ReplaceRoster(LargeRoster('A'));
  program.isModified = true;

  // The length of a whole save, from the dialogue to the synced directory: the kills spread over it.
  std::vector<Clock::duration> saves;
  for (int run = 0; run < 3; ++run) {
    WriteBytes("roster.txt", oldBytes);
    SavingChild child(program);
    ASSERT_TRUE(child.AwaitReport());
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(child.AwaitReport());
    saves.push_back(Clock::now() - start);
    ASSERT_EQ(child.Reap(), 0);
    ASSERT_EQ(ReadBytes("roster.txt"), newBytes);
  }
  std::sort(saves.begin(), saves.end());
  const auto saveLength = std::chrono::duration_cast<std::chrono::microseconds>(saves[1]);

  std::mt19937 random(20261223);
  long delaySpan = saveLength.count() * 5 / 4;
  int oldKept = 0, newKept = 0, nothing = 0, betweenLinkAndRename = 0;
  // Kills spread over the measured save; on a loaded machine saves can take longer than measured, so
  // while no kill has landed after the naming, each further round of trials spreads them twice as far.
  constexpr int TRIALS = 80;
  constexpr int MOST_TRIALS = 5 * TRIALS;
  int trials = 0;
  for (int trial = 0; trial < MOST_TRIALS && (trial < TRIALS || newKept == 0); ++trial, ++trials) {
    if (trial > 0 && trial % TRIALS == 0) delaySpan *= 2;
    std::uniform_int_distribution<long> delays(0, delaySpan);
    // Every fourth trial saves under a name not yet taken.
    const bool replacing = trial % 4 != 0;
    std::filesystem::remove("roster.txt");
    if (replacing) WriteBytes("roster.txt", oldBytes);
    SavingChild child(program);
    ASSERT_TRUE(child.AwaitReport());
    const Clock::time_point killAt = Clock::now() + std::chrono::microseconds(delays(random));
    while (Clock::now() < killAt) {
      // The moment of the kill is the point of the trial: no system call may blur it.
    }
    child.Kill();
    child.Reap();

    std::vector<std::string> entries = DirectoryEntries(directory.Path());
    const auto left = std::find_if(entries.begin(), entries.end(), IsTemporaryName);
    if (left != entries.end()) {
      // Only a kill between the link and the rename leaves a name behind, with the whole new file and
      // the old file still in place; a name not yet taken is linked to at once.
      EXPECT_TRUE(replacing) << "trial " << trial;
      EXPECT_EQ(ReadBytes(*left), newBytes) << "trial " << trial;
      EXPECT_EQ(ReadBytes("roster.txt"), oldBytes) << "trial " << trial;
      std::filesystem::remove(*left);
      entries.erase(left);
      ++betweenLinkAndRename;
    }
    if (entries.empty()) {
      EXPECT_FALSE(replacing) << "trial " << trial << ": the old file is gone";
      ++nothing;
      continue;
    }
    ASSERT_EQ(entries, std::vector<std::string>{"roster.txt"}) << "trial " << trial;
    const std::string bytes = ReadBytes("roster.txt");
    ASSERT_TRUE(bytes == newBytes || (replacing && bytes == oldBytes))
        << "trial " << trial << ": a target of " << bytes.size() << " bytes";
    ++(bytes == newBytes ? newKept : oldKept);
  }
  // That moment lasts tens of microseconds of a save of about ten milliseconds (a few kills in a
  // thousand land in it); more than one kill in twenty means the name came too early.
  EXPECT_LE(betweenLinkAndRename, trials / 20);
  // The kills landed before and after the file took its name, not all on one side.
  EXPECT_GT(oldKept + nothing, 0);
  EXPECT_GT(newKept, 0);
  ::testing::Test::RecordProperty("save_us", static_cast<int>(saveLength.count()));
  ::testing::Test::RecordProperty("old", oldKept);
  ::testing::Test::RecordProperty("new", newKept);
  ::testing::Test::RecordProperty("nothing", nothing);
  ::testing::Test::RecordProperty("between_link_and_rename", betweenLinkAndRename);
}

// The saves that write the old file in place, each killed at uniformly random moments inside the save
// (from the dialogue to the synced file). What a kill leaves must be a roster that can be found: the old
// or the new one under the name, or a file refused on load with the old roster kept beside it; where the
// folder takes no second copy, a refused file alone. A file that loads as neither roster is never left.
enum class InPlaceKind { SecondLink, UnwritableFolder, OneCopyDisk };

struct KillFigures {
  int oldKept = 0;
  int newKept = 0;
  int refusedWithCopy = 0;  // refused on load, with a whole copy of the old roster beside it
  int refusedAlone = 0;     // refused on load, nothing kept
  int loadedWrong = 0;      // loads, but as neither roster
  int afterTheSave = 0;     // kills that came only after the save had ended (drawn again)
  std::string problem;
};

std::string Figures(const KillFigures& figures) {
  return std::to_string(figures.oldKept) + " old, " + std::to_string(figures.newKept) + " new, " +
         std::to_string(figures.refusedWithCopy) + " refused with the old roster beside, " +
         std::to_string(figures.refusedAlone) + " refused alone, " + std::to_string(figures.loadedWrong) +
         " loaded wrong";
}

// True when some file in the folder, other than the target, holds the bytes.
bool CopyBeside(const std::string& folder, const std::string& bytes) {
  for (const std::string& name : DirectoryEntries(folder))
    if (name != "roster.txt" && ReadBytes(folder + "/" + name) == bytes) return true;
  return false;
}

// Sets the folder up for the kind, runs the kills there and gives the figures; in a child process, so
// that a mount or a change of user stays there.
KillFigures KillInPlaceSaves(InPlaceKind kind, int kills) {
  KillFigures figures;
  testing::TempDirectory directory;
  ::chmod(directory.Path().c_str(), 0755);
  const std::string folder = directory.PathOf("folder");
  const std::string target = folder + "/roster.txt";
  const std::vector<PlayerRecord> oldPlayers = DecodeRosterFile(EncodeRosterFile(LargeRoster('a'))).players;
  const std::vector<PlayerRecord> newPlayers = DecodeRosterFile(EncodeRosterFile(LargeRoster('A'))).players;
  const std::string oldBytes = EncodeRosterFile(oldPlayers);
  const std::string newBytes = EncodeRosterFile(newPlayers);
  std::optional<uid_t> saver;
  ::mkdir(folder.c_str(), 0755);
  if (kind == InPlaceKind::OneCopyDisk) {
    // 1 MiB: room for one roster of about half a megabyte, not for two.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
      figures.problem = "cannot mount a small disk";
      return figures;
    }
  }
  WriteBytes(target, oldBytes);
  bool ready = ::chdir(folder.c_str()) == 0;
  if (kind == InPlaceKind::SecondLink)
    ready = ready && ::link(target.c_str(), directory.PathOf("other.txt").c_str()) == 0;
  if (kind == InPlaceKind::UnwritableFolder) {
    ready = ready && ::chmod(target.c_str(), 0666) == 0 && ::chmod(folder.c_str(), 0555) == 0;
    saver = testing::SAVING_USER;
  }
  if (!ready) {
    figures.problem = "cannot set the folder up";
    return figures;
  }
  // Back to the old roster in the same file, and nothing else in the folder.
  const auto reset = [&] {
    for (const std::string& name : DirectoryEntries(folder))
      if (name != "roster.txt") ::unlink((folder + "/" + name).c_str());
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
    const bool written =
        fd >= 0 && ::write(fd, oldBytes.data(), oldBytes.size()) == static_cast<ssize_t>(oldBytes.size());
    if (fd >= 0) ::close(fd);
    return written;
  };
  Program program;
  program.roster.ReplaceRoster(newPlayers);
  program.isModified = true;

  std::vector<Clock::duration> saves;
  for (int run = 0; run < 3; ++run) {
    if (!reset()) figures.problem = "cannot reset the folder";
    SavingChild child(program, saver);
    if (!child.AwaitReport()) figures.problem = "the save did not start";
    const Clock::time_point start = Clock::now();
    if (!child.AwaitReport()) figures.problem = "the save did not end";
    saves.push_back(Clock::now() - start);
    if (child.Reap() != 0 || ReadBytes(target) != newBytes) figures.problem = "a save did not write the roster";
    if (!figures.problem.empty()) return figures;
  }
  std::sort(saves.begin(), saves.end());
  // Kills are drawn over half as much again as the middle save took; one that comes after the end of its
  // save is drawn again, so that the kills counted are uniform over the saves as long as they take.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(saves[1]).count() * 3 / 2;
  std::mt19937 random(20270105 + static_cast<int>(kind));
  std::uniform_int_distribution<long> delays(0, span);
  for (int counted = 0; counted < kills && figures.afterTheSave < 20 * kills;) {
    if (!reset()) {
      figures.problem = "cannot reset the folder";
      return figures;
    }
    SavingChild child(program, saver);
    if (!child.AwaitReport()) {
      figures.problem = "a save did not start";
      return figures;
    }
    const Clock::time_point killAt = Clock::now() + std::chrono::microseconds(delays(random));
    while (Clock::now() < killAt) {
      // The moment of the kill is the point of the trial: no system call may blur it.
    }
    child.Kill();
    const bool saved = child.Saved();
    child.Reap();
    const std::string bytes = ReadBytes(target);
    if (saved) {
      ++figures.afterTheSave;
      continue;
    }
    ++counted;
    const DecodedRoster decoded = DecodeRosterFile(bytes);
    if (decoded.refusal) {
      ++(CopyBeside(folder, oldBytes) ? figures.refusedWithCopy : figures.refusedAlone);
    } else if (decoded.players == oldPlayers) {
      ++figures.oldKept;
    } else if (decoded.players == newPlayers) {
      ++figures.newKept;
    } else {
      ++figures.loadedWrong;
    }
  }
  if (kind == InPlaceKind::OneCopyDisk) ::umount(folder.c_str());
  return figures;
}

class KilledInPlaceSave : public ::testing::TestWithParam<InPlaceKind> {};

TEST_P(KilledInPlaceSave, LeavesARosterThatCanBeFound) {
  const InPlaceKind kind = GetParam();
  if (kind != InPlaceKind::SecondLink && ::geteuid() != 0)
    GTEST_SKIP() << "a folder the user may not write, or a small disk, needs root here";
  constexpr int KILLS = 200;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::close(ends[0]);
    const KillFigures figures = KillInPlaceSaves(kind, KILLS);
    const int values[] = {figures.oldKept,      figures.newKept,     figures.refusedWithCopy,
                          figures.refusedAlone, figures.loadedWrong, figures.afterTheSave};
    std::string report;
    for (const int value : values) report += std::to_string(value) + " ";
    report += figures.problem;
    const bool sent = ::write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(got));
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(runner, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  std::istringstream read(report);
  KillFigures figures;
  read >> figures.oldKept >> figures.newKept >> figures.refusedWithCopy >> figures.refusedAlone >>
      figures.loadedWrong >> figures.afterTheSave;
  std::getline(read >> std::ws, figures.problem);
  if (figures.problem == "cannot mount a small disk") GTEST_SKIP() << "no private mount namespace here";
  ASSERT_EQ(figures.problem, "");
  std::cout << "kills inside the save: " << Figures(figures) << " (" << figures.afterTheSave
            << " after the end, drawn again)\n";
  ::testing::Test::RecordProperty("old", figures.oldKept);
  ::testing::Test::RecordProperty("new", figures.newKept);
  ::testing::Test::RecordProperty("refused_with_copy", figures.refusedWithCopy);
  ::testing::Test::RecordProperty("refused_alone", figures.refusedAlone);
  ::testing::Test::RecordProperty("loaded_wrong", figures.loadedWrong);
  EXPECT_EQ(figures.oldKept + figures.newKept + figures.refusedWithCopy + figures.refusedAlone + figures.loadedWrong,
            KILLS);
  EXPECT_EQ(figures.loadedWrong, 0);
  // Where the folder takes a file, the old roster is kept beside the target until the new one is whole.
  if (kind == InPlaceKind::SecondLink) {
    EXPECT_EQ(figures.refusedAlone, 0);
  }
  // The kill moments come from saves timed on this machine, so on a busy one they can all miss the
  // writing: the run then shows nothing of it, which CutInPlaceSave shows byte by byte anyway.
  if (figures.oldKept == 0 || figures.newKept + figures.refusedWithCopy + figures.refusedAlone == 0)
    GTEST_SKIP() << "no kill landed " << (figures.oldKept == 0 ? "before" : "inside") << " the writing on this run ("
                 << Figures(figures) << ")";
}

INSTANTIATE_TEST_SUITE_P(, KilledInPlaceSave,
                         ::testing::Values(InPlaceKind::SecondLink, InPlaceKind::UnwritableFolder,
                                           InPlaceKind::OneCopyDisk),
                         [](const ::testing::TestParamInfo<InPlaceKind>& kindInfo) {
                           switch (kindInfo.param) {
                             case InPlaceKind::SecondLink: return std::string("WithASecondLink");
                             case InPlaceKind::UnwritableFolder: return std::string("InAFolderTheUserMayNotWrite");
                             case InPlaceKind::OneCopyDisk: return std::string("OnADiskWithRoomForOneCopy");
                           }
                           return std::string();
                         });

// A kill can stop the writing in place at any byte: wherever it stops, the file loads as the old roster
// or the new one, or it is refused on load with the old roster beside it; it never loads as anything
// else (a file cut inside its last rating line would load that rating wrong: Cyd at -2 for -29).
TEST(CutInPlaceSave, WhereverTheWritingStopsTheFileLoadsAsEitherRosterOrIsRefusedWithTheOldOneBeside) {
  const std::vector<PlayerRecord> three = {{"Ann", 12.5f}, {"Bob", -3.0f}, {"Cyd", -29.0f}};
  const std::vector<PlayerRecord> five = {{"Dora", 1.0f}, {"Eve", 2.0f}, {"Fox", 3.0f}, {"Gil", 4.0f}, {"Hal", 5.0f}};
  const struct {
    std::string what;
    std::vector<PlayerRecord> oldPlayers;
    std::vector<PlayerRecord> newPlayers;
    bool withoutFallocate;
  } cases[] = {
      {"over a longer file", five, three, false},
      {"over a shorter file", {{"Ann", 1.0f}}, three, false},
      {"over a shorter file, without fallocate", {{"Ann", 1.0f}}, five, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDirectory directory;
    const std::string oldBytes = EncodeRosterFile(c.oldPlayers);
    const std::string newBytes = EncodeRosterFile(c.newPlayers);
    WriteBytes("roster.txt", oldBytes);
    ASSERT_EQ(::link("roster.txt", "other.txt"), 0);  // written in place
    bool finished = false;
    for (long long cut = 0; !finished; ++cut) {
      SCOPED_TRACE("stopped after " + std::to_string(cut) + " bytes");
      const pid_t child = ::fork();
      if (child == 0) {
        SignalAfterWrittenBytes(cut, SIGKILL);
        RefuseSpaceReservation(c.withoutFallocate);
        RosterFileWriter writer;
        writer.Open("roster.txt");
        for (const std::string& line : EncodeRosterLines(c.newPlayers)) writer.WriteLine(line);
        writer.Finish();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      finished = WIFEXITED(status);
      ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
      const std::string bytes = ReadBytes("roster.txt");
      const DecodedRoster decoded = DecodeRosterFile(bytes);
      std::vector<std::string> beside = DirectoryEntries(directory.Path());
      std::erase(beside, "roster.txt");
      std::erase(beside, "other.txt");
      if (finished) {
        EXPECT_EQ(bytes, newBytes);
        EXPECT_TRUE(beside.empty()) << beside[0];
        break;
      }
      if (decoded.refusal) {
        ASSERT_EQ(beside.size(), 1u);
        EXPECT_EQ(ReadBytes(beside[0]), oldBytes);
      } else {
        EXPECT_TRUE(decoded.players == c.oldPlayers || decoded.players == c.newPlayers) << bytes;
      }
      for (const std::string& name : beside) std::filesystem::remove(name);
      ASSERT_EQ(ReadBytes("other.txt"), bytes);
      WriteBytes("other.txt", oldBytes);  // the same file again, through its other link
    }
  }
}

class RosterFileWriterTest : public ::testing::Test {
 protected:
  ~RosterFileWriterTest() override { RefuseUnnamedFiles(0, 0); }
  static void WriteExample(RosterFileWriter& writer) {
    for (const std::string& line : EXAMPLE_LINES) writer.WriteLine(line);
  }
  testing::TempDirectory directory;
};

TEST_F(RosterFileWriterTest, AnUnfinishedSaveIsInvisibleAndVanishesWithTheWriter) {
  WriteBytes("old.txt", "old\r\n");
  {
    RosterFileWriter writer;
    writer.Open("old.txt");
    WriteExample(writer);
    EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"old.txt"});
    writer.Open("new.txt");
    WriteExample(writer);
    EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"old.txt"});
  }
  EXPECT_EQ(ReadBytes("old.txt"), "old\r\n");
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"old.txt"});
}

// The file systems and kernels without unnamed files answer EOPNOTSUPP, EISDIR or EINVAL: the roster
// then goes through a named temporary file, with the same result.
TEST_F(RosterFileWriterTest, WithoutUnnamedFilesANamedTemporaryFileDoesTheSame) {
  for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
    for (const bool replacing : {true, false}) {
      SCOPED_TRACE(std::to_string(refusal) + (replacing ? " replacing" : " new"));
      std::filesystem::remove("roster.txt");
      if (replacing) {
        WriteBytes("roster.txt", "old\r\n");
        ::chmod("roster.txt", 0640);
      }
      RefuseUnnamedFiles(refusal, 0);
      RosterFileWriter writer;
      writer.Open("roster.txt");
      WriteExample(writer);
      const std::vector<std::string> during = DirectoryEntries(directory.Path());
      ASSERT_EQ(during.size(), replacing ? 2u : 1u);
      EXPECT_TRUE(IsTemporaryName(during[0]));
      writer.Finish();
      EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
      EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
      EXPECT_EQ(ModeOf("roster.txt"), replacing ? 0640u : 0666u & ~CurrentUmask());
    }
  }
}

TEST_F(RosterFileWriterTest, AnAbandonedFallbackSaveRemovesItsTemporaryFile) {
  WriteBytes("roster.txt", "old\r\n");
  RefuseUnnamedFiles(EOPNOTSUPP, 0);
  {
    RosterFileWriter writer;
    writer.Open("roster.txt");
    WriteExample(writer);
    ASSERT_EQ(DirectoryEntries(directory.Path()).size(), 2u);
  }
  EXPECT_EQ(ReadBytes("roster.txt"), "old\r\n");
  EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
}

// Any other refusal is a real failure, reported with its own number, not a reason to fall back.
TEST_F(RosterFileWriterTest, OtherRefusalsOfTheUnnamedFileAreTheTrapsErrors) {
  for (const auto& [refusal, number] : std::vector<std::pair<int, int>>{{ENOSPC, 61}, {EACCES, 75}, {EROFS, 70}, {EIO, 57}}) {
    RefuseUnnamedFiles(refusal, 0);
    RosterFileWriter writer;
    try {
      writer.Open("roster.txt");
      ADD_FAILURE() << refusal << ": opened";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, number) << refusal;
    }
    EXPECT_TRUE(DirectoryEntries(directory.Path()).empty()) << refusal;
  }
}

// A kernel that cannot link the unnamed file (an older one, for a user without /proc) says ENOENT: the
// roster is written again to a named temporary file.
TEST_F(RosterFileWriterTest, AnUnnamedFileThatCannotBeNamedIsWrittenAgainUnderATemporaryName) {
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing" : "new");
    std::filesystem::remove("roster.txt");
    if (replacing) {
      WriteBytes("roster.txt", "old\r\n");
      ::chmod("roster.txt", 0604);
    }
    RefuseUnnamedFiles(0, ENOENT);
    RosterFileWriter writer;
    writer.Open("roster.txt");
    WriteExample(writer);
    writer.Finish();
    EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
    EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
    EXPECT_EQ(ModeOf("roster.txt"), replacing ? 0604u : 0666u & ~CurrentUmask());
  }
}

// The rename after the link fails when the target has become a directory: the retry renames the same
// file, and an abandoned save removes it.
TEST_F(RosterFileWriterTest, AFailedRenameCanBeRetriedOrAbandoned) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retried" : "abandoned");
    WriteBytes("roster.txt", "old\r\n");
    std::optional<RosterFileWriter> writer(std::in_place);
    writer->Open("roster.txt");
    WriteExample(*writer);
    std::filesystem::remove("roster.txt");
    ASSERT_EQ(::mkdir("roster.txt", 0755), 0);
    EXPECT_THROW(writer->Finish(), RunError);
    ASSERT_EQ(DirectoryEntries(directory.Path()).size(), 2u);
    if (retry) {
      ASSERT_EQ(::rmdir("roster.txt"), 0);
      writer->Finish();
      EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
    }
    writer.reset();
    EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
    std::filesystem::remove_all("roster.txt");
  }
}

// A process that saves a large roster under the name and stops itself (SIGSTOP) after 100,000 bytes of
// its writing; it finishes the save once it is continued.
pid_t StartSaveHeldMidway(const char* name) {
  const pid_t saver = ::fork();
  if (saver == 0) {
    SignalAfterWrittenBytes(100000, SIGSTOP);
    RosterFileWriter writer;
    writer.Open(name);
    for (const std::string& line : EncodeRosterLines(LargeRoster('a'))) writer.WriteLine(line);
    writer.Finish();
    ::_exit(0);
  }
  return saver;
}

// A second copy of the program saving the same file in place waits for the first, which holds the file
// locked: the file is then one save's roster or the other's, never the one followed by the other's tail.
TEST_F(RosterFileWriterTest, ASecondSaveInPlaceOfTheSameFileWaitsForTheFirst) {
  WriteBytes("roster.txt", "old\r\n");
  ASSERT_EQ(::link("roster.txt", "other.txt"), 0);  // written in place
  // The first save, of half a megabyte, is held in the middle of its writing.
  const pid_t first = StartSaveHeldMidway("roster.txt");
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::string held = ReadBytes("roster.txt");

  // A save meanwhile gives up after its deadline, "Device not ready.", and has written nothing.
  EXPECT_EQ(testing::SaveExample("roster.txt"),
            "error 57 in waiting for another save of roster.txt to end (Resource temporarily unavailable)");
  EXPECT_EQ(ReadBytes("roster.txt"), held);

  // One that starts while the first is held and goes on writes its roster once the first has ended.
  const pid_t second = ::fork();
  if (second == 0) ::_exit(testing::SaveExample("roster.txt").empty() ? 0 : 1);
  ASSERT_EQ(::kill(first, SIGCONT), 0);
  for (const pid_t saver : {first, second}) {
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"other.txt", "roster.txt"}));
}

// A load while another copy of the program writes the file in place waits for that save to end: it reads
// the new roster, never the file half written.
TEST_F(RosterFileWriterTest, ALoadWhileTheFileIsWrittenInPlaceReadsItOnceTheSaveHasEnded) {
  const std::string newBytes = EncodeRosterFile(LargeRoster('a'));
  WriteBytes("roster.txt", "old\r\n");
  ASSERT_EQ(::link("roster.txt", "other.txt"), 0);  // written in place
  const pid_t saver = StartSaveHeldMidway("roster.txt");
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, WUNTRACED), saver);
  ASSERT_TRUE(WIFSTOPPED(status));
  const pid_t loader = ::fork();
  if (loader == 0) {
    RosterFileReader reader;
    reader.Open("roster.txt");
    ::_exit(reader.ReadAll() == newBytes ? 0 : 1);
  }
  // Once the load has the file open (or is over), the save goes on.
  const std::string roster = directory.PathOf("roster.txt");
  const std::string descriptors = "/proc/" + std::to_string(loader) + "/fd";
  const auto opened = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error))
      if (std::filesystem::read_symlink(entry.path(), error) == roster) return true;
    return false;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int loaded = 0;
  bool over = false;
  while (!over && !opened() && Clock::now() < deadline) over = ::waitpid(loader, &loaded, WNOHANG) == loader;
  ASSERT_EQ(::kill(saver, SIGCONT), 0);
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!over) {
    ASSERT_EQ(::waitpid(loader, &loaded, 0), loader);
  }
  EXPECT_TRUE(WIFEXITED(loaded) && WEXITSTATUS(loaded) == 0) << "the load read the file half written";
}

struct StatusOf {
  explicit StatusOf(const std::string& path) { found = ::lstat(path.c_str(), &status) == 0; }
  bool found = false;
  struct stat status {};
};

// A file the save must keep what it was: its owner, group, mode and links. Where a new file can be all
// that, it replaces the old one (a new inode); elsewhere the old file is written in place.
struct KeptFileCase {
  std::string what;
  mode_t folderMode;
  uid_t fileOwner;  // and its group
  mode_t fileMode;
  bool secondLink;  // another name, in the folder above, for the same file
  uid_t saver;
  bool replaced;
};

TEST(RosterFileWriterKeepsTheFile, WhereverItCanBeWrittenTheSaveSucceedsAndTheFileStaysWhatItWas) {
  const uid_t me = ::geteuid();
  const std::vector<KeptFileCase> cases = {
      {"own file in own folder", 0755, me, 0640, false, me, true},
      {"a file with a second hard link", 0755, me, 0644, true, me, false},
      {"a writable file in a folder the user may not write", 0555, 0, 0666, false, testing::SAVING_USER, false},
      {"another user's file in a sticky folder", 01777, testing::OTHER_USER, 0666, false, testing::SAVING_USER, false},
      {"another user's file saved by root", 0755, testing::OTHER_USER, 0604, false, 0, true},
  };
  std::vector<std::string> skipped;
  for (const KeptFileCase& kept : cases) {
    if (me != 0 && (kept.fileOwner != me || kept.saver != me)) {
      skipped.push_back(kept.what);
      continue;
    }
    SCOPED_TRACE(kept.what);
    testing::TempDirectory directory;
    ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
    const std::string folder = directory.PathOf("folder");
    const std::string file = folder + "/roster.txt";
    const std::string other = directory.PathOf("other.txt");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteBytes(file, "an older and longer roster file\r\n");
    ASSERT_EQ(::chown(file.c_str(), kept.fileOwner, kept.fileOwner), 0);
    ASSERT_EQ(::chmod(file.c_str(), kept.fileMode), 0);
    if (kept.secondLink) {
      ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), kept.folderMode), 0);
    const StatusOf before(file);

    EXPECT_EQ(testing::InChildProcess([&]() -> std::string {
                if (kept.saver != me && !testing::BecomeUser(kept.saver)) return "cannot become the saving user";
                return testing::SaveExample(file);
              }),
              "");
    const StatusOf after(file);
    EXPECT_EQ(ReadBytes(file), EXAMPLE_FILE);
    EXPECT_EQ(after.status.st_uid, before.status.st_uid);
    EXPECT_EQ(after.status.st_gid, before.status.st_gid);
    EXPECT_EQ(after.status.st_mode, before.status.st_mode);
    EXPECT_EQ(after.status.st_nlink, before.status.st_nlink);
    EXPECT_EQ(after.status.st_ino != before.status.st_ino, kept.replaced);
    if (kept.secondLink) {
      EXPECT_EQ(ReadBytes(other), EXAMPLE_FILE);
    }
    EXPECT_EQ(DirectoryEntries(folder), std::vector<std::string>{"roster.txt"});
  }
  if (!skipped.empty()) GTEST_SKIP() << "switching users needs root; not run: " << ::testing::PrintToString(skipped);
}

// A file's extended attributes and their values, as this user sees them.
std::map<std::string, std::string> AttributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t listed = ::listxattr(path.c_str(), names.data(), names.size());
  for (size_t start = 0; listed > 0 && start < static_cast<size_t>(listed);) {
    const std::string name(names.c_str() + start);
    start += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(got < 0 ? 0 : static_cast<size_t>(got));
    attributes[name] = value;
  }
  return attributes;
}

int FlagsOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = -1;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) ::close(fd);
  return flags;
}

bool SetFlags(const std::string& path, int added) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= added, true) &&
                   ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return set;
}

// A POSIX access list as the kernel keeps it in system.posix_acl_access (and _default): version 2, then
// the entries (tag, permissions, id) in the kernel's order.
std::string AccessList(std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
  std::string list;
  const auto put = [&list](uint32_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) list += static_cast<char>((value >> (8 * byte)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return list;
}
constexpr uint16_t ACL_OWNER = 0x01, ACL_NAMED_USER = 0x02, ACL_OWNING_GROUP = 0x04, ACL_MASK_ENTRY = 0x10,
                   ACL_OTHERS = 0x20;
constexpr uint32_t NO_ID = 0xFFFFFFFF;

// What a file is beyond its bytes, as a save by rename must give the new file (or else write in place).
struct Attribute {
  std::string what;
  bool rootOnly;
  std::function<bool(const std::string&)> give;  // false when this file system does not have it
};

TEST(RosterFileWriterKeepsTheFile, AReplacedFileKeepsItsAttributesItsAccessListAndItsFlags) {
  const std::string listForOther = AccessList({{ACL_OWNER, 6, NO_ID},
                                               {ACL_NAMED_USER, 4, testing::OTHER_USER},
                                               {ACL_OWNING_GROUP, 4, NO_ID},
                                               {ACL_MASK_ENTRY, 4, NO_ID},
                                               {ACL_OTHERS, 0, NO_ID}});
  const std::vector<Attribute> attributes = {
      {"a user attribute", false,
       [](const std::string& path) { return ::setxattr(path.c_str(), "user.club", "Korpela", 7, 0) == 0; }},
      {"a trusted attribute", true,
       [](const std::string& path) { return ::setxattr(path.c_str(), "trusted.club", "Korpela", 7, 0) == 0; }},
      {"no dump and no access times (chattr +dA)", false,
       [](const std::string& path) { return SetFlags(path, FS_NODUMP_FL | FS_NOATIME_FL); }},
      {"an access list", false,
       [&](const std::string& path) {
         return ::setxattr(path.c_str(), "system.posix_acl_access", listForOther.data(), listForOther.size(), 0) == 0;
       }},
  };
  std::vector<std::string> skipped;
  for (const Attribute& attribute : attributes) {
    SCOPED_TRACE(attribute.what);
    testing::TempDirectory directory;
    WriteBytes("roster.txt", "an older and longer roster file\r\n");
    ASSERT_EQ(::chmod("roster.txt", 0640), 0);
    if ((attribute.rootOnly && ::geteuid() != 0) || !attribute.give("roster.txt")) {
      skipped.push_back(attribute.what);
      continue;
    }
    const StatusOf before("roster.txt");
    const auto attributesBefore = AttributesOf("roster.txt");
    const int flagsBefore = FlagsOf("roster.txt");
    EXPECT_EQ(testing::SaveExample("roster.txt"), "");
    const StatusOf after("roster.txt");
    EXPECT_NE(after.status.st_ino, before.status.st_ino);  // replaced, not written in place
    EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
    EXPECT_EQ(after.status.st_mode, before.status.st_mode);
    EXPECT_EQ(AttributesOf("roster.txt"), attributesBefore);
    EXPECT_EQ(FlagsOf("roster.txt"), flagsBefore);
    EXPECT_EQ(DirectoryEntries(directory.Path()), std::vector<std::string>{"roster.txt"});
  }
  if (!skipped.empty()) GTEST_SKIP() << "not here (root, or the file system): " << ::testing::PrintToString(skipped);
}

// A folder whose default access list lets another user read: a new file would take that list, so a file
// without one, 0640, would become readable by that user. It has none after the save, as before it.
TEST(RosterFileWriterKeepsTheFile, AFileWithoutAnAccessListHasNoneAfterTheSaveWhateverItsFolderGives) {
  testing::TempDirectory directory;
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  const std::string readable = AccessList({{ACL_OWNER, 7, NO_ID},
                                           {ACL_NAMED_USER, 6, testing::OTHER_USER},
                                           {ACL_OWNING_GROUP, 5, NO_ID},
                                           {ACL_MASK_ENTRY, 7, NO_ID},
                                           {ACL_OTHERS, 0, NO_ID}});
  if (::setxattr(".", "system.posix_acl_default", readable.data(), readable.size(), 0) != 0)
    GTEST_SKIP() << "this file system has no access lists";
  WriteBytes("roster.txt", "an older and longer roster file\r\n");
  ::removexattr("roster.txt", "system.posix_acl_access");  // what it took from the folder
  ASSERT_EQ(::chmod("roster.txt", 0640), 0);
  ASSERT_TRUE(AttributesOf("roster.txt").empty());

  EXPECT_EQ(testing::SaveExample("roster.txt"), "");
  EXPECT_EQ(ReadBytes("roster.txt"), EXAMPLE_FILE);
  EXPECT_TRUE(AttributesOf("roster.txt").empty()) << AttributesOf("roster.txt").begin()->first;
  EXPECT_EQ(ModeOf("roster.txt"), 0640u);
  if (::geteuid() != 0) return;
  const std::string roster = directory.PathOf("roster.txt");
  EXPECT_EQ(testing::InChildProcess([&]() -> std::string {
              if (!testing::BecomeUser(testing::OTHER_USER)) return "cannot become the other user";
              const int fd = ::open(roster.c_str(), O_RDONLY);
              if (fd < 0) return "";
              ::close(fd);
              return "the other user may read the roster";
            }),
            "");
}

// An attribute that only root may set (security.*, for an access rule) on a user's own file: the user's
// save cannot give it to a new file, so it writes the file in place, which keeps it.
TEST(RosterFileWriterKeepsTheFile, AnAttributeTheUserMayNotGiveANewFileKeepsTheFileWhereItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting the attribute, and switching users, needs root";
  testing::TempDirectory directory;
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  const std::string folder = directory.PathOf("home");
  const std::string roster = folder + "/roster.txt";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), testing::SAVING_USER, testing::SAVING_USER), 0);
  WriteBytes(roster, "an older and longer roster file\r\n");
  ASSERT_EQ(::chown(roster.c_str(), testing::SAVING_USER, testing::SAVING_USER), 0);
  if (::setxattr(roster.c_str(), "security.korvala", "rule", 4, 0) != 0)
    GTEST_SKIP() << "this file system has no such attributes";
  const StatusOf before(roster);
  const auto attributesBefore = AttributesOf(roster);
  EXPECT_EQ(testing::InChildProcess([&]() -> std::string {
              if (!testing::BecomeUser(testing::SAVING_USER)) return "cannot become the saving user";
              return testing::SaveExample(roster);
            }),
            "");
  EXPECT_EQ(ReadBytes(roster), EXAMPLE_FILE);
  EXPECT_EQ(StatusOf(roster).status.st_ino, before.status.st_ino);
  EXPECT_EQ(AttributesOf(roster), attributesBefore);
  EXPECT_EQ(DirectoryEntries(folder), std::vector<std::string>{"roster.txt"});
}

// A link planted by another user in a sticky folder is not followed where the kernel refuses to follow
// it (fs.protected_symlinks): the save is refused as opening the name would be, and the file behind the
// link is untouched. A link of the user's own there is followed, and stays a link.
TEST(RosterFileWriterLinks, ALinkInAStickyFolderIsFollowedExactlyWhereTheKernelLetsTheUserOpenIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link as another user needs root";
  if (ReadBytes("/proc/sys/fs/protected_symlinks") != "1\n") GTEST_SKIP() << "fs.protected_symlinks is not 1 here";
  testing::TempDirectory directory;
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  const std::string shared = directory.PathOf("shared");
  const std::string home = directory.PathOf("home");
  const std::string notes = home + "/notes.txt";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(::chown(home.c_str(), testing::SAVING_USER, testing::SAVING_USER), 0);
  WriteBytes(notes, "notes\r\n");
  ASSERT_EQ(::chown(notes.c_str(), testing::SAVING_USER, testing::SAVING_USER), 0);
  const std::string planted = shared + "/roster.txt";
  const std::string own = shared + "/mine.txt";
  for (const auto& [link, owner] : {std::pair{planted, testing::OTHER_USER}, std::pair{own, testing::SAVING_USER}}) {
    ASSERT_EQ(::symlink(notes.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  }

  EXPECT_EQ(testing::InChildProcess([&]() -> std::string {
              if (!testing::BecomeUser(testing::SAVING_USER)) return "cannot become the saving user";
              const std::string refused = testing::SaveExample(planted);
              if (refused.rfind("error 75 in opening " + planted + " for writing (Permission denied)", 0) != 0)
                return "the planted link: [" + refused + "]";
              if (ReadBytes(notes) != "notes\r\n") return "the file behind the planted link changed";
              return testing::SaveExample(own);
            }),
            "");
  EXPECT_EQ(ReadBytes(notes), EXAMPLE_FILE);
  for (const std::string& link : {planted, own}) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(link, error), notes) << link;
  }
  EXPECT_EQ(DirectoryEntries(shared), (std::vector<std::string>{"mine.txt", "roster.txt"}));
}

// A link that leads nowhere yet makes the file it names, as opening the name for writing does; a link
// that cannot be resolved at all is a bad file name; both stay as they are.
TEST_F(RosterFileWriterTest, ALinkIsFollowedAsOpeningItsNameWouldFollowIt) {
  ASSERT_EQ(::mkdir("files", 0755), 0);
  ASSERT_EQ(::symlink("files/new.txt", "ahead.txt"), 0);
  ASSERT_EQ(::symlink("loop.txt", "loop.txt"), 0);
  EXPECT_EQ(testing::SaveExample("ahead.txt"), "");
  EXPECT_EQ(ReadBytes("files/new.txt"), EXAMPLE_FILE);
  EXPECT_EQ(testing::SaveExample("loop.txt").substr(0, 9), "error 64 ");
  EXPECT_EQ(std::filesystem::read_symlink("ahead.txt"), "files/new.txt");
  EXPECT_EQ(std::filesystem::read_symlink("loop.txt"), "loop.txt");
  EXPECT_EQ(DirectoryEntries(directory.Path()), (std::vector<std::string>{"ahead.txt", "files", "loop.txt"}));
}

}  // namespace
}  // namespace korvala
