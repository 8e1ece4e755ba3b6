// CreateEqualTeams: main-menu choice 8, the team builder from the team size to the printed copy.
#include "program/program.h"
#include "teams/team_run.h"
#include "teams/teams.h"

namespace korvala {

void CreateEqualTeams(Program& program) {
  TeamRun run = PrepareTeamRun(program);
  SearchBestSplit(program, run);
}

}  // namespace korvala
