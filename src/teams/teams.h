// The team builder: teams of nearly equal total rating.
#pragma once

namespace korvala {

struct Program;

// Main-menu choice 8: asks the team size and limit, searches for ever better splits until none is
// left, a perfect one is found or Esc is pressed, then offers the printed copy.
void CreateEqualTeams(Program& program);

}  // namespace korvala
