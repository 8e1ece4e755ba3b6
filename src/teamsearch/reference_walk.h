// The walk for the best balance written step by step as the team builder's rules state it, slowly and
// plainly: the yardstick the fast walk is compared with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvala::testing {

struct ReferenceSplit {
  std::vector<int> order;     // entry at each position, from position 1
  std::vector<float> totals;  // team totals, from team 1
  float difference = 0;
  friend bool operator==(const ReferenceSplit&, const ReferenceSplit&) = default;
};

struct ReferenceResult {
  std::vector<ReferenceSplit> splits;
  bool stopped = false;  // the poll budget ran out (as if Esc was pressed at the next poll)
  uint64_t polls = 0;
};

// ratings[0] is entry 1. Stops as by Esc at poll number stopAtPoll when it is not 0.
inline ReferenceResult ReferenceWalk(const std::vector<float>& ratings, int groupSize, bool allWhole,
                                     float differenceLimit, uint64_t stopAtPoll = 0) {
  const int n = static_cast<int>(ratings.size());
  const int teamCount = n / groupSize;
  auto rating = [&](int entry) { return ratings[static_cast<size_t>(entry - 1)]; };
  std::vector<int> order(static_cast<size_t>(n) + 1);
  std::vector<char> placed(static_cast<size_t>(n) + 1);
  std::vector<int> members(static_cast<size_t>(groupSize));
  std::vector<std::vector<int>> lastTeam(static_cast<size_t>(teamCount) + 1);
  std::vector<float> teamTotals(static_cast<size_t>(teamCount) + 1);
  int depth = 0;
  ReferenceResult result;

  auto difference = [&](int t) {
    float high = teamTotals[1];
    float low = teamTotals[1];
    for (int k = 2; k <= t; ++k) {
      if (teamTotals[static_cast<size_t>(k)] > high) high = teamTotals[static_cast<size_t>(k)];
      if (teamTotals[static_cast<size_t>(k)] < low) low = teamTotals[static_cast<size_t>(k)];
    }
    return high - low;
  };
  auto current = [&]() -> int& { return order[static_cast<size_t>(depth)]; };

restart:  // 1
  std::fill(order.begin(), order.end(), 0);
  std::fill(placed.begin(), placed.end(), 0);
  for (auto& team : lastTeam) team.assign(static_cast<size_t>(groupSize), 0);
  depth = 0;
advance:  // 2
  ++depth;
  current() = 1;
attempt:  // 3
  if (!placed[static_cast<size_t>(current())]) {
    placed[static_cast<size_t>(current())] = 1;
    goto teamCheck;
  }
nextCandidate:  // 4
  if (current() < n) {
    ++current();
    goto attempt;
  }
  --depth;
  if (depth == 0) return result;
reject:  // 5
  ++result.polls;
  if (stopAtPoll != 0 && result.polls == stopAtPoll) {
    result.stopped = true;
    return result;
  }
  placed[static_cast<size_t>(current())] = 0;
  goto nextCandidate;
teamCheck:  // 6
  if (depth % groupSize == 0) {
    const int t = depth / groupSize;
    float total = 0;
    for (int p = (t - 1) * groupSize + 1; p <= t * groupSize; ++p) total = total + rating(order[static_cast<size_t>(p)]);
    teamTotals[static_cast<size_t>(t)] = total;
    if (t != 1) {
      if (!(difference(t) < differenceLimit)) goto reject;
      std::copy(order.begin() + (t - 1) * groupSize + 1, order.begin() + t * groupSize + 1, members.begin());
      std::sort(members.begin(), members.end());
      if (members == lastTeam[static_cast<size_t>(t)]) goto reject;
      lastTeam[static_cast<size_t>(t)] = members;
    }
  }
  // 7
  if (depth < n) goto advance;
  if (!(difference(teamCount) < differenceLimit)) goto reject;
  {  // 8
    differenceLimit = difference(teamCount);
    result.splits.push_back({std::vector<int>(order.begin() + 1, order.end()),
                             std::vector<float>(teamTotals.begin() + 1, teamTotals.end()), differenceLimit});
    if (differenceLimit == 0.0f || (allWhole && differenceLimit == 1.0f)) return result;
    goto restart;
  }
}

}  // namespace korvala::testing
