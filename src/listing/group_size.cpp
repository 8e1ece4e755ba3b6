// The group size: its rule and its question, shared by the groups and the team builder.
#include "listing/group_size.h"

#include <cmath>

#include "console/screen_helpers.h"
#include "program/program.h"

namespace korvala {

std::optional<int> GroupSizeFrom(float answer, int playerCount) {
  // Rounded in double precision, so that the whole number of any answer is held exactly.
  const double size = std::nearbyint(static_cast<double>(answer));
  if (!(size >= 2 && size <= playerCount / 2)) return std::nullopt;
  return static_cast<int>(size);
}

void AskGroupSize(Program& program) {
  Console& console = program.console;
  const int playerCount = program.roster.playerCount();
  for (;;) {
    console.EndLine();
    const std::optional<int> size = GroupSizeFrom(AskNumber(console, "Number of players in each group? "), playerCount);
    if (size) {
      program.groupSize = *size;
      return;
    }
    ShowRefusal(console, "Invalid Answer", RefusalOrder::MessageThenBeep);
  }
}

}  // namespace korvala
