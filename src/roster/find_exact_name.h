// The exact name search: names compared with only the letters a to z folded to capitals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvala {

class Roster;

// The text with each letter a to z changed to A to Z; every other character, accented letters
// included, is left as it is.
std::string CapitalsAToZ(std::string_view text);
// True when the two names have the same length and agree at every position once a to z are folded.
bool SameName(std::string_view first, std::string_view second);
// The lowest position whose player's name is the same name; nothing when there is none.
std::optional<int> FindExactName(const Roster& roster, std::string_view name);

}  // namespace korvala
