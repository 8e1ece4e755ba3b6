// The phonetic key: a short sound-alike form of a name, so that Smith and Smythe, Knight and Night,
// Stephen and Steven compare equal.
#pragma once

#include <string>
#include <string_view>

namespace korvala {

// "*" stands for a vowel sound in a key and in the tests of the character after a place.
constexpr std::string_view VOWELS = "*AEIOU";

// The key of a name: "*" for a vowel sound, "~" for TH, the consonants B C D F H J L M N P R T W Y,
// digits, blanks and "?"; no two neighbouring characters are equal. Equal names give equal keys.
std::string PhoneticKey(std::string_view name);

}  // namespace korvala
