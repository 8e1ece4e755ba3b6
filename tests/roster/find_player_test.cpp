// The sound-alike lookup: scores, the order of the proposals, and the "Do you mean" questions.
#include "roster/find_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "program/roster.h"
#include "support/console_test_support.h"

namespace korvala {
namespace {

using testing::Rows;
using testing::Type;

// Tests the lookup in two stages: ScorePlayers gives one number per player and ProposalOrder turns
// the numbers into positions, then FindPlayer asks about those positions in turn on the console.
// The result is the accepted position, or nullopt after a quit, after the last refusal, or when
// nobody scores. Keys are queued before the call, since FindPlayer reads its answers from the
// console. The names are typed in capitals throughout.
Roster RosterOf(std::initializer_list<std::string> names) {
  Roster roster;
  for (const std::string& name : names) roster.AppendPlayer(name);
  return roster;
}

// For "SMYTH" the proposals run through positions 2, 3, 5 and 4; Jones and Bill Smith score 0 and
// are not proposed.
Roster SmythRoster() { return RosterOf({"Jones", "Smithers", "Smith", "Schmidt", "Smythe", "Bill Smith"}); }

// Builds the screen row expected once a question is answered. Columns count from 1, so a question
// at column 19 has 18 blanks before it.
std::string Question(const std::string& name, char answer, int column) {
  return std::string(static_cast<size_t>(column - 1), ' ') + "Do you mean " + name + " (Yes/No/Quit asking)? " + answer;
}

TEST(FindPlayerScores, ProposeBestScoreFirstThenByPosition) {
  const std::vector<int> smyth = ScorePlayers(SmythRoster(), "SMYTH");
  EXPECT_EQ(smyth, (std::vector<int>{0, 7, 7, 5, 7, 0}));
  // Smithers, Smith and Smythe tie at 7 and keep their roster order; Schmidt, with 5, comes last
  // although it stands before Smythe.
  EXPECT_EQ(ProposalOrder(smyth), (std::vector<int>{2, 3, 5, 4}));

  const std::vector<int> bilSmith = ScorePlayers(RosterOf({"Bill Smith", "Billy Smith", "Will Smyth"}), "BIL SMITH");
  EXPECT_EQ(bilSmith, (std::vector<int>{14, 12, 12}));
  EXPECT_EQ(ProposalOrder(bilSmith), (std::vector<int>{1, 2, 3}));

  // Scores are indexed from 0 but positions start at 1: the two 9s are positions 3 and 6, the two
  // 3s are 2 and 4, the 1 is 7, and the zeros drop out.
  EXPECT_EQ(ProposalOrder({0, 3, 9, 3, 0, 9, 1}), (std::vector<int>{3, 6, 2, 4, 7}));
  EXPECT_TRUE(ScorePlayers(Roster{}, "SMYTH").empty());
}

TEST(FindPlayerScores, LongestNamesScoreWithoutOverflow) {
  // B and blank alternate because the phonetic key collapses repeated characters; this way all 255
  // survive. Each matching character is worth 2, so the total is 510, more than one byte can hold.
  std::string name;
  while (name.size() < 255) name += name.size() % 2 == 0 ? 'B' : ' ';
  EXPECT_EQ(ScorePlayers(RosterOf({name}), name), (std::vector<int>{2 * 255}));
}

TEST(FindPlayer, AsksInOrderAtTheCentredColumnUntilEveryProposalIsRefused) {
  Console console;
  console.SetColor(COLOR_BRIGHT_WHITE);
  console.MoveCursor(9, 1);
  Type(console, "nNnn");
  EXPECT_EQ(FindPlayer(console, SmythRoster(), "SMYTH"), std::nullopt);
  EXPECT_EQ(Rows(console, 9, 13), (std::vector<std::string>{Question("Smithers", 'N', 19), Question("Smith", 'N', 20),
                                                             Question("Smythe", 'N', 20), Question("Schmidt", 'N', 19),
                                                             ""}));
  EXPECT_EQ(console.CellAt(9, 19).foreground, COLOR_BRIGHT_CYAN);
  EXPECT_EQ(console.CellAt(9, 61).foreground, COLOR_BRIGHT_CYAN);  // the blank after the question mark
  EXPECT_EQ(console.CellAt(9, 62).foreground, COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.Foreground(), COLOR_BRIGHT_WHITE);
  EXPECT_EQ(console.CursorRow(), 13);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(FindPlayer, YesGivesThePositionAndQuitStopsAtOnce) {
  struct Case {
    std::string keys;
    std::optional<int> result;
    int questions;
  };
  // "nnny" refuses three names and accepts Schmidt at position 4 with the fourth question. In the
  // last case the string is split before "1y" because a hexadecimal escape would otherwise take in
  // the digit 1 as well.
  const Case cases[] = {
      {"y", 2, 1}, {"Y", 2, 1}, {"nY", 3, 2}, {"nnny", 4, 4}, {"q", std::nullopt, 1}, {"nQ", std::nullopt, 2},
      {"x \r\x1B" "1y", 2, 1},  // other keys are ignored without a sign
  };
  for (const Case& c : cases) {
    Console console;
    Type(console, c.keys);
    EXPECT_EQ(FindPlayer(console, SmythRoster(), "SMYTH"), c.result) << c.keys;
    // Each answered question moves the cursor to the next row, so from row 1 the final row tells
    // how many were asked.
    EXPECT_EQ(console.CursorRow(), 1 + c.questions) << c.keys;
    EXPECT_EQ(console.QueuedKeys(), 0u) << c.keys;
  }
}

TEST(FindPlayer, ExtendedKeysAreIgnoredAndTheCapitalIsShown) {
  Console console;
  console.PushKey(Key::Extended(SCAN_UP));
  // An extended key can carry the same code as the letter Y. It must not count as a yes, so the q
  // that follows is the first real answer.
  console.PushKey(Key::Extended('Y'));
  Type(console, "q");
  EXPECT_EQ(FindPlayer(console, SmythRoster(), "SMYTH"), std::nullopt);
  EXPECT_EQ(console.RowText(1), Question("Smithers", 'Q', 19));
}

TEST(FindPlayer, AsksNothingWhenNobodyScores) {
  // Both ways to have no proposals: no players at all, and players who all score 0.
  for (const Roster& roster : {Roster{}, RosterOf({"Jones", "Bill Smith"})}) {
    Console console;
    console.SetColor(COLOR_YELLOW);
    EXPECT_EQ(FindPlayer(console, roster, "SMYTH"), std::nullopt);
    EXPECT_EQ(console.RowText(1), "");
    EXPECT_EQ(console.Foreground(), COLOR_YELLOW);  // left as it was
  }
}

TEST(FindPlayer, ShowsTheNameAsStoredAndProposesASinglePlayer) {
  Console console;
  Type(console, "n");
  EXPECT_EQ(FindPlayer(console, RosterOf({"SMITH"}), "SMYTH"), std::nullopt);
  EXPECT_EQ(console.RowText(1), Question("SMITH", 'N', 20));
}

TEST(FindPlayer, LongQuestionsStartAtColumnOneAndWrap) {
  const std::string name43 = "Smith" + std::string(38, 'x');  // a question of 78 characters
  const std::string name50 = "Smith" + std::string(45, 'x');  // 85 characters: wraps after column 80
  Console console;
  Type(console, "nn");
  EXPECT_EQ(FindPlayer(console, RosterOf({name43, name50}), "SMITH"), std::nullopt);
  EXPECT_EQ(console.RowText(1), Question(name43, 'N', 1));
  // With its answer the question has 86 characters: 80 fill row 2, and the last six, "ng)? N", go
  // to row 3.
  const std::string long_question = Question(name50, 'N', 1);
  EXPECT_EQ(console.RowText(2), long_question.substr(0, 80));
  EXPECT_EQ(console.RowText(3), long_question.substr(80));
}

}  // namespace
}  // namespace korvala
