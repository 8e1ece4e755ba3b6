// The print spooler: the choice of destination, the UTF-8 form of a printout, and real jobs through a
// private CUPS scheduler of the test's own, never the machine's.
#include "console/print_spooler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/code_page_437.h"
#include "console/console.h"
#include "console/printer.h"
#include "console/run_error.h"
#include "support/late_scheduler.h"
#include "support/silent_scheduler.h"
#include "support/temp_directory.h"

extern char** environ;

namespace korvala {
namespace {

TEST(ChoosePrintDestination, TheSpoolerOnlyWhenLpstatNamesADefaultDestination) {
  const struct {
    std::optional<std::string> answer;
    PrintDestination destination;
  } cases[] = {
      {"system default destination: office\n", PrintDestination::Spooler},
      {"system default destination: office/duplex\n", PrintDestination::Spooler},
      {"system default destination: office", PrintDestination::Spooler},
      {"no system default destination\n", PrintDestination::File},
      {"system default destination: \n", PrintDestination::File},
      {"system default destination:\n", PrintDestination::File},
      {"", PrintDestination::File},
      {"\nsystem default destination: office\n", PrintDestination::File},
      {std::nullopt, PrintDestination::File},  // no CUPS client, or lpstat failed
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChoosePrintDestination(c.answer), c.destination) << (c.answer ? *c.answer : "(lpstat did not answer)");
}

TEST(PrintJobText, CodePage437BecomesUtf8AndControlBytesTheirGlyphs) {
  const struct {
    std::string text;
    std::string job;
  } cases[] = {
      {"Player             Rating", "Player             Rating"},
      {"Ren\x82:12, J\x94rg:8", "Ren\u00e9:12, J\u00f6rg:8"},
      {"\xc9\xcd\xbb \x9c \xe1", "\u2554\u2550\u2557 \u00a3 \u00df"},
      // Control bytes of a name print as the glyphs the screen shows for them, line ends and form feeds
      // among them: the printout's own come from the Printer.
      {std::string("A\x01\x1b\x7f", 4) + std::string(1, '\0'), "A\u263a\u2190\u2302 "},
      {"\f\r\n\a\b", "\u2640\u266a\u25d9\u2022\u25d8"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintJobText(c.text), c.job) << c.text;
}

// Every byte's UTF-8 decodes back to the character the code page 437 table gives it.
TEST(PrintJobText, EveryByteIsTheUtf8OfItsCodePage437Character) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string utf8 = PrintJobText(std::string(1, static_cast<char>(byte)));
    std::mbstate_t state{};
    wchar_t decoded = 0;
    EXPECT_EQ(std::mbrtowc(&decoded, utf8.data(), utf8.size(), &state), utf8.size()) << "byte " << byte;
    EXPECT_EQ(static_cast<char32_t>(decoded), UnicodeOf(static_cast<unsigned char>(byte))) << "byte " << byte;
  }
  std::setlocale(LC_CTYPE, "C");
}

// The CUPS client's environment for one test: the scheduler to ask, and no user's printer settings
// (a HOME without .cups, no LPDEST or PRINTER); the old values come back at the end.
class ClientEnvironment {
 public:
  ClientEnvironment(const std::string& server, const std::string& home) {
    for (const char* name : {"CUPS_SERVER", "HOME", "LPDEST", "PRINTER"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
  }
  ~ClientEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ClientEnvironment(const ClientEnvironment&) = delete;
  ClientEnvironment& operator=(const ClientEnvironment&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

constexpr std::chrono::seconds DEADLINE{30};

// What a wait cost: the time it took, and the processor time of this process and its children meanwhile.
struct Cost {
  Clock::duration elapsed;
  std::chrono::microseconds processor;
};

std::chrono::microseconds ProcessorTime() {
  std::chrono::microseconds total{0};
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    for (const timeval& time : {usage.ru_utime, usage.ru_stime})
      total += std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
  }
  return total;
}

template <typename Work>
Cost CostOf(Work&& work) {
  const auto start = Clock::now();
  const auto processor = ProcessorTime();
  work();
  return {Clock::now() - start, ProcessorTime() - processor};
}

// A wait for the print system that met its deadline: not given up early, over soon after, and waited for
// in the kernel (a spinning wait would take a whole core).
void ExpectDeadlineMet(const Cost& cost) {
  EXPECT_GE(cost.elapsed, PRINT_SYSTEM_DEADLINE);
  EXPECT_LT(cost.elapsed, PRINT_SYSTEM_DEADLINE + std::chrono::seconds(3));
  EXPECT_LT(cost.processor, std::chrono::milliseconds(500));
}

// Esc gave up at once.
void ExpectAtOnce(const Cost& cost) { EXPECT_LT(cost.elapsed, std::chrono::seconds(1)); }

// Runs a program with fixed arguments, no shell, its output kept; gives its exit status (-1 when it could
// not be run or did not end by itself).
int RunProgram(const std::vector<std::string>& arguments, const std::string& outputPath, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (output != nullptr) {
    std::ifstream file(outputPath, std::ios::binary);
    *output = std::string(std::istreambuf_iterator<char>(file), {});
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A free TCP port on 127.0.0.1 (taken by the caller right after).
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The printer at the end of the queue: a TCP listener on 127.0.0.1 that takes one connection (the
// socket backend delivering a job) and keeps everything it receives until the backend closes it.
class JobListener {
 public:
  JobListener() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listenFd_, 4) == 0 &&
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    job_ = std::async(std::launch::async, [this] { return ReceiveJob(); });
  }
  ~JobListener() {
    const uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) != sizeof one) std::abort();
    if (job_.valid()) job_.wait();
    ::close(listenFd_);
    ::close(stopFd_);
  }

  int port() const { return port_; }
  // The bytes of the first job, once the backend has closed the connection; nothing when no job has come
  // within the deadline.
  std::optional<std::string> Job() {
    if (job_.wait_for(DEADLINE) != std::future_status::ready) return std::nullopt;
    return job_.get();
  }

 private:
  // Waits for the descriptor to be readable; false at the deadline or when the test is over.
  bool WaitReadable(int fd, Clock::time_point deadline) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      const int ready = ::poll(fds, 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && fds[1].revents == 0;
    }
  }
  std::optional<std::string> ReceiveJob() const {
    const auto deadline = Clock::now() + DEADLINE;
    if (!WaitReadable(listenFd_, deadline)) return std::nullopt;
    const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (WaitReadable(connection, deadline)) {
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(connection);
    return bytes;
  }

  int listenFd_ = -1;
  int stopFd_ = -1;
  int port_ = -1;
  std::future<std::optional<std::string>> job_;
};

// A private CUPS scheduler, started the way CUPS's own test suite starts one: its own configuration,
// spool, log, cache and state folders in a temporary directory, listening only on 127.0.0.1 at a free
// port, in the foreground, stopped by the test. Its one queue, made the default, is a raw queue whose
// device is the test's JobListener. The lp of the code under test finds this scheduler through
// CUPS_SERVER in this test process's environment, so the machine's own spooler is never asked.
//
// As root (CI), cupsd runs its backends as the user lp (its default User): cupsd itself gives the folders
// it uses the owners and modes that lp needs, so the directory only has to be one that lp can reach,
// directly under /tmp. As any other user, cupsd and its backends simply run as that user.
class PrivateCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvala-cups-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    for (const char* folder : {"spool", "spool/temp", "log", "cache", "state"})
      std::filesystem::create_directories(directory_ / folder);
    const int port = FreePort();
    ASSERT_GT(port, 0);
    server_ = "127.0.0.1:" + std::to_string(port);
    WriteConfiguration(port);

    environment_.emplace(server_, directory_.string());

    const std::string cupsd = "/usr/sbin/cupsd";
    ASSERT_TRUE(std::filesystem::exists(cupsd)) << "cupsd is missing: install the Debian packages cups and cups-client";
    std::vector<std::string> arguments = {cupsd, "-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Path("log/cupsd.out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = ::posix_spawn(&cupsd_, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cupsd could not be started";

    const auto deadline = Clock::now() + DEADLINE;
    while (!Accepting(port)) {
      ASSERT_LT(Clock::now(), deadline) << "the private cupsd did not listen on " << server_ << "\n" << Log();
      ASSERT_EQ(::waitpid(cupsd_, nullptr, WNOHANG), 0) << "the private cupsd ended\n" << Log();
      ::poll(nullptr, 0, 10);
    }
    ASSERT_EQ(Admin({"lpadmin", "-h", server_, "-p", QUEUE, "-E", "-v",
                     "socket://127.0.0.1:" + std::to_string(listener_.port()), "-m", "raw"}),
              0);
    ASSERT_EQ(Admin({"lpadmin", "-h", server_, "-d", QUEUE}), 0);
  }

  void TearDown() override {
    if (cupsd_ > 0) {
      ::kill(cupsd_, SIGCONT);
      ::kill(cupsd_, SIGTERM);
      while (::waitpid(cupsd_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    environment_.reset();
    std::filesystem::remove_all(directory_);
  }

  std::string Path(const std::string& name) const { return (directory_ / name).string(); }

  // An administration command of the CUPS client against the private scheduler; its exit status.
  int Admin(const std::vector<std::string>& arguments, std::string* output = nullptr) const {
    return RunProgram(arguments, Path("log/admin.out"), output);
  }
  std::string Log() const {
    std::ifstream file(Path("log/error_log"));
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // How many jobs the scheduler has ever taken for the queue.
  int JobsTaken() const {
    std::string listing;
    if (Admin({"lpstat", "-h", server_, "-W", "all", "-o", QUEUE}, &listing) != 0) return -1;
    int count = 0;
    for (const char character : listing) count += character == '\n';
    return count;
  }

  // The title of a job, from the scheduler's record of it (an IPP message: the attribute's name, its
  // length in two bytes, its value); empty when none is recorded within the deadline.
  std::string JobTitle(int job) const {
    char name[16];
    std::snprintf(name, sizeof name, "spool/c%05d", job);
    const std::string label = "job-name";
    const auto deadline = Clock::now() + DEADLINE;
    while (Clock::now() < deadline) {
      std::ifstream file(Path(name), std::ios::binary);
      const std::string record(std::istreambuf_iterator<char>(file), {});
      const size_t at = record.find(label);
      if (at != std::string::npos && at + label.size() + 2 <= record.size()) {
        const size_t lengthAt = at + label.size();
        const size_t length =
            static_cast<unsigned char>(record[lengthAt]) * 256u + static_cast<unsigned char>(record[lengthAt + 1]);
        return record.substr(lengthAt + 2, length);
      }
      ::poll(nullptr, 0, 10);
    }
    return "";
  }

  void StopScheduler() const { ASSERT_EQ(::kill(cupsd_, SIGSTOP), 0); }
  void ContinueScheduler() const { ASSERT_EQ(::kill(cupsd_, SIGCONT), 0); }

  // Prints the lines; a line of the single form feed stands for the page break.
  static void Print(Printer& printer, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (line == std::string(1, FORM_FEED)) {
        printer.FormFeed();
      } else {
        printer.PrintText(line);
      }
      printer.EndLine();
    }
  }

  static constexpr const char* QUEUE = "korvala-test";
  JobListener listener_;
  std::string server_;

 private:
  void WriteConfiguration(int port) const {
    std::ofstream(Path("cupsd.conf")) << "Listen 127.0.0.1:" << port << "\n"
                                      << "Browsing Off\nWebInterface No\nLogLevel debug\nMaxLogSize 0\n"
                                      << "DirtyCleanInterval 0\n"
                                      << "DefaultAuthType None\n"
                                      << "<Location />\n  Order Allow,Deny\n  Allow 127.0.0.1\n</Location>\n"
                                      << "<Policy default>\n  <Limit All>\n    Order Allow,Deny\n"
                                      << "    Allow 127.0.0.1\n  </Limit>\n</Policy>\n";
    std::ofstream(Path("cups-files.conf")) << "ServerRoot " << Path("") << "\n"
                                           << "StateDir " << Path("state") << "\n"
                                           << "CacheDir " << Path("cache") << "\n"
                                           << "RequestRoot " << Path("spool") << "\n"
                                           << "TempDir " << Path("spool/temp") << "\n"
                                           << "AccessLog " << Path("log/access_log") << "\n"
                                           << "ErrorLog " << Path("log/error_log") << "\n"
                                           << "PageLog " << Path("log/page_log") << "\n"
                                           << "Printcap " << Path("printcap") << "\n"
                                           << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                           << "FileDevice No\n";
  }

  std::filesystem::path directory_;
  pid_t cupsd_ = -1;
  std::optional<ClientEnvironment> environment_;
};

TEST_F(PrivateCupsTest, APrintoutIsOneTitledJobInUtf8WithItsFormFeeds) {
  EXPECT_EQ(AskDefaultDestination(), std::string("system default destination: ") + QUEUE + "\n");
  EXPECT_EQ(FindPrintDestination(), PrintDestination::Spooler);

  const std::string file = Path("korvala.prn");
  Console console;
  Printer printer(file, PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala sorted list");
  printer.PrintText("Ren\x82");
  printer.TabTo(20);
  printer.PrintText(" 12 ");
  printer.EndLine();
  Print(printer, {std::string(1, FORM_FEED), "", "\xc9\xcd\xbb J\x94rg"});
  printer.EndPrintout();

  EXPECT_EQ(listener_.Job(), "Ren\u00e9                12 \r\n\f\r\n\r\n\u2554\u2550\u2557 J\u00f6rg\r\n") << Log();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(JobsTaken(), 1);
  EXPECT_EQ(JobTitle(1), "Korvala sorted list");

  // A printer kept to its file writes there, spooler or not.
  Printer fileOnly(file);
  fileOnly.BeginPrintout(console, "Korvala groups");
  Print(fileOnly, {"Ann"});
  fileOnly.EndPrintout();
  EXPECT_EQ(JobsTaken(), 1);
  std::ifstream written(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "Ann\r\n");
}

// ESC, CR and FF of a name reach the printer as the glyphs the screen shows, never as printer commands,
// page ejects or overprinting; the printout's own line ends and form feeds stay.
TEST_F(PrivateCupsTest, ControlBytesOfANameReachTheJobAsGlyphs) {
  Console console;
  Printer printer(Path("korvala.prn"), PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala groups");
  printer.PrintText("Ann\033E\rX\fY");
  printer.TabTo(20);
  printer.PrintText(" 12 ");
  printer.EndLine();
  Print(printer, {std::string(1, FORM_FEED), "Bob:5, C\033d:7"});
  printer.EndPrintout();
  EXPECT_EQ(listener_.Job(), "Ann\u2190E\u266aX\u2640Y           12 \r\n\f\r\nBob:5, C\u2190d:7\r\n") << Log();
}

TEST_F(PrivateCupsTest, ARefusedJobIsError57AndEndingAgainSendsTheWholePrintout) {
  Console console;
  Printer printer(Path("korvala.prn"), PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala teams");
  Print(printer, {"    Team 1", "Ann:12, Bob:5"});
  ASSERT_EQ(Admin({"cupsreject", "-h", server_, QUEUE}), 0);
  try {
    printer.EndPrintout();
    FAIL() << "a queue that accepts no jobs took the printout";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 57);
    EXPECT_NE(error.where.find("lp refused the job"), std::string::npos) << error.where;
  }
  EXPECT_EQ(JobsTaken(), 0);

  ASSERT_EQ(Admin({"cupsaccept", "-h", server_, QUEUE}), 0);
  printer.EndPrintout();
  EXPECT_EQ(listener_.Job(), "    Team 1\r\nAnn:12, Bob:5\r\n") << Log();
  EXPECT_EQ(JobsTaken(), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("korvala.prn")));
}

// A scheduler stopped after lpstat answered: lp is given up at the deadline, which is a device that is
// not ready (24), waited for without using the processor; Esc gives up at once. Once the scheduler goes
// on, ending the printout again sends it whole.
TEST_F(PrivateCupsTest, ASchedulerStoppedBeforeLpTimesOutAndEscGivesUpAtOnce) {
  Console console;
  Printer printer(Path("korvala.prn"), PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala teams");
  Print(printer, {"    Team 1", "Ann:12, Bob:5"});
  StopScheduler();

  ExpectDeadlineMet(CostOf([&] {
    try {
      printer.EndPrintout();
      ADD_FAILURE() << "a stopped scheduler took the job";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, 24);
      EXPECT_EQ(error.where, "lp did not answer within 5 seconds");
    }
  }));
  console.PushText("\x1b");
  ExpectAtOnce(CostOf([&] { EXPECT_THROW(printer.EndPrintout(), OperationAbandoned); }));

  ContinueScheduler();
  printer.EndPrintout();
  EXPECT_EQ(listener_.Job(), "    Team 1\r\nAnn:12, Bob:5\r\n") << Log();
  EXPECT_FALSE(std::filesystem::exists(Path("korvala.prn")));
}

// A scheduler that takes the job at once but answers lp only six seconds later. The program shows
// "Device not ready." at five seconds; trying again then waits for that lp's answer rather than send the
// job a second time. However often the user tries again, the printer gets the printout once.
TEST_F(PrivateCupsTest, AJobTakenButAnsweredLateIsSentOnceHoweverOftenItIsTriedAgain) {
  Console console;
  Printer printer(Path("korvala.prn"), PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala teams");
  Print(printer, {"    Team 1", "Ann:12, Bob:5"});
  const korvala::testing::LateScheduler late(std::stoi(server_.substr(server_.find(':') + 1)), "Ann:12, Bob:5",
                                             std::chrono::seconds(6));
  ASSERT_FALSE(late.Server().empty());
  ::setenv("CUPS_SERVER", late.Server().c_str(), 1);  // for lp from now on
  int tries = 0;
  for (bool ended = false; !ended && tries < 4;) {
    ++tries;
    try {
      printer.EndPrintout();
      ended = true;
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, 24);
      EXPECT_EQ(error.where, "lp did not answer within 5 seconds");
    }
  }
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(listener_.Job(), "    Team 1\r\nAnn:12, Bob:5\r\n") << Log();
  EXPECT_EQ(JobsTaken(), 1);
}

using korvala::testing::SilentScheduler;

// lpstat that gets no answer is given up at the deadline: a device that is not ready, never a silent
// change to the printout file. Esc gives up at once. (A scheduler of the test's own, as the PrivateCups
// tests have, that needs the CUPS client.)
TEST(PrivateCupsSilentScheduler, NeverAnsweringIsADeviceTimeoutNotTheFile) {
  const SilentScheduler scheduler;
  ASSERT_FALSE(scheduler.Server().empty());
  const ClientEnvironment environment(scheduler.Server(), "/nonexistent");
  const korvala::testing::TempDirectory directory(korvala::testing::WorkingDirectory::Unchanged);
  const std::string file = directory.PathOf("korvala.prn");
  Console console;
  Printer printer(file, PrinterOutput::SpoolerWhenThereIsOne);
  printer.BeginPrintout(console, "Korvala sorted list");

  printer.PrintText("Ann");
  ExpectDeadlineMet(CostOf([&] {
    try {
      printer.EndLine();
      ADD_FAILURE() << "a scheduler that never answers was taken for an answer";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, 24);
      EXPECT_EQ(error.where, "lpstat did not answer within 5 seconds");
    }
  }));
  EXPECT_FALSE(std::filesystem::exists(file));

  console.PushText("\x1b");
  printer.PrintText("Ann");
  ExpectAtOnce(CostOf([&] { EXPECT_THROW(printer.EndLine(), OperationAbandoned); }));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// With no scheduler to answer, there is no default destination: printouts go to the file.
TEST(PrintSpooler, NoSchedulerMeansTheFile) {
  const ClientEnvironment environment("127.0.0.1:" + std::to_string(FreePort()), "/nonexistent");
  EXPECT_EQ(FindPrintDestination(), PrintDestination::File);
  EXPECT_NE(SubmitPrintJob("Ann\r\n"), std::nullopt);  // lp cannot reach it: the job is refused, not lost
}

}  // namespace
}  // namespace korvala
