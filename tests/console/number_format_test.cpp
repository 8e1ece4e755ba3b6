// The standard number format, the number rule and the storing of whole numbers.
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/console.h"
#include "console/printer.h"
#include "console/run_error.h"

namespace korvala {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

TEST(FormatNumber, GivesTheTextsOfTheNumberTable) {
  const FormatCase cases[] = {
      {0.0f, " 0 "},          {1.0f, " 1 "},
      {-1.0f, "-1 "},         {12.5f, " 12.5 "},
      {0.5f, " .5 "},         {-0.25f, "-.25 "},
      {1234567.0f, " 1234567 "}, {12345678.0f, " 1.234568E+7 "},
      {10000000.0f, " 1E+7 "},  {0.001f, " .001 "},
      {0.0000001f, " .0000001 "}, {0.00000015f, " 1.5E-7 "},
      {0.012345678f, " 1.234568E-2 "}, {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "}, {0.1f, " .1 "},
      {1E+20f, " 1E+20 "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

// The exact value of the float is rounded, a following 5 or more going up (never half to even), and a
// carry through seven nines moves the exponent.
TEST(FormatNumber, RoundsTheExactValueHalfUpWithCarries) {
  const FormatCase cases[] = {
      {1234566.5f, " 1234567 "},   // an exact tie goes up
      {123456.25f, " 123456.3 "},  // an exact tie below the point
      {1234567.375f, " 1234567 "}, {1234567.625f, " 1234568 "},
      {9999999.5f, " 1E+7 "},
      {0.01f, " .01 "},            // exactly .00999999977648...
      {1E-5f, " .00001 "},         // exactly 9.9999997473...E-6
      {1E-8f, " 1E-8 "},           // exactly 9.9999999392...E-9
      {1E+11f, " 1E+11 "},         // exactly 99999997952
      {0.99999995f, " .9999999 "}, // exactly .99999994039..., no carry
      {9999999.0f, " 9999999 "},   {99999992.0f, " 9.999999E+7 "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(FormatNumber, SignsLimitsAndValuesThatAreNotNumbers) {
  const FormatCase cases[] = {
      {-12345678.0f, "-1.234568E+7 "},
      {-0.00000015f, "-1.5E-7 "},
      {-1.0f / 3.0f, "-.3333333 "},
      {-0.0f, " 0 "},  // a negative zero prints as zero
      {FLT_MAX, " 3.402823E+38 "},
      {-FLT_MAX, "-3.402823E+38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {FLT_MIN, " 1.175494E-38 "},
      // Neither can come from typed entry or a file; shown as the nearest thing the format can say.
      {std::numeric_limits<float>::infinity(), " 3.402823E+38 "},
      {-std::numeric_limits<float>::infinity(), "-3.402823E+38 "},
      {std::numeric_limits<float>::quiet_NaN(), " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(NumberText, DropsTheTrailingBlank) {
  EXPECT_EQ(NumberText(12.5f), " 12.5");
  EXPECT_EQ(NumberText(-3.0f), "-3");
  EXPECT_EQ(NumberText(12345678.0f), " 1.234568E+7");
}

TEST(PrintNumber, PrintsTheFormatOnTheScreenAndThePrinter) {
  Console console;
  console.PrintText("Total");
  PrintNumber(console, -2.5f);
  EXPECT_EQ(console.RowText(1), "Total-2.5");
  EXPECT_EQ(console.CursorColumn(), 11);

  Printer printer(::testing::TempDir() + "/print_number.prn");
  printer.PrintText("x");
  PrintNumber(printer, 0.5f);
  EXPECT_EQ(printer.Column(), 5);
}

struct ValueCase {
  const char* text;
  float value;
};

TEST(NumberValue, ReadsTheNumberWithWhichTheTextBegins) {
  const ValueCase cases[] = {
      {"12.5", 12.5f},     {"-3", -3.0f},     {"+4", 4.0f},     {"1e2", 100.0f},
      {"7 apples", 7.0f},  {"apples", 0.0f},  {"", 0.0f},       {".5", 0.5f},
      {"5.", 5.0f},        {"5.e1", 50.0f},   {".5e1", 5.0f},   {".e1", 0.0f},
      {".", 0.0f},       {"-", 0.0f},      {"-.", 0.0f},
      {"+-1", 0.0f},       {"1e", 1.0f},      {"1e+", 1.0f},    {"1E-", 1.0f},
      {"1ex", 1.0f},       {"  \t12.5", 12.5f}, {"1D2", 100.0f}, {"1d-2", 0.01f},
      {"2.5E+1", 25.0f},   {"1.2.3", 1.2f},   {"12,5", 12.0f},  {"1e2e3", 100.0f},
      {"- 5", 0.0f},       {"1 000", 1.0f},   {"007", 7.0f},    {"0.000", 0.0f},
      {"-0", 0.0f},        {"1e0000000000000000000002", 100.0f},
      // What the conversion routines of the C library accept beyond the rule is not a number here.
      {"inf", 0.0f},       {"-infinity", 0.0f}, {"nan", 0.0f},  {"0x10", 0.0f},
      {"\n5", 0.0f},       {"\r5", 0.0f},     {"\v5", 0.0f},    {"1e\t2", 1.0f},
      {"E5", 0.0f},        {"e5", 0.0f},
  };
  for (const auto& c : cases) {
    const float value = NumberValue(c.text);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_FALSE(std::signbit(value) && value == 0) << '"' << c.text << "\" gave a negative zero";
  }
}

// Beyond the single-precision range a number is the largest value of its sign, never infinity; below the
// smallest one it is 0.
TEST(NumberValue, NumbersBeyondTheRangeStayFinite) {
  const ValueCase cases[] = {
      {"1e39", FLT_MAX},
      {"-1e39", -FLT_MAX},
      {"3.4028235e38", FLT_MAX},  // rounds to the largest value itself
      {"3.5e38", FLT_MAX},
      {"0.0001e43", FLT_MAX},
      {"100000000000000000000000000000000000000000000000000000000000", FLT_MAX},
      {"-999999999999999999999999999999999999999999999999999999999999", -FLT_MAX},
      {"1e99999999999999999999", FLT_MAX},
      {"1e-60", 0.0f},
      {"-1e-60", 0.0f},
      {"1e-99999999999999999999", 0.0f},
      {"0.0000000000000000000000000000000000000000000000000001", 0.0f},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"1e-40", 1e-40f},
      {"1e38", 1e38f},
  };
  for (const auto& c : cases) {
    const float value = NumberValue(c.text);
    EXPECT_TRUE(std::isfinite(value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
  }
  EXPECT_EQ(NumberValue(std::string(300, '9')), FLT_MAX);
  EXPECT_EQ(NumberValue("." + std::string(300, '0') + "1e300"), 0.1f);
}

// A decimal text is rounded once, straight to single precision. Through double it would land on the
// midpoint between two floats first and then go to the even one.
TEST(NumberValue, RoundsOnceToSinglePrecision) {
  const float aboveOne = std::nextafter(1.0f, 2.0f);
  const char* justAboveMidpoint = "1.000000059604644775390625000001";
  EXPECT_EQ(static_cast<float>(std::strtod(justAboveMidpoint, nullptr)), 1.0f) << "not a double-rounding case";
  EXPECT_EQ(NumberValue(justAboveMidpoint), aboveOne);
  EXPECT_EQ(NumberValue("1.000000059604644775390625"), 1.0f);      // the midpoint itself: to even
  EXPECT_EQ(NumberValue("1.000000059604644775390625" + std::string(200, '0') + "1"), aboveOne);
  EXPECT_EQ(NumberValue("1.000000059604644775390625" + std::string(200, '0')), 1.0f);
  EXPECT_EQ(NumberValue("1.000000059604644775390624999"), 1.0f);
  EXPECT_EQ(NumberValue("1.000000178813934326171875"), std::nextafter(aboveOne, 2.0f));  // to even, up

  const char* justBelowMidpoint = "1.00000017881393432617187499999";
  EXPECT_EQ(static_cast<float>(std::strtod(justBelowMidpoint, nullptr)), std::nextafter(aboveOne, 2.0f))
      << "not a double-rounding case";
  EXPECT_EQ(NumberValue(justBelowMidpoint), aboveOne);
}

// The number format and the number rule agree: what is shown reads back as the same 7 digits.
TEST(NumberValue, ReadsBackWhatTheFormatWrites) {
  const float values[] = {0.1f, 1.0f / 3.0f, -2.5f, 12345678.0f, 1E+20f, 0.00000015f, FLT_MAX, -FLT_MAX, 0.01f,
                          std::numeric_limits<float>::denorm_min()};
  for (float value : values) {
    const std::string text = FormatNumber(value);
    EXPECT_EQ(FormatNumber(NumberValue(text)), text) << value;
  }
}

// A locale whose decimal point is a comma: an installed one, or one built for the test when the
// locale sources are there.
std::string CommaLocale() {
  const char* installed[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
  for (const char* name : installed)
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return name;
  const std::string directory = ::testing::TempDir() + "/korvala_locales";
  const std::string built = directory + "/de_DE.UTF-8";
  const std::string command = "test -e '" + built + "/LC_NUMERIC' || { mkdir -p '" + directory +
                              "' && localedef -i de_DE -f UTF-8 '" + built + "' >/dev/null 2>&1; true; }";
  if (std::system(command.c_str()) != 0) return "";
  ::setenv("LOCPATH", directory.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : "";
}

TEST(NumberValue, DoesNotDependOnTheLocaleOfTheProcess) {
  // The terminal takes the user's locale for its characters; a decimal comma there must change nothing.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (CommaLocale().empty()) GTEST_SKIP() << "no locale with a decimal comma can be set";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(NumberValue("12.5"), 12.5f);
  EXPECT_EQ(NumberValue("1.000000059604644775390625000001"), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(FormatNumber(12.5f), " 12.5 ");
  EXPECT_EQ(FormatNumber(1.0f / 3.0f), " .3333333 ");
  EXPECT_EQ(FormatNumber(12345678.0f), " 1.234568E+7 ");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(ToWholeNumber, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    float value;
    int whole;
  } cases[] = {{2.5f, 2},         {3.5f, 4},         {-2.5f, -2},      {-3.5f, -4},   {2.4f, 2},
               {2.6f, 3},         {0.5f, 0},         {-0.5f, 0},       {32767.4f, 32767},
               {-32768.0f, -32768}, {-32768.4f, -32768}, {-32768.5f, -32768}, {1e-40f, 0}};
  for (const auto& c : cases) EXPECT_EQ(ToWholeNumber(c.value), c.whole) << c.value;
}

TEST(ToWholeNumber, OutOfTheSixteenBitRangeRaisesError6) {
  const float values[] = {32767.5f, 32768.0f, 40000.0f, -32768.6f, -32769.0f, 1e20f, -FLT_MAX,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float value : values) {
    try {
      ToWholeNumber(value);
      ADD_FAILURE() << value << " was stored";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, 6) << value;
    }
  }
}

}  // namespace
}  // namespace korvala
