// The key match score.
#include "roster/key_match_score.h"

namespace korvala {

namespace {

// Moves the position on to the next blank of the key; false when it runs past the end.
bool SkipToBlank(std::string_view key, size_t& position) {
  do {
    ++position;
  } while (position < key.size() && key[position] != ' ');
  return position < key.size();
}

}  // namespace

int KeyMatchScore(std::string_view candidateKey, std::string_view typedKey) {
  int score = 0;
  for (size_t i = 0, j = 0; i < candidateKey.size() && j < typedKey.size(); ++i, ++j) {
    const char candidate = candidateKey[i];
    const char typed = typedKey[j];
    if (candidate == typed) {
      score += candidate == '*' ? 1 : 2;
    } else if (candidate == ' ') {
      if (!SkipToBlank(typedKey, j)) break;
    } else if (typed == ' ') {
      if (!SkipToBlank(candidateKey, i)) break;
    }
  }
  return score;
}

}  // namespace korvala
