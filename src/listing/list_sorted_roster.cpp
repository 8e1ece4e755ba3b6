// ListSortedRoster: not built yet; the menu returns at once.
#include "app/program.h"
#include "listing/listing.h"

namespace korvala {

void ListSortedRoster(Program&) {}

}  // namespace korvala
