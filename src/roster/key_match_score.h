// How well a player's phonetic key agrees with the key of a typed name.
#pragma once

#include <string_view>

namespace korvala {

// Compares the keys position by position: a matching vowel mark "*" is worth 1, any other matching
// character (a blank too) 2. When one key reaches the end of a word while the other is still inside
// one, the rest of the other word is skipped. The order of the arguments matters.
int KeyMatchScore(std::string_view candidateKey, std::string_view typedKey);

}  // namespace korvala
