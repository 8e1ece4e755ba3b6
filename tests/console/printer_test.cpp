// The Printer: its line-break rule, TabTo, CR LF line ends, form feeds, and failed lines.
#include "console/printer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// A line that the device took only in part is taken back, so that printing it again gives it once.
TEST_F(PrinterTest, ALineWrittenOnlyInPartIsTakenBack) {
  const std::string path = PathOf("korvala.prn");
  Printer printer(path);
  printer.PrintText("first");
  printer.EndLine();

  // The file size limit lets the next write take 3 bytes of the line and refuses the rest.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 10;
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  printer.PrintText("second line");
  bool failed = false;
  try {
    printer.EndLine();
  } catch (const RunError& error) {
    failed = error.number == 57;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  ASSERT_TRUE(failed);
  EXPECT_EQ(Contents(path), "first\r\n");

  printer.PrintText("second line");
  printer.EndLine();
  EXPECT_EQ(Contents(path), "first\r\nsecond line\r\n");
}

}  // namespace
}  // namespace korvala
