// The Printer: its line-break rule, TabTo, CR LF line ends, form feeds, printouts in the file, control
// bytes of names, files that are no printer, and failed lines.
#include "console/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_error.h"
#include "support/temp_directory.h"

namespace korvala {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return directory_.PathOf(name); }
  static std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  korvala::testing::TempDirectory directory_{korvala::testing::WorkingDirectory::Unchanged};
};

TEST_F(PrinterTest, LinesEndWithCrLfAndAFormFeedIsItsOwnLine) {
  const std::string path = PathOf("korvala.prn");
  Printer printer(path);
  printer.PrintText("Name");
  printer.TabTo(20);
  printer.PrintText("Rating");
  EXPECT_EQ(Contents(path), "");  // nothing goes out before the line end
  printer.EndLine();
  printer.FormFeed();
  printer.EndLine();
  printer.EndLine();
  EXPECT_EQ(Contents(path), "Name               Rating\r\n\f\r\n\r\n");
  EXPECT_EQ(printer.Column(), 0);

  Printer later(path);  // a later printout is added after the earlier ones
  later.PrintText("next");
  later.EndLine();
  EXPECT_EQ(Contents(path), "Name               Rating\r\n\f\r\n\r\nnext\r\n");
}

TEST_F(PrinterTest, TextPassingColumn80StartsANewLineUnlessItIsLongerThanALine) {
  const struct {
    int onLine;
    int length;
    bool newLine;
  } cases[] = {{70, 10, false}, {70, 11, true}, {0, 80, false}, {1, 80, true},
               {0, 81, false},  {70, 100, false}, {80, 1, true}, {80, 0, false}};
  for (const auto& c : cases) {
    const std::string path = PathOf("rule_" + std::to_string(c.onLine) + "_" + std::to_string(c.length));
    Printer printer(path);
    const std::string before(static_cast<size_t>(c.onLine), 'a');
    const std::string text(static_cast<size_t>(c.length), 'b');
    printer.PrintText(before);
    printer.PrintText(text);
    EXPECT_EQ(printer.Column(), c.newLine ? c.length : c.onLine + c.length) << c.onLine << " + " << c.length;
    printer.EndLine();
    EXPECT_EQ(Contents(path), before + (c.newLine ? "\r\n" : "") + text + "\r\n") << c.onLine << " + " << c.length;
  }
}

TEST_F(PrinterTest, TabToFollowsTheScreenRule) {
  const std::string newLine = "\r\n";
  auto blanks = [](int count) { return std::string(static_cast<size_t>(count), ' '); };
  const struct {
    int onLine;
    int n;
    std::string after;  // what TabTo sends after the characters already on the line
  } cases[] = {{5, 20, blanks(14)},  {19, 20, ""},      {20, 20, newLine + blanks(19)},
               {0, 0, ""},           {4, 0, newLine},   {0, 300, ""},
               {4, 300, newLine},    {0, 100, blanks(19)}, {0, 256, blanks(15)},
               {80, 80, newLine + blanks(79)}};
  for (const auto& c : cases) {
    const std::string path = PathOf("tab_" + std::to_string(c.onLine) + "_" + std::to_string(c.n));
    Printer printer(path);
    printer.PrintText(std::string(static_cast<size_t>(c.onLine), 'x'));
    printer.TabTo(c.n);
    printer.EndLine();
    EXPECT_EQ(Contents(path), std::string(static_cast<size_t>(c.onLine), 'x') + c.after + "\r\n")
        << "TabTo " << c.n << " after " << c.onLine;
  }
}

TEST_F(PrinterTest, AFailedLineRaisesADeviceErrorAndIsDroppedSoItCanBePrintedAgain) {
  // A printer that is not there yet (its directory is missing), then is.
  const std::string path = PathOf("later/korvala.prn");
  Printer printer(path);
  printer.PrintText("Smith");
  printer.TabTo(20);
  printer.PrintText(" 12.5 ");
  try {
    printer.EndLine();
    FAIL() << "a file in a missing directory took the line";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 57);
  }
  EXPECT_EQ(printer.Column(), 0);
  std::filesystem::create_directories(PathOf("later"));
  printer.PrintText("Smith");
  printer.TabTo(20);
  printer.PrintText(" 12.5 ");
  printer.EndLine();
  EXPECT_EQ(Contents(path), "Smith               12.5 \r\n");
}

