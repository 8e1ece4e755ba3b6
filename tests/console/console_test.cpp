// The screen model's printing rules.
#include "console/console.h"

#include <gtest/gtest.h>

namespace korvala {
namespace {

TEST(ConsolePrintText, TextThatDoesNotFitStartsOnTheNextRow) {
  Console console;
  console.MoveCursor(1, 60);
  console.PrintText(std::string(30, 'x'));
  EXPECT_EQ(console.RowText(2), std::string(30, 'x'));
  EXPECT_EQ(console.RowText(1), "");
}

}  // namespace
}  // namespace korvala
