// Fuzz target: the phonetic key and the key match score on arbitrary names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "roster/key_match_score.h"
#include "roster/phonetic_key.h"

namespace {

constexpr std::string_view KEY_CHARACTERS = "*~BCDFHJLMNPRTWY0123456789 ?";

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckKey(std::string_view name, const std::string& key) {
  for (size_t i = 0; i < key.size(); ++i) {
    Check(KEY_CHARACTERS.find(key[i]) != std::string_view::npos);
    Check(i == 0 || key[i] != key[i - 1]);
  }
  // At most one key character per character of the prepared name, which grows only by the A of each MC.
  Check(key.size() <= name.size() + name.size() / 3 + 1);
  Check(korvala::PhoneticKey(name) == key);
}

int SelfScore(std::string_view key) {
  int score = 0;
  for (char character : key) score += character == '*' ? 1 : 2;
  return score;
}

}  // namespace

// The first byte says where the input splits into a candidate name and a typed name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = input.empty() ? 0 : data[0] % (input.size() + 1);
  const std::string_view candidateName = input.substr(0, split);
  const std::string_view typedName = input.substr(split);

  const std::string candidateKey = korvala::PhoneticKey(candidateName);
  const std::string typedKey = korvala::PhoneticKey(typedName);
  CheckKey(candidateName, candidateKey);
  CheckKey(typedName, typedKey);

  const int score = korvala::KeyMatchScore(candidateKey, typedKey);
  Check(score >= 0);
  Check(score <= 2 * static_cast<int>(std::min(candidateKey.size(), typedKey.size())));
  // The realignment at blanks is the same rule seen from either key, so the score is symmetric.
  Check(score == korvala::KeyMatchScore(typedKey, candidateKey));
  Check(korvala::KeyMatchScore(candidateKey, candidateKey) == SelfScore(candidateKey));
  // Raw keys too: any text, not only what PhoneticKey gives.
  Check(korvala::KeyMatchScore(candidateName, typedName) >= 0);
  return 0;
}
