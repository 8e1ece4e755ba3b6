// The program's one sort: Shell's method with the gap halved, by exchanges, ascending and not stable.
#pragma once

#include <span>

#include "program/roster.h"

namespace korvala {

// Sorts the keys into ascending order in place; the companion entries (when given) are exchanged
// exactly when and where the keys are (the companion holds at least as many entries as the keys).
void SortAscending(std::span<float> keys);
void SortAscending(std::span<float> keys, std::span<int> companion);
// Reorders the roster by rating with the exchanges of SortAscending; name and rating move together.
// Does not touch isModified.
void SortRosterByRating(Roster& roster);

}  // namespace korvala
