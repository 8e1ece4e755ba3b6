// Random boundaries whose subtree holds no new best split.
#include "support/refuted_subtree_case.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <utility>

#include "support/random_roster.h"

namespace korvala::testing {

namespace {

constexpr std::array<std::pair<RatingKind, int>, 5> KINDS = {{{RatingKind::Whole, 60},
                                                              {RatingKind::Halves, 60},
                                                              {RatingKind::Tenths, 60},
                                                              {RatingKind::Negative, 60},
                                                              {RatingKind::Whole, 4}}};
constexpr std::array<float, 5> LIMITS = {0.5f, 1.0f, 2.0f, 3.5f, 6.0f};
// Placements the plain walk may make for one subtree: larger ones are not used.
constexpr uint64_t MOST_STEPS = 300000;

uint64_t Bit(int entry) { return uint64_t{1} << (entry - 1); }

// A random set of count entries out of 1 to n.
uint64_t RandomMembers(std::mt19937& random, int n, int count) {
  uint64_t members = 0;
  while (std::popcount(members) < count) members |= Bit(1 + static_cast<int>(random() % static_cast<unsigned>(n)));
  return members;
}

}  // namespace

bool RandomRefutedSubtree(std::mt19937& random, int round, SubtreeCase& out) {
  const int n = 9 + static_cast<int>(random() % 8);
  const int groupSize = 2 + static_cast<int>(random() % 3);
  const int teamCount = n / groupSize;
  if (teamCount < 3) return false;
  const auto [kind, spread] = KINDS[static_cast<size_t>(round) % KINDS.size()];
  out.ratings = RandomRatings(random, n, kind, spread);
  out.groupSize = groupSize;
  out.teamCount = teamCount;
  out.level = 2 + static_cast<int>(random() % static_cast<unsigned>(teamCount - 2));
  auto rating = [&](int entry) { return out.ratings[static_cast<size_t>(entry - 1)]; };
  // Teams 1 to level - 1 of random members, each total added in ascending entry order.
  std::vector<int> entries(static_cast<size_t>(n));
  std::iota(entries.begin(), entries.end(), 1);
  std::shuffle(entries.begin(), entries.end(), random);
  out.freeSet = (uint64_t{1} << n) - 1;
  out.high = -INFINITY;
  out.low = INFINITY;
  for (int team = 1; team < out.level; ++team) {
    std::vector<int> members(entries.begin() + (team - 1) * groupSize, entries.begin() + team * groupSize);
    std::sort(members.begin(), members.end());
    float total = 0.0f;
    for (int entry : members) {
      total = total + rating(entry);
      out.freeSet &= ~Bit(entry);
    }
    out.high = std::max(out.high, total);
    out.low = std::min(out.low, total);
  }
  // The limit: from the table, or at the difference a random order of free entries gives as the next
  // team, just above it (that order passes by a hair) or equal to it (it fails by one).
  if (random() % 3 == 0) {
    out.limit = LIMITS[random() % LIMITS.size()];
  } else {
    std::vector<int> order(entries.begin() + (out.level - 1) * groupSize, entries.end());
    std::shuffle(order.begin(), order.end(), random);
    float total = 0.0f;
    for (int k = 0; k < groupSize; ++k) total = total + rating(order[static_cast<size_t>(k)]);
    const float difference = std::max(out.high, total) - std::min(out.low, total);
    out.limit = random() % 2 == 0 ? std::nextafter(difference, INFINITY) : difference;
  }
  if (!(out.high - out.low < out.limit)) return false;
  // The inherited lists: none, random members, or (marked, filled in below) what a first walk of the
  // subtree compared with or left. The last team's is always none: no accepted last team survives.
  out.lists.assign(static_cast<size_t>(teamCount) + 1, 0);
  std::vector<int> fromWalk;
  for (int team = out.level; team < teamCount; ++team) {
    const int choice = static_cast<int>(random() % 3);
    if (choice == 1) out.lists[static_cast<size_t>(team)] = RandomMembers(random, n, groupSize);
    if (choice == 2) fromWalk.push_back(team);
  }
  const PlainSubtree first = PlainSubtreeWalk(out.ratings, groupSize, out.limit, out.level, out.freeSet, out.high,
                                              out.low, out.lists, MOST_STEPS);
  if (first.newBest || first.outOfSteps) return false;
  for (int team : fromWalk) {
    const auto t = static_cast<size_t>(team);
    out.lists[t] = random() % 2 == 0 ? first.firstSeen[t] : first.lists[t];
  }
  out.walked = PlainSubtreeWalk(out.ratings, groupSize, out.limit, out.level, out.freeSet, out.high, out.low, out.lists,
                                MOST_STEPS);
  return !out.walked.newBest && !out.walked.outOfSteps;
}

}  // namespace korvala::testing
