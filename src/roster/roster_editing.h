// The handlers that change the roster by name: Input players, Delete players, Correct ratings.
#pragma once

namespace korvala {

struct Program;

// Main-menu choice 1: types players in, one name and rating at a time, until ENTER alone.
void InputPlayers(Program& program);
// Main-menu choice 2: removes players found by exact or sound-alike name, until ENTER alone.
void DeletePlayers(Program& program);
// Main-menu choice 3: replaces the ratings of players found by name, until ENTER alone.
void CorrectRatings(Program& program);

}  // namespace korvala
