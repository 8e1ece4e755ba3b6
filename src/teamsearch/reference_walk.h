// The walk for the best balance written step by step as its rules state it, slowly and plainly: the
// yardstick both walks of the engine are compared with. The labels "rule 1" to "rule 8" are the rules
// of the same numbers in README.md beside this header; rule 0 is the caller's: ratings[0] is entry 1 of
// the starting order. Team t holds positions (t-1)*groupSize+1 to t*groupSize; the positions after the
// last team hold the left-over entries, which count in no total.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvala::testing {

// A new best split as rule 8 gives it.
struct ReferenceSplit {
  std::vector<int> order;     // entry at each position, from position 1
  std::vector<float> totals;  // team totals, from team 1
  float difference = 0;       // the largest total minus the smallest, in single precision
  friend bool operator==(const ReferenceSplit&, const ReferenceSplit&) = default;
};

// Every split shown, in order, and how the walk ended: finished (every sequence visited, or a perfect
// split), or stopped.
struct ReferenceResult {
  std::vector<ReferenceSplit> splits;
  bool stopped = false;  // the poll budget ran out (as if Esc was pressed at the next poll)
  uint64_t polls = 0;    // poll points passed: rejections and step backs (rule 5)
};

// ratings[0] is entry 1; teams of groupSize; differenceLimit the first limit (a split is accepted only
// with a difference strictly below it). Stops as by Esc at poll point number stopAtPoll when it is not 0.
inline ReferenceResult ReferenceWalk(const std::vector<float>& ratings, int groupSize, bool allWhole,
                                     float differenceLimit, uint64_t stopAtPoll = 0) {
  const int n = static_cast<int>(ratings.size());
  const int teamCount = n / groupSize;
  auto rating = [&](int entry) { return ratings[static_cast<size_t>(entry - 1)]; };
  std::vector<int> order(static_cast<size_t>(n) + 1);    // entry at each position; 0 = none
  std::vector<char> placed(static_cast<size_t>(n) + 1);  // by entry: placed at a position up to depth
  std::vector<int> members(static_cast<size_t>(groupSize));
  // The member lists: per team number, the entries of the last team accepted under it since the
  // restart, ascending (all 0: none yet). Team 1 has none.
  std::vector<std::vector<int>> lastTeam(static_cast<size_t>(teamCount) + 1);
  std::vector<float> teamTotals(static_cast<size_t>(teamCount) + 1);
  int depth = 0;  // positions filled
  ReferenceResult result;

  // The largest of the totals of teams 1 to t minus the smallest, each step in single precision.
  auto difference = [&](int t) {
    float high = teamTotals[1];
    float low = teamTotals[1];
    for (int k = 2; k <= t; ++k) {
      if (teamTotals[static_cast<size_t>(k)] > high) high = teamTotals[static_cast<size_t>(k)];
      if (teamTotals[static_cast<size_t>(k)] < low) low = teamTotals[static_cast<size_t>(k)];
    }
    return high - low;
  };
  // The current entry: the candidate at position depth.
  auto current = [&]() -> int& { return order[static_cast<size_t>(depth)]; };

restart:  // rule 1: restart. An empty sequence and empty member lists.
  std::fill(order.begin(), order.end(), 0);
  std::fill(placed.begin(), placed.end(), 0);
  for (auto& team : lastTeam) team.assign(static_cast<size_t>(groupSize), 0);
  depth = 0;
advance:  // rule 2: advance to the next position; its first candidate is entry 1.
  ++depth;
  current() = 1;
attempt:  // rule 3: try the candidate: an entry placed at an earlier position is passed over.
  if (!placed[static_cast<size_t>(current())]) {
    placed[static_cast<size_t>(current())] = 1;
    goto teamCheck;
  }
nextCandidate:  // rule 4: the next candidate, ascending; after the last, step back. Depth 0: finished.
  if (current() < n) {
    ++current();
    goto attempt;
  }
  --depth;
  if (depth == 0) return result;
reject:  // rule 5: reject the entry at the current position; a poll point, where Esc may stop the walk.
  ++result.polls;
  if (stopAtPoll != 0 && result.polls == stopAtPoll) {
    result.stopped = true;
    return result;
  }
  placed[static_cast<size_t>(current())] = 0;
  goto nextCandidate;
teamCheck:  // rule 6: at a team boundary, the total, the difference test and the member-list test.
  if (depth % groupSize == 0) {
    const int t = depth / groupSize;
    // 6.1: the total, added in position order in single precision.
    float total = 0;
    for (int p = (t - 1) * groupSize + 1; p <= t * groupSize; ++p) total = total + rating(order[static_cast<size_t>(p)]);
    teamTotals[static_cast<size_t>(t)] = total;
    // 6.2: team 1 is neither tested nor remembered.
    if (t != 1) {
      // 6.3: the difference test, strictly below the limit.
      if (!(difference(t) < differenceLimit)) goto reject;
      // 6.4: the member-list test against the last team accepted under this number.
      std::copy(order.begin() + (t - 1) * groupSize + 1, order.begin() + t * groupSize + 1, members.begin());
      std::sort(members.begin(), members.end());
      if (members == lastTeam[static_cast<size_t>(t)]) goto reject;
      lastTeam[static_cast<size_t>(t)] = members;
    }
  }
  // rule 7: continue; a complete sequence whose difference is below the limit is a new best split.
  if (depth < n) goto advance;
  if (!(difference(teamCount) < differenceLimit)) goto reject;
  {  // rule 8: new best split. The limit falls to its difference; perfect ends the walk; else restart.
    differenceLimit = difference(teamCount);
    result.splits.push_back({std::vector<int>(order.begin() + 1, order.end()),
                             std::vector<float>(teamTotals.begin() + 1, teamTotals.end()), differenceLimit});
    if (differenceLimit == 0.0f || (allWhole && differenceLimit == 1.0f)) return result;
    goto restart;
  }
}

}  // namespace korvala::testing
