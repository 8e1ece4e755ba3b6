// Choosing a player by name: the exact name first, then the sound-alike proposals.
#include "roster/choose_player.h"

#include <string>

#include "console/screen_helpers.h"
#include "roster/find_exact_name.h"
#include "roster/find_player.h"

namespace korvala {

std::optional<int> ChoosePlayer(Console& console, const Roster& roster, std::string_view typedName) {
  if (const std::optional<int> position = FindExactName(roster, typedName)) return position;
  return FindPlayer(console, roster, CapitalsAToZ(typedName));
}

void ShowNotFound(Console& console, std::string_view typedName) {
  ShowCentered(console, std::string(typedName) + " not found.");
  WaitForSpace(console);
}

}  // namespace korvala
