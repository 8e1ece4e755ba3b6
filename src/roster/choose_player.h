// Choosing the player a typed name stands for, as Delete players and Correct ratings do.
#pragma once

#include <optional>
#include <string_view>

namespace korvala {

class Console;
class Roster;

// The position of the player the typed name stands for: the first exact match, otherwise the player
// accepted at the sound-alike questions of FindPlayer; nothing when no player was chosen.
std::optional<int> ChoosePlayer(Console& console, const Roster& roster, std::string_view typedName);
// The typed name followed by " not found." centred in the colour in force, then the space-bar pause.
void ShowNotFound(Console& console, std::string_view typedName);

}  // namespace korvala
