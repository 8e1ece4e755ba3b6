// The exact window search: highest player first, partners under sum bounds, failed questions kept.
#include "teamsearch/balance/window_search.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace korvala {

namespace {

constexpr uint64_t STOP_LOOK_NODES = 16384;

// The values' extremes so far stand for "no team yet" as these.
constexpr int64_t NO_HIGH = INT64_MIN;
constexpr int64_t NO_LOW = INT64_MAX;

class Walker {
 public:
  Walker(WindowSearch& search, int64_t low, int64_t high, int64_t spread, uint64_t budget,
         const std::function<bool()>* stopAsked, Division& found)
      : s_(search), rootLow_(low), rootHigh_(high), spread_(spread), budget_(search.nodes + budget),
        nextLook_(search.nodes + STOP_LOOK_NODES), stopAsked_(stopAsked), found_(found) {}

  WindowVerdict Run() {
    found_ = {};
    const int n = static_cast<int>(s_.entryAt.size());
    const uint64_t all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    return Node(all, s_.teamCount, s_.leftOver, NO_LOW, NO_HIGH);
  }

 private:
  // The places left in the form shared by every set of the same values: the last of each run.
  uint64_t Canonical(uint64_t left) const {
    for (const WindowSearch::Run& run : s_.equalRuns) {
      const int count = std::popcount(left & run.mask);
      left &= ~run.mask;
      if (count > 0) left |= ((uint64_t{1} << count) - 1) << (run.last - count + 1);
    }
    return left;
  }
  WindowSearch::Failed& SlotOf(uint64_t key) const {
    uint64_t hash = key * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
    return s_.failed[hash & (s_.slots - 1)];
  }
  WindowVerdict Refuted(uint64_t key, int64_t low, int64_t high) {
    SlotOf(key) = {key, low, high, spread_};
    return WindowVerdict::Refuted;
  }
  bool OutOfNodes() {
    if (++s_.nodes > budget_) return true;
    if (s_.nodes >= nextLook_) {
      nextLook_ = s_.nodes + STOP_LOOK_NODES;
      if (stopAsked_ != nullptr && (*stopAsked_)()) stopped_ = s_.stopped = true;
    }
    return stopped_;
  }

  // The division of the places left into `teams` teams and `spare` left-over players, every team sum
  // within spread of the least (lowest) and the largest (highest) of the teams formed so far and inside
  // the root window. The question is the places left and the window [low, high] that gives: a question
  // that failed fails for every narrower window and smaller spread.
  WindowVerdict Node(uint64_t left, int teams, int spare, int64_t lowest, int64_t highest) {
    if (OutOfNodes()) return WindowVerdict::GaveUp;
    if (teams == 0) {
      for (uint64_t bits = left; bits != 0; bits &= bits - 1)
        found_.rest.push_back(s_.entryAt[static_cast<size_t>(std::countr_zero(bits))]);
      return WindowVerdict::Found;
    }
    const int64_t low = highest == NO_HIGH ? rootLow_ : std::max(rootLow_, highest - spread_);
    const int64_t high = lowest == NO_LOW ? rootHigh_ : std::min(rootHigh_, lowest + spread_);
    const uint64_t key = Canonical(left);
    const WindowSearch::Failed& known = SlotOf(key);
    if (known.left == key && known.low <= low && known.high >= high && known.spread >= spread_)
      return WindowVerdict::Refuted;

    int place[64];
    int64_t prefix[65];
    int count = 0;
    prefix[0] = 0;
    for (uint64_t bits = left; bits != 0; bits &= bits - 1) {
      place[count] = std::countr_zero(bits);
      prefix[count + 1] = prefix[count] + s_.value[static_cast<size_t>(place[count])];
      ++count;
    }
    const int g = s_.groupSize;
    const int64_t sum = prefix[count];
    // The teams left lie in [low, high] and within spread of each other, so together they take between
    // teams * low and teams * high, and no more than teams * (their least + spread): the left-over
    // players still to choose must take the rest.
    const int64_t spareLeast = sum - teams * high;
    const int64_t spareMost = sum - teams * low;
    if (spareLeast > spareMost || prefix[spare] < spareLeast || prefix[count] - prefix[count - spare] > spareMost)
      return Refuted(key, low, high);
    if (spare == 0) {
      // The lowest needs the highest partners to reach the low edge; the highest the lowest to stay
      // below the high edge.
      if (s_.value[static_cast<size_t>(place[count - 1])] + prefix[g - 1] < low) return Refuted(key, low, high);
      if (s_.value[static_cast<size_t>(place[0])] + prefix[count] - prefix[count - g + 1] > high)
        return Refuted(key, low, high);
    } else if (spare == 1) {
      bool fits = false;
      for (int k = 0; k < count && !fits; ++k) {
        const int64_t v = s_.value[static_cast<size_t>(place[k])];
        fits = v >= spareLeast && v <= spareMost;
      }
      if (!fits) return Refuted(key, low, high);
    }

    // The highest opens a team with g - 1 partners.
    const int64_t opener = s_.value[static_cast<size_t>(place[0])];
    int* team = team_ + static_cast<ptrdiff_t>(s_.teamCount - teams) * g;
    team[0] = place[0];
    const Frame frame{place, prefix, count, team, teams, spare, low, high, lowest, highest};
    const WindowVerdict opened = Partners(frame, left & ~(uint64_t{1} << place[0]), 1, 1, opener);
    if (opened != WindowVerdict::Refuted) return opened;
    // Or it is left over.
    if (spare > 0 && (spare > 1 || (opener >= spareLeast && opener <= spareMost))) {
      const WindowVerdict over = Node(left & ~(uint64_t{1} << place[0]), teams, spare - 1, lowest, highest);
      if (over == WindowVerdict::Found) found_.rest.push_back(s_.entryAt[static_cast<size_t>(place[0])]);
      if (over != WindowVerdict::Refuted) return over;
    }
    return Refuted(key, low, high);
  }

