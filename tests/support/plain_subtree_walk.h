// The walk below one team boundary written plainly, position by position as the team builder's rules
// state it: the yardstick for the cuts that skip a subtree and must leave the member lists as walking
// it would have.
#pragma once

#include <cstdint>
#include <vector>

namespace korvala::testing {

// What walking a subtree did: the member lists it left, and its first comparison with each list it
// inherited (the comparisons a subtree being recorded is shown).
struct PlainSubtree {
  std::vector<uint64_t> lists;      // by team number: the last accepted member list, bit e-1 for entry e
  uint64_t compared = 0;            // team numbers the subtree compared a list with
  uint64_t equal = 0;               // of those, the ones whose first comparison found the list equal
  std::vector<uint64_t> firstSeen;  // by team number: the members of that first comparison
  bool newBest = false;             // the last team passed: the subtree holds a new best split
  bool outOfSteps = false;          // the walk took more than the steps it was given
};

// Walks teams level to teamCount below a boundary whose teams above have the totals high and low,
// from the unplaced entries in freeSet (bit e-1 for entry e; ratings[0] is entry 1), with the member
// lists it inherits (by team number, teamCount + 1 of them). Candidates ascending at every position,
// totals added in position order in single precision, the difference test strictly below limit, then
// the member-list test. Stops at a new best split or after maxSteps placements.
PlainSubtree PlainSubtreeWalk(const std::vector<float>& ratings, int groupSize, float limit, int level,
                              uint64_t freeSet, float high, float low, std::vector<uint64_t> lists, uint64_t maxSteps);

}  // namespace korvala::testing
