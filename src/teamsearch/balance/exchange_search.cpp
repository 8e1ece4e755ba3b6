// The exchange steps: re-splits of an extreme team with another team, swaps with the left-over players,
// and random exchanges out of a division no step improves.
#include "teamsearch/balance/exchange_search.h"

#include "teamsearch/balance/window_search.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace korvala {

namespace {

struct Score {
  int64_t spread;
  double squares;  // the sum of squared team sums: less is more even, at the same spread
  bool operator<(const Score& other) const {
    return spread != other.spread ? spread < other.spread : squares < other.squares;
  }
};

Score ScoreOf(const Division& division) {
  double squares = 0;
  for (int64_t sum : division.sums) squares += static_cast<double>(sum) * static_cast<double>(sum);
  return {Spread(division), squares};
}

int64_t SumOf(const BalanceValues& values, const std::vector<int>& team) {
  int64_t sum = 0;
  for (int entry : team) sum += values.value[static_cast<size_t>(entry)];
  return sum;
}

uint64_t NextRandom(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// A full scan of re-splits looks at no more candidates than this; above it (many teams of six or
// more) a re-split is the best swap of one member each, so that a scan stays within milliseconds.
constexpr uint64_t MOST_SCAN_CANDIDATES = 200000;

// The next larger number with the same count of bits: the next choice of as many members.
uint64_t NextChoice(uint64_t choice) {
  const uint64_t lowest = choice & (~choice + 1);
  const uint64_t ripple = choice + lowest;
  return ripple | (((choice ^ ripple) >> 2) / lowest);
}

uint64_t Choose(uint64_t n, uint64_t k) {
  uint64_t result = 1;
  for (uint64_t i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

// The members of teams a and b re-split so that the two sums lie closest together: every choice of
// groupSize of them that holds the first (the others form the second team), or only the swaps of one
// member each. True when the best choice is closer than the split they have; the candidates looked at
// are added to work.
bool ResplitPair(const BalanceValues& values, Division& division, size_t a, size_t b, bool full, uint64_t& work) {
  const auto g = static_cast<size_t>(values.groupSize);
  std::vector<int> pool = division.teams[a];
  pool.insert(pool.end(), division.teams[b].begin(), division.teams[b].end());
  std::vector<int64_t> value(pool.size());
  for (size_t k = 0; k < pool.size(); ++k) value[k] = values.value[static_cast<size_t>(pool[k])];
  const int64_t total = division.sums[a] + division.sums[b];
  int64_t bestGap = std::llabs(division.sums[a] - division.sums[b]);
  const uint64_t first = (uint64_t{1} << g) - 1;
  uint64_t bestChoice = 0;
  if (full) {
    // Choices as bit masks over the pool with bit 0 set and g bits in all, in increasing order.
    const uint64_t last = first << g;
    for (uint64_t choice = first; choice <= last;) {
      if (choice & 1) {
        ++work;
        int64_t sum = 0;
        for (uint64_t bits = choice; bits != 0; bits &= bits - 1) sum += value[static_cast<size_t>(std::countr_zero(bits))];
        const int64_t gap = std::llabs(2 * sum - total);
        if (gap < bestGap) {
          bestGap = gap;
          bestChoice = choice;
          if (gap <= 1) break;
        }
      }
      choice = NextChoice(choice);
    }
  } else {
    for (size_t in = 0; in < g; ++in)
      for (size_t out = g; out < 2 * g; ++out) {
        ++work;
        const int64_t gap = std::llabs(division.sums[a] - division.sums[b] - 2 * (value[in] - value[out]));
        if (gap < bestGap) {
          bestGap = gap;
          bestChoice = (first & ~(uint64_t{1} << in)) | (uint64_t{1} << out);
        }
      }
  }
  if (bestChoice == 0) return false;
  std::vector<int> one, other;
  for (size_t k = 0; k < pool.size(); ++k) ((bestChoice >> k) & 1 ? one : other).push_back(pool[k]);
  division.teams[a] = one;
  division.teams[b] = other;
  division.sums[a] = SumOf(values, one);
  division.sums[b] = SumOf(values, other);
  return true;
}

// The members of an extreme team and the left-over players re-split: the groupSize of them whose sum
// brings the spread down most (the others are left over), or at the same spread moves the team in.
// othersHigh and othersLow are the extremes of the other teams. True when it helps.
bool ResplitWithRest(const BalanceValues& values, Division& division, size_t team, bool highest, int64_t othersHigh,
                     int64_t othersLow, uint64_t& work) {
  const auto g = static_cast<size_t>(values.groupSize);
  std::vector<int> pool = division.teams[team];
  pool.insert(pool.end(), division.rest.begin(), division.rest.end());
  const int64_t now = division.sums[team];
  auto spreadWith = [&](int64_t sum) { return std::max(othersHigh, sum) - std::min(othersLow, sum); };
  auto inward = [&](int64_t sum) { return highest ? sum < now : sum > now; };
  int64_t bestSpread = spreadWith(now);
  int64_t bestSum = now;
  uint64_t bestChoice = 0;
  const uint64_t first = (uint64_t{1} << g) - 1;
  const uint64_t last = first << (pool.size() - g);
  for (uint64_t choice = first; choice <= last;) {
    ++work;
    int64_t sum = 0;
    for (uint64_t bits = choice; bits != 0; bits &= bits - 1)
      sum += values.value[static_cast<size_t>(pool[static_cast<size_t>(std::countr_zero(bits))])];
    const int64_t spread = spreadWith(sum);
    if (spread < bestSpread || (spread == bestSpread && bestChoice == 0 && inward(sum))) {
      bestSpread = spread;
      bestSum = sum;
      bestChoice = choice;
    }
    choice = NextChoice(choice);
  }
  if (bestChoice == 0) return false;
  std::vector<int> members, rest;
  for (size_t k = 0; k < pool.size(); ++k) ((bestChoice >> k) & 1 ? members : rest).push_back(pool[k]);
  division.teams[team] = members;
  division.rest = rest;
  division.sums[team] = bestSum;
  return true;
}

// One improving step, taken at the first that helps: the highest team with the lowest, then with
// every other team from the lowest up, the lowest with every other from the highest down, then a
// highest or lowest team re-split with the left-over players. False when none helps.
bool ImproveOnce(const BalanceValues& values, Division& division, uint64_t& work) {
  const size_t teams = division.teams.size();
  std::vector<size_t> sorted(teams);
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return division.sums[a] < division.sums[b]; });
  work += teams;
  const auto g = static_cast<uint64_t>(values.groupSize);
  const bool full = 2 * teams * Choose(2 * g - 1, g - 1) <= MOST_SCAN_CANDIDATES;
  const size_t high = sorted.back();
  const size_t low = sorted.front();
  if (division.sums[high] == division.sums[low]) return false;
  // A re-split of a pair that holds an extreme team brings its two sums closer, so the spread does not
  // grow and the squares shrink: every such step improves.
  for (size_t k = 0; k + 1 < teams; ++k)
    if (ResplitPair(values, division, high, sorted[k], full, work)) return true;
  for (size_t k = teams - 1; k >= 1; --k)
    if (sorted[k] != high && ResplitPair(values, division, low, sorted[k], full, work)) return true;
  if (!division.rest.empty()) {
    if (ResplitWithRest(values, division, high, true, division.sums[sorted[teams - 2]], division.sums[low], work)) return true;
    if (ResplitWithRest(values, division, low, false, division.sums[high], division.sums[sorted[1]], work)) return true;
  }
  return false;
}

// Teams rebuilt at most, and the nodes the exact search of their players may take.
constexpr size_t MOST_REBUILT_PLAYERS = 24;
constexpr uint64_t REBUILD_NODES = 20000;
constexpr size_t REBUILD_SLOTS = size_t{1} << 12;

// A few teams rebuilt by the exact window search: the highest and the lowest, the next extremes while
// the others are too far apart, and random others, with the left-over players, up to
// MOST_REBUILT_PLAYERS, divided anew so that the spread of the whole division falls by at least one.
// True when it did.
bool RebuildTeams(const BalanceValues& values, Division& division, uint64_t& random, uint64_t& work) {
  const size_t teams = division.teams.size();
  const auto g = static_cast<size_t>(values.groupSize);
  const size_t most = std::min(teams, (MOST_REBUILT_PLAYERS - division.rest.size()) / g);
  if (most < 2) return false;
  std::vector<size_t> sorted(teams);
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) { return division.sums[a] < division.sums[b]; });
  const int64_t target = Spread(division) - 1;
  // The extremes from both ends while the teams left out would spread too far, then random ones.
  std::vector<char> picked(teams, 0);
  size_t count = 0, top = teams, bottom = 0;
  auto pick = [&](size_t team) {
    if (!picked[team]) {
      picked[team] = 1;
      ++count;
    }
  };
  pick(sorted[--top]);
  pick(sorted[bottom++]);
  while (count < most && top > bottom && division.sums[sorted[top - 1]] - division.sums[sorted[bottom]] > target) {
    if (division.sums[sorted[top - 1]] - division.sums[sorted[bottom]] > target) pick(sorted[--top]);
    if (count < most && top > bottom) pick(sorted[bottom++]);
  }
  if (top > bottom && division.sums[sorted[top - 1]] - division.sums[sorted[bottom]] > target) return false;
  for (size_t tries = 0; count < most && tries < 4 * teams; ++tries) pick(NextRandom(random) % teams);
  int64_t othersHigh = std::numeric_limits<int64_t>::min();
  int64_t othersLow = std::numeric_limits<int64_t>::max();
  BalanceValues part;
  part.groupSize = values.groupSize;
  part.value.assign(1, 0);
  std::vector<int> pool;
  for (size_t team = 0; team < teams; ++team) {
    if (!picked[team]) {
      othersHigh = std::max(othersHigh, division.sums[team]);
      othersLow = std::min(othersLow, division.sums[team]);
      continue;
    }
    ++part.teamCount;
    pool.insert(pool.end(), division.teams[team].begin(), division.teams[team].end());
  }
  pool.insert(pool.end(), division.rest.begin(), division.rest.end());
  part.leftOver = static_cast<int>(division.rest.size());
  part.playerCount = static_cast<int>(pool.size());
  for (int entry : pool) part.value.push_back(values.value[static_cast<size_t>(entry)]);
  // The rebuilt teams lie where any division of their players of that spread does, and within the
  // spread of the teams left as they are.
  std::optional<ProofWindow> window = ProofWindowOf(part, target);
  if (!window) return false;
  if (othersHigh >= othersLow) {
    window->low = std::max(window->low, othersHigh - target);
    window->high = std::min(window->high, othersLow + target);
  }
  WindowSearch search = MakeWindowSearch(part, REBUILD_SLOTS);
  if (!search.failed) return false;
  Division found;
  const WindowVerdict verdict = SearchWindow(search, window->low, window->high, target, REBUILD_NODES, nullptr, found);
  work += search.nodes;
  if (verdict != WindowVerdict::Found) return false;
  size_t next = 0;
  for (size_t team = 0; team < teams; ++team) {
    if (!picked[team]) continue;
    std::vector<int>& members = division.teams[team];
    members.clear();
    for (int at : found.teams[next]) members.push_back(pool[static_cast<size_t>(at - 1)]);
    division.sums[team] = found.sums[next++];
  }
  division.rest.clear();
  for (int at : found.rest) division.rest.push_back(pool[static_cast<size_t>(at - 1)]);
  return true;
}