  // What the members of one team are chosen from.
  struct Frame {
    const int* place;
    const int64_t* prefix;
    int count;
    int* team;
    int teams;
    int spare;
    int64_t low;
    int64_t high;
    int64_t lowest;
    int64_t highest;
  };

  // Member `picked` of the team (the places before it chosen, their sum `sum`) from places start on.
  WindowVerdict Partners(const Frame& f, uint64_t left, int picked, int start, int64_t sum) {
    const int g = s_.groupSize;
    const int after = g - picked - 1;  // members still to choose after this one
    int64_t previous = INT64_MIN;
    for (int c = start; c <= f.count - after - 1; ++c) {
      if (OutOfNodes()) return WindowVerdict::GaveUp;  // a partner tried counts as a node
      const int64_t v = s_.value[static_cast<size_t>(f.place[c])];
      if (v == previous) continue;  // the same value at the same member gives the same teams
      previous = v;
      if (sum + v + f.prefix[c + 1 + after] - f.prefix[c + 1] < f.low) break;  // the largest after it: too low
      if (sum + v + f.prefix[f.count] - f.prefix[f.count - after] > f.high) continue;  // the smallest: too high
      f.team[picked] = f.place[c];
      const uint64_t rest = left & ~(uint64_t{1} << f.place[c]);
      WindowVerdict verdict;
      if (after == 0) {
        const int64_t total = sum + v;
        verdict = Node(rest, f.teams - 1, f.spare, std::min(f.lowest, total), std::max(f.highest, total));
        if (verdict == WindowVerdict::Found) {
          std::vector<int> members;
          for (int k = 0; k < g; ++k) members.push_back(s_.entryAt[static_cast<size_t>(f.team[k])]);
          found_.teams.push_back(members);
        }
      } else {
        verdict = Partners(f, rest, picked + 1, c + 1, sum + v);
      }
      if (verdict != WindowVerdict::Refuted) return verdict;
    }
    return WindowVerdict::Refuted;
  }

  WindowSearch& s_;
  int64_t rootLow_;
  int64_t rootHigh_;
  int64_t spread_;
  uint64_t budget_;
  uint64_t nextLook_;
  const std::function<bool()>* stopAsked_;
  Division& found_;
  bool stopped_ = false;
  int team_[64] = {};  // the places of the team being formed at each level, groupSize each
};

int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t CeilDivide(int64_t a, int64_t b) { return -FloorDivide(-a, b); }

}  // namespace

// The teams add up to the whole roster less the left-over players, so their mean lies between
// (sum - the most the left-over players can take) / teams and (sum - the least) / teams: a split of
// difference at most spread has its least total no more than spread below the first, and its largest
// no more than spread above the second.
std::optional<ProofWindow> ProofWindowOf(const BalanceValues& values, int64_t spread) {
  std::vector<int64_t> sorted(values.value.begin() + 1, values.value.end());
  std::sort(sorted.begin(), sorted.end());
  int64_t sum = 0;
  for (int64_t value : sorted) sum += value;
  int64_t least = 0;
  int64_t most = 0;
  for (int k = 0; k < values.leftOver; ++k) {
    least += sorted[static_cast<size_t>(k)];
    most += sorted[sorted.size() - 1 - static_cast<size_t>(k)];
  }
  const int64_t teams = values.teamCount;
  const int64_t meanLeast = CeilDivide(sum - most, teams);
  const int64_t meanMost = FloorDivide(sum - least, teams);
  if (meanMost < meanLeast - spread) return std::nullopt;
  return ProofWindow{meanLeast - spread, meanMost + spread};
}

WindowSearch MakeWindowSearch(const BalanceValues& values, size_t slots) {
  WindowSearch search;
  search.groupSize = values.groupSize;
  search.teamCount = values.teamCount;
  search.leftOver = values.leftOver;
  std::vector<int> entries(static_cast<size_t>(values.playerCount));
  std::iota(entries.begin(), entries.end(), 1);
  std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
    return values.value[static_cast<size_t>(a)] > values.value[static_cast<size_t>(b)];
  });
  search.entryAt = entries;
  search.valueOfEntry = values.value;
  for (int entry : entries) search.value.push_back(values.value[static_cast<size_t>(entry)]);
  for (size_t place = 0; place < entries.size();) {
    size_t end = place + 1;
    while (end < entries.size() && search.value[end] == search.value[place]) ++end;
    if (end - place > 1) {
      const uint64_t mask = (end - place == 64 ? ~uint64_t{0} : ((uint64_t{1} << (end - place)) - 1)) << place;
      search.equalRuns.push_back({mask, static_cast<int>(end - 1)});
    }
    place = end;
  }
  search.slots = slots;
  search.failed.reset(static_cast<WindowSearch::Failed*>(std::calloc(slots, sizeof(WindowSearch::Failed))));
  return search;
}

WindowVerdict SearchWindow(WindowSearch& search, int64_t low, int64_t high, int64_t spread, uint64_t budget,
                           const std::function<bool()>* stopAsked, Division& found) {
  search.stopped = false;
  Walker walker(search, low, high, spread, budget, stopAsked, found);
  const WindowVerdict verdict = walker.Run();
  if (verdict == WindowVerdict::Found) {
    found.sums.clear();
    for (const std::vector<int>& team : found.teams) {
      int64_t sum = 0;
      for (int entry : team) sum += search.valueOfEntry[static_cast<size_t>(entry)];
      found.sums.push_back(sum);
    }
  }
  return verdict;
}

}  // namespace korvala
