// The passing orders of one team below fixed teams, as the readings and the replay of a refuted
// subtree need them: keys in the walk's order of trying, member sets, and the first and last order.
#pragma once

#include <cstdint>

#include "teams/ending_cut.h"

namespace korvala {

struct WalkState;

// Entries of a team order packed six bits each, first position highest: ascending keys are the
// walk's order of trying them.
constexpr int KEY_MOST_PLACES = 6;

// Which orders CollectPassers gives: all of them, sorted into walk order, or the first and the last of
// each set.
enum class Passers { Sorted, Ends };

inline uint64_t OrderKey(const int* order, int g, uint64_t set) {
  uint64_t key = 0;
  for (int place = 0; place < g; ++place) key = key << 6 | static_cast<uint64_t>(order[place] - 1);
  return key << PasserList::SET_BITS | set;
}

// The orders of one team that pass the difference test with the teams above (high and low), from its
// member sets inside the window, as many as the kind of list asks for.
void CollectPassers(WalkState& state, uint64_t freeSet, float high, float low, float limit, const Window& window,
                    Passers kind, PasserList& passers);

// The first and the last passing order of a team whose ending admits no second team (found false
// when there is none).
struct Ends {
  bool found = false;
  uint64_t first = 0;
  uint64_t last = 0;
};


// The first and the last passing order of team level with the unplaced entries and the teams above,
// remembered by unplaced entries, high, low and limit: a reading asks for the same ones again for
// every order of the team above. Uses bounds.passers[level] for the collection.
Ends PassingEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

}  // namespace korvala
