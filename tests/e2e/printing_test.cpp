// Printing in a real terminal when the print system does not answer or the printout file is no printer:
// the deadline, Esc at any moment, "Device not ready", and names whose control bytes never reach the file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "support/silent_scheduler.h"

namespace korvala::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string PROGRAM = KORVALA_BINARY;
const std::string NOT_READY = "Device not ready. Fix and press space bar.";
// How long the program waits for the print system before it says the printer is not ready.
constexpr auto PRINT_SYSTEM_DEADLINE = std::chrono::seconds(5);

using korvala::testing::SilentScheduler;

// Whether a program is found on the search path (without PATH, where the program's own search looks).
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/bin:/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// The names of the process's children.
std::vector<std::string> ChildNames(int pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::istringstream children(ReadFile(task));
  std::vector<std::string> names;
  for (int child = 0; children >> child;) {
    std::string name = ReadFile("/proc/" + std::to_string(child) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

// The processor time the process has used, in clock ticks (user and system, fields 14 and 15 of stat).
long long ProcessorTicks(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long user = 0;
  long long system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoll(field);
    if (number == 15) system = std::stoll(field);
  }
  return user + system;
}

// A line of the printed listing: the name, the rating from column 20.
std::string Printed(const std::string& name, const std::string& rating) {
  return name + std::string(19 - name.size(), ' ') + " " + rating + " \r\n";
}

const std::string HEADER = "Player             Rating\r\n\r\n";

// From the main menu: Print sorted file with a printed copy, up to the space bar that starts printing.
void StartPrintedListing(TmuxSession& session) {
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("P Enter");
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  session.SendKeys("y");
  ASSERT_TRUE(session.WaitFor("Prepare printer. Press space bar when ready."));
  session.SendKeys("Space");
}

// A scheduler that never answers: after the deadline (waited for without using the processor) the
// printer is not ready, and nothing went to the file instead. Esc while the program waits for the
// scheduler again gives up at once, and the client it waited for is gone.
TEST(PrintingJourney, ASchedulerThatNeverAnswersIsAPrinterNotReadyAndEscLeavesAtOnce) {
  if (!OnPath("lpstat")) GTEST_SKIP() << "the CUPS client (lpstat) is not installed";
  const SilentScheduler scheduler;
  ASSERT_FALSE(scheduler.Server().empty());
  TmuxSession session(80, 25, "CUPS_SERVER=" + scheduler.Server() + " " + PROGRAM);
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "12"}}));
  const int pid = session.ProgramPid();
  ASSERT_GT(pid, 0);

  StartPrintedListing(session);
  const auto start = Clock::now();
  const long long ticks = ProcessorTicks(pid);
  ASSERT_TRUE(session.WaitFor(NOT_READY, PRINT_SYSTEM_DEADLINE + std::chrono::seconds(3))) << session.Capture();
  EXPECT_GE(Clock::now() - start, PRINT_SYSTEM_DEADLINE);
  EXPECT_LT(ProcessorTicks(pid) - ticks, sysconf(_SC_CLK_TCK) / 2);
  EXPECT_FALSE(std::filesystem::exists(session.Directory() + "/korvala.prn"));

  session.SendKeys("Space");  // try again: lpstat waits for the scheduler once more
  ASSERT_TRUE(session.WaitUntil([&] { return ChildNames(pid) == std::vector<std::string>{"lpstat"}; }));
  const auto esc = Clock::now();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Main Menu")) << session.Capture();
  EXPECT_LT(Clock::now() - esc, std::chrono::seconds(1));
  EXPECT_TRUE(session.WaitUntil([&] { return ChildNames(pid).empty(); }));
  EXPECT_FALSE(std::filesystem::exists(session.Directory() + "/korvala.prn"));

  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);
}

// korvala.prn made a FIFO that nobody reads, then a folder: a printer that is not ready, at once, never
// a program that hangs. Once the file is fixed, the space bar prints.
TEST(PrintingJourney, APrintoutFileThatIsAFifoOrAFolderIsAPrinterNotReady) {
  TmuxSession session;
  const std::string file = session.Directory() + "/korvala.prn";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "12"}}));

  StartPrintedListing(session);
  ASSERT_TRUE(session.WaitFor(NOT_READY)) << session.Capture();
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  StartPrintedListing(session);
  ASSERT_TRUE(session.WaitFor(NOT_READY)) << session.Capture();
  std::filesystem::remove(file);
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue.")) << session.Capture();
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(ReadFile(file), HEADER + Printed("Ann", "12"));
}

// Names with ESC, FF and BEL (from a roster file) print with "?" in their place: the only control bytes
// in the file are its own line ends. (A CR inside a name line never becomes part of the name.)
TEST(PrintingJourney, ControlBytesOfNamesNeverReachThePrintoutFile) {
  TmuxSession session;
  {
    std::ofstream roster(session.Directory() + "/odd.txt", std::ios::binary);
    roster << " 2 \r\nAnn\033E\r\n 12 \r\nB\fo\rb\a\r\n 5 \r\n";
  }
  ASSERT_TRUE(session.PassTitle());
  session.TypeLine("L");
  ASSERT_TRUE(session.WaitFor("Name of file to load (ENTER alone aborts)?"));
  session.TypeLine("odd.txt");

  StartPrintedListing(session);
  ASSERT_TRUE(session.WaitFor("Press space bar to continue.")) << session.Capture();
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  session.SendKeys("E Enter");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(ReadFile(session.Directory() + "/korvala.prn"), HEADER + Printed("B?ob?", "5") + Printed("Ann?E", "12"));
}

}  // namespace
}  // namespace korvala::e2e