// A few random exchanges: a member of one team swapped with a member of another or a left-over player.
void Shake(const BalanceValues& values, Division& division, uint64_t& random) {
  const size_t teams = division.teams.size();
  const auto g = static_cast<uint64_t>(values.groupSize);
  const uint64_t swaps = 2 + NextRandom(random) % 3;
  for (uint64_t k = 0; k < swaps; ++k) {
    const size_t a = NextRandom(random) % teams;
    const uint64_t other = NextRandom(random) % (teams + (division.rest.empty() ? 0 : 1));
    int& in = division.teams[a][NextRandom(random) % g];
    if (other == teams) {
      std::swap(in, division.rest[NextRandom(random) % division.rest.size()]);
    } else if (other != a) {
      std::swap(in, division.teams[other][NextRandom(random) % g]);
      division.sums[other] = SumOf(values, division.teams[other]);
    }
    division.sums[a] = SumOf(values, division.teams[a]);
  }
}

}  // namespace

ExchangeSearch StartExchangeSearch(const BalanceValues& values, std::span<const int> order) {
  ExchangeSearch search;
  Division& division = search.current;
  const auto g = static_cast<size_t>(values.groupSize);
  const auto teams = static_cast<size_t>(values.teamCount);
  division.teams.assign(teams, {});
  division.sums.assign(teams, 0);
  if (!order.empty() && order[0] != 0) {
    for (size_t team = 0; team < teams; ++team) {
      division.teams[team].assign(order.begin() + static_cast<ptrdiff_t>(team * g),
                                  order.begin() + static_cast<ptrdiff_t>((team + 1) * g));
      division.sums[team] = SumOf(values, division.teams[team]);
    }
    division.rest.assign(order.begin() + static_cast<ptrdiff_t>(teams * g), order.end());
    search.best = division;
    return search;
  }
  std::vector<int> entries(static_cast<size_t>(values.playerCount));
  std::iota(entries.begin(), entries.end(), 1);
  std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
    return values.value[static_cast<size_t>(a)] > values.value[static_cast<size_t>(b)];
  });
  // The lowest rated are left over; the re-splits with them come later.
  division.rest.assign(entries.end() - values.leftOver, entries.end());
  entries.resize(entries.size() - static_cast<size_t>(values.leftOver));
  for (int entry : entries) {
    size_t least = teams;
    for (size_t team = 0; team < teams; ++team)
      if (division.teams[team].size() < g && (least == teams || division.sums[team] < division.sums[least])) least = team;
    division.teams[least].push_back(entry);
    division.sums[least] += values.value[static_cast<size_t>(entry)];
  }
  search.best = division;
  return search;
}

bool RunExchangeSteps(ExchangeSearch& search, const BalanceValues& values, uint64_t work) {
  const uint64_t end = search.work + work;
  Score best = ScoreOf(search.best);
  bool improved = false;
  while (search.work < end) {
    // An improving step, or out of a division no step improves, a few teams rebuilt exactly.
    if (ImproveOnce(values, search.current, search.work) ||
        (best.spread != 0 && RebuildTeams(values, search.current, search.random, search.work))) {
      const Score now = ScoreOf(search.current);
      if (now < best) {
        best = now;
        search.best = search.current;
        improved = true;
      }
      continue;
    }
    if (best.spread == 0) break;
    // Else back to the best one, shaken.
    if (ScoreOf(search.current).spread > best.spread) search.current = search.best;
    Shake(values, search.current, search.random);
  }
  return improved;
}

}  // namespace korvala
