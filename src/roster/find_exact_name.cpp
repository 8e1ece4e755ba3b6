// The exact name search.
#include "roster/find_exact_name.h"

#include "program/roster.h"

namespace korvala {

namespace {

// The range is spelled out, so the locale has no say; 'c' is 2 past 'a' and becomes 'C', 2 past
// 'A'.
char CapitalAToZ(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

}  // namespace

std::string CapitalsAToZ(std::string_view text) {
  std::string capitals(text);
  for (char& character : capitals) character = CapitalAToZ(character);
  return capitals;
}

bool SameName(std::string_view first, std::string_view second) {
  // Equal lengths also keep the index below within the second name.
  if (first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i)
    if (CapitalAToZ(first[i]) != CapitalAToZ(second[i])) return false;
  return true;
}

std::optional<int> FindExactName(const Roster& roster, std::string_view name) {
  const auto players = roster.Players();
  // Going upwards makes the first of several equal names win; index 0 is reported as position 1.
  for (size_t i = 0; i < players.size(); ++i)
    if (SameName(players[i].name, name)) return static_cast<int>(i) + 1;
  return std::nullopt;
}

}  // namespace korvala
