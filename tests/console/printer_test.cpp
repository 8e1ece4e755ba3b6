// The Printer: its line-break rule, TabTo, CR LF line ends, form feeds, printouts in the file, and failed
// lines.
#include "console/printer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  printer.PrintText(std::string(1, FORM_FEED));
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

TEST_F(PrinterTest, AFailedLineRaisesError57AndIsDroppedSoItCanBePrintedAgain) {
  Printer full("/dev/full");
  full.PrintText("Smith");
  full.TabTo(20);
  try {
    full.EndLine();
    FAIL() << "writing to a full device succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, 57);
  }
  EXPECT_EQ(full.Column(), 0);

  // A printer that is not there yet (its directory is missing), then is.
  const std::string path = PathOf("later/korvala.prn");
  Printer printer(path);
  printer.PrintText("Smith");
  printer.TabTo(20);
  printer.PrintText(" 12.5 ");
  EXPECT_THROW(printer.EndLine(), RunError);
  std::filesystem::create_directories(PathOf("later"));
  printer.PrintText("Smith");
  printer.TabTo(20);
  printer.PrintText(" 12.5 ");
  printer.EndLine();
  EXPECT_EQ(Contents(path), "Smith               12.5 \r\n");
}

// Printouts in the file: the first is exactly its lines; each later one starts on a new page with a form
// feed before its first line; a printout without lines leaves the file as it was.
TEST_F(PrinterTest, EachPrintoutAfterAnEarlierOneStartsOnANewPage) {
  const std::string path = PathOf("korvala.prn");
  Printer printer(path);
  auto printout = [&](const std::vector<std::string>& lines) {
    printer.BeginPrintout();
    for (const std::string& line : lines) {
      printer.PrintText(line);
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
  fresh.BeginPrintout();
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
  Printer printer(path);
  printer.BeginPrintout();
  printer.PrintText("first");
  printer.EndLine();
  printer.EndPrintout();

  printer.BeginPrintout();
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
