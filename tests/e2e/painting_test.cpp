// What a screen shows just before the program works without waiting for a key reaches the terminal before
// that work: the echoed answer, the sorting message, and whatever a screen shows before a beep ("Finished.",
// "Invalid Answer", the exit guard's lines). Read from everything the program sent to the terminal, not
// from the screen at the next wait.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/tmux_session.h"

namespace korvala::e2e {
namespace {

// The text of a terminal byte stream without its control sequences (CSI, other escapes, carriage returns).
std::string TextOf(const std::string& stream) {
  std::string text;
  for (size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\x1b' && i + 1 < stream.size() && stream[i + 1] == '[') {
      i += 2;
      while (i < stream.size() && !(stream[i] >= 0x40 && stream[i] <= 0x7e)) ++i;
    } else if (c == '\x1b' && i + 1 < stream.size() && (stream[i + 1] == '(' || stream[i + 1] == ')')) {
      i += 2;
    } else if (c == '\x1b') {
      ++i;
    } else if (c != '\r' && c != '\x07') {
      text += c;
    }
  }
  return text;
}

// What was sent between the first `from` (after `after`, when given) and the next `to`; nothing when either
// was never sent.
std::optional<std::string> Between(const std::string& text, const std::string& from, const std::string& to,
                                   size_t after = 0) {
  const size_t start = text.find(from, after);
  if (start == std::string::npos) return std::nullopt;
  const size_t end = text.find(to, start + from.size());
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start + from.size(), end - start - from.size());
}

TEST(PaintingJourney, AnswersMessagesAndFinishedReachTheTerminalBeforeTheWork) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "8"}, {"Bob", "36"}, {"Cyd", "4"}, {"Dee", "16"}, {"Eve", "7"},
                                  {"Flo", "31"}, {"Gus", "28"}, {"Hal", "30"}, {"Ivy", "24"}}));
  session.RecordOutput();
  const auto recorded = [&](const std::string& text) {
    return session.WaitUntil([&] { return TextOf(session.RecordedOutput()).find(text) != std::string::npos; });
  };

  // The listing: the answer N, then the sorting message, then the list.
  session.SendKeys("P Enter");
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  ASSERT_TRUE(recorded("Cyd                 4"));
  std::string text = TextOf(session.RecordedOutput());
  const auto listingAnswer = Between(text, "Do you want hard copy (Y/N)?", "Sorting. Please wait.");
  ASSERT_TRUE(listingAnswer.has_value()) << "no sorting message after the question";
  EXPECT_NE(listingAnswer->find('N'), std::string::npos) << *listingAnswer;
  EXPECT_TRUE(Between(text, "Sorting. Please wait.", "Cyd                 4").has_value());
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // The groups: the answer N goes out before the screen is cleared for the groups.
  session.SendKeys("Down Down Down Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  ASSERT_TRUE(recorded("Group 3"));
  text = TextOf(session.RecordedOutput());
  const auto groupsAnswer =
      Between(text, "Do you want hard copy (Y/N)?", "Group 1", text.find("Creating Groups of (Nearly) Equal Players"));
  ASSERT_TRUE(groupsAnswer.has_value());
  EXPECT_NE(groupsAnswer->find('N'), std::string::npos) << *groupsAnswer;
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // The team search: each split with the Esc line, and "Finished." before the beep.
  session.SendKeys("Down Down Down Down Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.TypeLine("3");
  ASSERT_TRUE(session.WaitFor("Input maximum allowable difference (default = no maximum)?"));
  session.SendKeys("Enter");
  ASSERT_TRUE(session.WaitFor("Output best solution to printer (Y/N)?"));
  ASSERT_TRUE(recorded("Output best solution to printer (Y/N)?"));
  const std::string stream = session.RecordedOutput();
  const size_t search = stream.find("Input maximum allowable difference");
  const size_t finished = stream.find("Finished.", search);
  ASSERT_NE(finished, std::string::npos);
  EXPECT_EQ(stream.find('\x07', search), stream.find('\x07', finished)) << "the beep came before \"Finished.\"";
  EXPECT_NE(stream.find('\x07', finished), std::string::npos);
  EXPECT_NE(TextOf(stream.substr(search)).find("Press <Esc> to terminate search for best solution."), std::string::npos);

  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Main Menu"));
  ASSERT_TRUE(session.ExitWithoutSaving());
  EXPECT_EQ(session.ExitStatus(), 0);
}

// A beep paints the screen before its pause: "Invalid Answer" goes out before the tone, and before the next
// question, even with the answers typed ahead; the exit guard's two lines go out before the tone, its
// question after it. Read from the byte stream, in which BEL is the tone.
TEST(PaintingJourney, WhatAScreenShowsBeforeItsBeepGoesOutBeforeThePause) {
  TmuxSession session;
  ASSERT_TRUE(session.PassTitle());
  ASSERT_TRUE(session.TypeRoster({{"Ann", "1"}, {"Bob", "2"}, {"Cyd", "3"}, {"Dee", "4"}}));
  session.SendKeys("Down Down Down Down Down Down Enter");
  ASSERT_TRUE(session.WaitFor("Number of players in each group?"));
  session.RecordOutput();
  session.SendText("1\r3\r2\r");  // two invalid sizes and a valid one, all typed ahead
  ASSERT_TRUE(session.WaitFor("Do you want hard copy (Y/N)?"));
  ASSERT_TRUE(session.WaitUntil([&] { return session.RecordedOutput().find("(Y/N)?") != std::string::npos; }));
  std::string stream = session.RecordedOutput();
  const size_t firstRefusal = stream.find("Invalid Answer");
  const size_t firstBeep = stream.find('\x07');
  ASSERT_NE(firstRefusal, std::string::npos);
  ASSERT_NE(firstBeep, std::string::npos);
  EXPECT_LT(firstRefusal, firstBeep) << "the first \"Invalid Answer\" came after its beep";
  const size_t secondRefusal = stream.find("Invalid Answer", firstRefusal + 1);
  const size_t secondBeep = stream.find('\x07', firstBeep + 1);
  ASSERT_NE(secondRefusal, std::string::npos) << "the second refusal was painted together with the first";
  ASSERT_NE(secondBeep, std::string::npos);
  EXPECT_LT(firstBeep, secondRefusal);
  EXPECT_LT(secondRefusal, secondBeep) << "the second \"Invalid Answer\" came after its beep";
  EXPECT_GT(stream.find("(Y/N)?"), secondBeep);
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitFor("Press space bar to continue."));
  session.SendKeys("Space");
  ASSERT_TRUE(session.WaitFor("Main Menu"));

  // The exit guard: the two bright-green lines, the beep, then the question.
  session.SendKeys("E Enter");
  ASSERT_TRUE(session.WaitFor("Do you want to save the data to disk before you proceed (Y/N)?"));
  ASSERT_TRUE(session.WaitUntil([&] { return session.RecordedOutput().find("before you proceed") != std::string::npos; }));
  stream = session.RecordedOutput();
  const size_t menu = stream.rfind("Main Menu");
  ASSERT_NE(menu, std::string::npos);
  const size_t warning = stream.find("The file in memory has been modified since it was last saved.", menu);
  const size_t erase = stream.find("You are about to erase it.", menu);
  const size_t beep = stream.find('\x07', menu);
  const size_t question = stream.find("Do you want to save the data to disk before you proceed", menu);
  ASSERT_NE(warning, std::string::npos);
  ASSERT_NE(erase, std::string::npos);
  ASSERT_NE(beep, std::string::npos);
  EXPECT_LT(warning, beep);
  EXPECT_LT(erase, beep);
  EXPECT_LT(beep, question) << "the question came before the beep's pause";
  session.SendKeys("n");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(session.ExitStatus(), 0);
}

}  // namespace
}  // namespace korvala::e2e
