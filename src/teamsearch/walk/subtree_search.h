// The search of a refuted subtree from its ends: the member lists it leaves and the comparisons it
// shows, found without walking it.
#pragma once

#include <cstdint>

namespace korvala {

struct WalkState;

// The refuted subtree at level searched instead of replayed: the comparisons with the inherited
// lists first (when a subtree is being recorded), then the lists left behind.
// Before: the ending below the boundary is refuted at limit; the caller started state.cuts.steps.
// After, true: lastMembers from level on and the recordings are exactly what walking the subtree
// would have left. False: the search outgrew its budget or was stopped; nothing has been changed but
// the recordings, which the caller undoes.
bool SearchRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

}  // namespace korvala
