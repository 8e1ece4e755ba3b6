// Random boundaries of the walk whose subtree holds no new best split, with the member lists the
// subtree inherits: the cases on which a cut that skips a subtree is judged by walking it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "support/plain_subtree_walk.h"

namespace korvala::testing {

struct SubtreeCase {
  std::vector<float> ratings;  // ratings[0] is entry 1
  int groupSize = 0;
  int teamCount = 0;
  float limit = 0;
  int level = 0;  // the first team below the boundary, 2 to teamCount - 1
  uint64_t freeSet = 0;
  float high = 0;
  float low = 0;
  std::vector<uint64_t> lists;  // inherited, by team number (0 to teamCount)
  PlainSubtree walked;          // what walking the subtree does with them
};

// A roster of 9 to 16 players (whole, halves, tenths, negative or few distinct ratings), teams of 2
// to 4, teams 1 to level - 1 of random members; a limit from a table or at the difference that a
// random team below would give, so that such a team passes or fails by a hair. The inherited lists
// are none, random member sets, or the ones an earlier walk of the same subtree compared with and
// left. False when the subtree holds a new best split or is too large to walk quickly.
bool RandomRefutedSubtree(std::mt19937& random, int round, SubtreeCase& out);

}  // namespace korvala::testing
