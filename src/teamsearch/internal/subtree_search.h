// Reading a refuted subtree by search: the member lists it leaves and the comparisons it shows, found
// from its ends instead of walking it.
#pragma once

#include <cstdint>

namespace korvala {

struct WalkState;

// The refuted subtree at level read by search instead of replayed: the comparisons with the inherited
// lists first (when a subtree is being recorded), then the lists left behind. False when the search
// outgrew its budget; nothing has been changed then but the recordings, which the caller undoes.
// Steps count in state.ending.replaySteps against state.ending.replayBudget.
bool ReadRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

}  // namespace korvala
