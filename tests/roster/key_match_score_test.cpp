// The key match score.
#include "roster/key_match_score.h"

#include <gtest/gtest.h>

#include <string>

namespace korvala {
namespace {

struct ScoreCase {
  std::string candidateKey;
  std::string typedKey;
  int score;
};

TEST(KeyMatchScore, ScoresPositionByPositionAndRealignsAtBlanks) {
  const ScoreCase cases[] = {
      {"BD FG", "BDX FG", 8},  // the candidate's blank meets X: the typed key skips to its blank
      {"BDX FG", "BD FG", 8},  // exchanged: the candidate skips instead
      {"K*L", "K*L", 5},       // a vowel mark is worth 1, anything else 2
      {" ", " ", 2},           // matching blanks count 2
      {"", "", 0},
      {"CM*~", "", 0},
      {"", "CM*~", 0},
      {"J*N*C", "CM*~", 0},
      {"CM*~*RC", "CM*~", 7},  // the typed key ends: the rest of the candidate is not compared
      {"CM*~", "CM*~", 7},
      {"CM*DT", "CM*~", 5},
      {"B*L CM*~", "CM*~", 0},    // the typed key has no blank to skip to: the comparison ends
      {"B*L CM*~", "B*L CM*~", 14},
      {"B*L* CM*~", "B*L CM*~", 12},  // the typed blank meets "*": the candidate skips to its blank
      {"W*L CM*~", "B*L CM*~", 12},
      {"B C", "BX", 2},            // the candidate's blank meets X and the typed key runs out
      {"AB CD", "A CD", 6},        // B meets the typed blank, then the second words realign
  };
  for (const ScoreCase& c : cases)
    EXPECT_EQ(KeyMatchScore(c.candidateKey, c.typedKey), c.score)
        << '"' << c.candidateKey << "\" against \"" << c.typedKey << '"';
}

}  // namespace
}  // namespace korvala
