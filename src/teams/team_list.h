// The list of a split as the screen and the printer show it: per team a heading and a members line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "program/roster.h"

namespace korvala {

// One line of the list, as the pieces that are printed one by one (so each piece that does not fit the
// rest of a line starts on the next one).
struct TeamListLine {
  bool isHeading = false;
  int groupNumber = 0;  // for a heading: 1 to teamCount for a team, teamCount + 1 for the left-over players
  std::vector<std::string> pieces;
};

// The headings and members lines of a split: order holds the entry at each position from position 1,
// totals the total of each team from team 1.
std::vector<TeamListLine> TeamListLines(const Roster& roster, int groupSize, std::span<const int> order,
                                        std::span<const float> totals);

}  // namespace korvala
