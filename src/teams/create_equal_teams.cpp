// CreateEqualTeams: not built yet; the menu returns at once.
#include "app/program.h"
#include "teams/teams.h"

namespace korvala {

void CreateEqualTeams(Program&) {}

}  // namespace korvala
