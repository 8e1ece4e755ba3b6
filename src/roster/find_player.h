// The sound-alike lookup: players whose names sound like the typed one, proposed best match first.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvala {

class Console;
class Roster;

// The score of every player (position p at index p - 1): the key match of the player's phonetic key
// against the key of the typed name. Each key is computed once.
std::vector<int> ScorePlayers(const Roster& roster, std::string_view typedName);
// The positions to propose, in order: higher scores first, within one score the lower position first;
// players scoring 0 are left out.
std::vector<int> ProposalOrder(const std::vector<int>& scores);
// Asks "Do you mean NAME (Yes/No/Quit asking)? " for each proposal in turn and gives the position of the
// player accepted with Y; nothing after Q, after N to every proposal, or when there is none to make.
std::optional<int> FindPlayer(Console& console, const Roster& roster, std::string_view typedName);

}  // namespace korvala
