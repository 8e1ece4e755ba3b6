// LoadRoster: not built yet; the menu returns at once.
#include "app/program.h"
#include "rosterfile/roster_files.h"

namespace korvala {

void LoadRoster(Program&) {}

}  // namespace korvala
