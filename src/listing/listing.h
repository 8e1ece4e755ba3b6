// The rating-ordered listing and the groups of nearly equal players.
#pragma once

namespace korvala {

struct Program;

// Main-menu choice 6: sorts the roster and lists it, on screen page by page and on request on paper.
void ListSortedRoster(Program& program);
// Main-menu choice 7: cuts the sorted roster into groups of the chosen size, on screen and on paper.
void FormEqualGroups(Program& program);

}  // namespace korvala
