// FormEqualGroups: not built yet; the menu returns at once.
#include "app/program.h"
#include "listing/listing.h"

namespace korvala {

void FormEqualGroups(Program&) {}

}  // namespace korvala
