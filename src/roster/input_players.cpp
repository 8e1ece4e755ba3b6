// InputPlayers: not built yet; the menu returns at once.
#include "app/program.h"
#include "roster/roster_editing.h"

namespace korvala {

void InputPlayers(Program&) {}

}  // namespace korvala
