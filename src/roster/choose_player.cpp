// Looking up the player a typed name stands for.
#include "roster/choose_player.h"

#include "console/screen_helpers.h"
#include "program/program.h"
#include "roster/find_exact_name.h"
#include "roster/find_player.h"

namespace korvala {

int FindPlayerByName(Program& program) {
  program.upperName = CapitalsAToZ(program.entry);
  const int position = FindExactName(program.roster, program.entry);
  if (position > 0) return position;
  return FindPlayer(program.console, program.roster, program.upperName);
}

void ShowNotFound(Program& program) {
  ShowCentered(program.console, program.entry + " not found.");
  WaitForSpace(program.console);
}

}  // namespace korvala