// A name's control bytes never reach the file raw: each prints as "?", in its column; the printout's own
// line ends and form feeds stay.
TEST_F(PrinterTest, ControlBytesOfATextPrintAsQuestionMarks) {
  EXPECT_EQ(PrintFileText(std::string("\0\a\b\t\n\v\f\r\x1b\x1f \x7f~\x80\x82\xff", 16)), "?????????? ?~\x80\x82\xff");

  const std::string path = PathOf("korvala.prn");
  Printer printer(path);
  printer.PrintText("Ann\033E\rX\fY");
  printer.TabTo(20);
  printer.PrintText(" 12 ");
  printer.EndLine();
  printer.FormFeed();
  printer.EndLine();
  EXPECT_EQ(Contents(path), "Ann?E?X?Y           12 \r\n\f\r\n");
}

// Makes the path a FIFO; a reader is kept open on it when asked.
class Fifo {
 public:
  Fifo(const std::string& path, bool withReader) {
    if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
    if (withReader) reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~Fifo() {
    if (reader_ >= 0) ::close(reader_);
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

 private:
  int reader_ = -1;
};

// A printout file that is no regular file, terminal or printer is a printer that is not ready, at once:
// the program never waits for a FIFO's reader, nor writes into a FIFO, a directory or a device.
TEST_F(PrinterTest, AFileThatIsNoPrinterIsADeviceErrorAtOnce) {
  const std::string lonelyFifo = PathOf("fifo.prn");
  const Fifo noReader(lonelyFifo, false);
  const std::string readFifo = PathOf("read-fifo.prn");
  const Fifo withReader(readFifo, true);
  std::filesystem::create_directories(PathOf("folder.prn"));
  const struct {
    std::string path;
    int number;
  } cases[] = {
      {lonelyFifo, 24},  // nobody reads it: a printer switched off
      {readFifo, 25},   {PathOf("folder.prn"), 57}, {"/dev/null", 25}, {"/dev/full", 25},
  };
  for (const auto& c : cases) {
    Printer printer(c.path);
    printer.PrintText("Ann");
    const auto start = std::chrono::steady_clock::now();
    try {
      printer.EndLine();
      ADD_FAILURE() << c.path << " took the line";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, c.number) << c.path << ": " << error.where;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, PRINT_SYSTEM_DEADLINE) << c.path;
  }
}

// A pseudo-terminal in raw mode, whose other side the test reads.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    path_ = ::ptsname(master_);
    // Kept open, so that the terminal stays there between the printer's lines.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    ::tcgetattr(slave_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave_, TCSANOW, &modes);
  }
  ~PseudoTerminal() {
    ::close(slave_);
    ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& Path() const { return path_; }
  // Stops and restarts the terminal's output, as XOFF and XON do.
  void StopOutput() const { ::tcflow(slave_, TCOOFF); }
  void RestartOutput() const { ::tcflow(slave_, TCOON); }
  std::string Received() const {
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A terminal is a printer: it gets the lines as they are. One whose output is stopped (flow control, as
// a serial printer's XOFF stops it) is a device that is not ready once it has taken nothing for
// PRINT_SYSTEM_DEADLINE, and Esc gives up on it at once; the keys typed after the Esc stay for what
// follows.
TEST_F(PrinterTest, ATerminalTakesTheLinesAndOneThatIsStoppedTimesOutOrIsLeftWithEsc) {
  const PseudoTerminal terminal;
  Printer printer(terminal.Path());
  printer.PrintText("Ann");
  printer.TabTo(20);
  printer.PrintText(" 12 ");
  printer.EndLine();
  EXPECT_EQ(terminal.Received(), "Ann                 12 \r\n");

  terminal.StopOutput();
  printer.PrintText("Bob");
  const auto start = std::chrono::steady_clock::now();
  try {
    printer.EndLine();
    FAIL() << "a stopped terminal took the line";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 24) << error.where;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, PRINT_SYSTEM_DEADLINE);
  EXPECT_LT(waited, PRINT_SYSTEM_DEADLINE + std::chrono::seconds(3));

  Console console;
  console.PushText("a\033b");
  printer.BeginPrintout(console, "Korvala sorted list");
  const auto escAt = std::chrono::steady_clock::now();
  printer.PrintText("Bob");
  EXPECT_THROW(printer.EndLine(), OperationAbandoned);
  EXPECT_LT(std::chrono::steady_clock::now() - escAt, std::chrono::seconds(1));
  EXPECT_EQ(console.QueuedKeys(), 1u);
  EXPECT_EQ(console.PollKey(), Key::Ordinary('b'));

  terminal.RestartOutput();
  printer.PrintText("Bob");
  printer.EndLine();
  EXPECT_EQ(terminal.Received(), "Bob\r\n");
}

// Printouts in the file: the first is exactly its lines; each later one starts on a new page with a form
// feed before its first line; a printout without lines leaves the file as it was.
TEST_F(PrinterTest, EachPrintoutAfterAnEarlierOneStartsOnANewPage) {
  const std::string path = PathOf("korvala.prn");
  Console console;
  Printer printer(path);
  // A line of the single form feed stands for the page break.
  auto printout = [&](const std::vector<std::string>& lines) {
    printer.BeginPrintout(console, "Korvala groups");
    for (const std::string& line : lines) {
      if (line == std::string(1, FORM_FEED)) {
        printer.FormFeed();
      } else {
        printer.PrintText(line);
      }
      printer.EndLine();
    }
    printer.EndPrintout();
  };
  printout({});
  EXPECT_FALSE(std::filesystem::exists(path));
  printout({"Player", "", "Ann"});
  EXPECT_EQ(Contents(path), "Player\r\n\r\nAnn\r\n");
  printout({"    Team 1", std::string(1, FORM_FEED)});
  printout({});
  EXPECT_EQ(Contents(path), "Player\r\n\r\nAnn\r\n\f    Team 1\r\n\f\r\n");

  // A file that is there but empty holds no earlier printout.
  const std::string empty = PathOf("empty.prn");
  std::ofstream{empty};
  Printer fresh(empty);
  fresh.BeginPrintout(console, "Korvala groups");
  fresh.PrintText("Player");
  fresh.EndLine();
  fresh.EndPrintout();
  EXPECT_EQ(Contents(empty), "Player\r\n");
}

// Limits the file size so that the next line end writes only part of its line; true when that line end
// failed with error 57.
bool EndLineFailsPartway(Printer& printer, rlim_t fileSizeLimit) {
  rlimit saved{};
  if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  rlimit small = saved;
  small.rlim_cur = fileSizeLimit;
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
  bool failed = false;
  try {
    printer.EndLine();
  } catch (const RunError& error) {
    failed = error.number == 57;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  return failed;
}

// A line that the device took only in part is taken back, so that printing it again gives it once.
TEST_F(PrinterTest, ALineWrittenOnlyInPartIsTakenBack) {
  const std::string path = PathOf("korvala.prn");
  Printer printer(path);
  printer.PrintText("first");
  printer.EndLine();

  // The file size limit lets the next write take 3 bytes of the line and refuses the rest.
  printer.PrintText("second line");
  ASSERT_TRUE(EndLineFailsPartway(printer, 10));
  EXPECT_EQ(Contents(path), "first\r\n");

  printer.PrintText("second line");
  printer.EndLine();
  EXPECT_EQ(Contents(path), "first\r\nsecond line\r\n");
}

// The first line of a later printout, taken only in part (its form feed included) and printed again,
// gives the form feed and the line once each.
TEST_F(PrinterTest, AFirstLineTakenBackKeepsItsFormFeedOnce) {
  const std::string path = PathOf("korvala.prn");
  Console console;
  Printer printer(path);
  printer.BeginPrintout(console, "Korvala teams");
  printer.PrintText("first");
  printer.EndLine();
  printer.EndPrintout();

  printer.BeginPrintout(console, "Korvala teams");
  printer.PrintText("second line");
  ASSERT_TRUE(EndLineFailsPartway(printer, 10));
  EXPECT_EQ(Contents(path), "first\r\n");
  printer.PrintText("second line");
  printer.EndLine();
  printer.PrintText("third");
  printer.EndLine();
  printer.EndPrintout();
  EXPECT_EQ(Contents(path), "first\r\n\fsecond line\r\nthird\r\n");
}

}  // namespace
}  // namespace korvala
