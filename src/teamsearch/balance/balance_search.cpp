// The balancing search's slices: exchange steps, then the windows of the proof one question at a time
// with a node budget that doubles after each round.
#include "teamsearch/balance/balance_search.h"

#include <algorithm>
#include <limits>

namespace korvala {

namespace {

// Nodes of a window question in the first round; each round doubles it, up to the most.
constexpr uint64_t FIRST_WINDOW_NODES = 4096;
constexpr uint64_t MOST_WINDOW_NODES = uint64_t{1} << 34;
// Windows beyond this many are not asked: the exchange steps must bring the difference down first.
constexpr size_t MOST_WINDOWS = MOST_PROOF_WINDOWS;

int64_t FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t CeilDivide(int64_t a, int64_t b) { return -FloorDivide(-a, b); }

bool Provable(const BalanceValues& values) {
  return values.terms == ValueTerms::Exact || values.terms == ValueTerms::Decimal;
}

}  // namespace

// The teams add up to the whole roster less the left-over players, so their mean lies between
// (sum - the most the left-over players can take) / teams and (sum - the least) / teams, and a split of
// difference at most width has its least total no more than width below that.
std::vector<int64_t> WindowLows(const BalanceValues& values, int64_t width) {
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
  const int64_t first = CeilDivide(sum - most, teams) - width;
  const int64_t last = FloorDivide(sum - least, teams);
  std::vector<int64_t> lows;
  if (last < first) return lows;
  if (static_cast<uint64_t>(last - first) >= MOST_WINDOWS) {
    lows.assign(MOST_WINDOWS + 1, 0);  // too many to ask: marks the proof as out of reach
    return lows;
  }
  for (int64_t low = first; low <= last; ++low) lows.push_back(low);
  // Most likely first: the windows whose middle lies nearest the middle mean.
  const int64_t middle2 = (2 * sum - least - most) / teams - width;  // twice the best low edge, roughly
  std::stable_sort(lows.begin(), lows.end(),
                   [&](int64_t a, int64_t b) { return std::llabs(2 * a - middle2) < std::llabs(2 * b - middle2); });
  return lows;
}

namespace {

// The windows for a new width, keeping what was refuted at the same or a wider one.
void SetWidth(BalanceSearch& search, int64_t width) {
  if (width == search.width) return;
  std::vector<int64_t> oldLows = std::move(search.lows);
  std::vector<int64_t> oldRefuted = std::move(search.refutedWidth);
  search.width = width;
  search.lows = WindowLows(search.values, width);
  search.refutedWidth.assign(search.lows.size(), -1);
  for (size_t k = 0; k < oldLows.size() && search.lows.size() <= MOST_WINDOWS; ++k) {
    if (oldRefuted[k] < width) continue;
    const auto at = std::find(search.lows.begin(), search.lows.end(), oldLows[k]);
    if (at != search.lows.end()) search.refutedWidth[static_cast<size_t>(at - search.lows.begin())] = oldRefuted[k];
  }
  search.nextWindow = 0;
  search.windowBudget = FIRST_WINDOW_NODES;
}

// The division as a split, when its difference comes out below the limit.
bool LaysOutBelow(const BalanceSearch& search, const Division& division, float limit, BalanceSplit& found) {
  found = LayOutSplit(search.values, division.teams, division.rest, limit, Spread(division) == 0);
  return found.difference < limit;
}

// One window question at the budget of this round; the round ends after the last open window.
BalanceStep AskNextWindow(BalanceSearch& search, float limit, const std::function<bool()>* stopAsked,
                          BalanceSplit& found) {
  size_t open = 0;
  for (size_t k = 0; k < search.lows.size(); ++k) open += search.refutedWidth[k] < search.width ? 1 : 0;
  if (open == 0) return BalanceStep::Proved;
  while (search.refutedWidth[search.nextWindow] >= search.width) search.nextWindow = (search.nextWindow + 1) % search.lows.size();
  const size_t window = search.nextWindow;
  Division division;
  const WindowVerdict verdict =
      SearchWindow(*search.windows, search.lows[window], search.width, search.windowBudget, stopAsked, division);
  if (verdict == WindowVerdict::Refuted) search.refutedWidth[window] = search.width;
  if (verdict == WindowVerdict::Found) {
    if (LaysOutBelow(search, division, limit, found)) return BalanceStep::Found;
    search.windowsBlocked = true;  // a division the walk's rounding would not pass: no proof
    return BalanceStep::Working;
  }
  if (++search.nextWindow >= search.lows.size()) {
    search.nextWindow = 0;
    search.windowBudget = std::min(search.windowBudget * 2, MOST_WINDOW_NODES);
  }
  return open == 1 && verdict == WindowVerdict::Refuted ? BalanceStep::Proved : BalanceStep::Working;
}

}  // namespace

BalanceSearch StartBalanceSearch(std::span<const float> ratings, int groupSize, std::span<const int> shown) {
  BalanceSearch search;
  search.values = MakeBalanceValues(ratings, groupSize);
  if (!CanBalance(search)) return search;
  search.exchange = StartExchangeSearch(search.values, shown);
  if (Provable(search.values) && search.values.playerCount <= 64) search.windows = std::make_unique<WindowSearch>(MakeWindowSearch(search.values));
  if (!shown.empty() && shown[0] != 0) NoteShownSplit(search, shown);
  return search;
}

bool CanBalance(const BalanceSearch& search) { return search.values.terms != ValueTerms::None; }

void NoteShownSplit(BalanceSearch& search, std::span<const int> order) {
  search.shownDifference = SplitDifference(search.values, order);
}

BalanceStep RunBalanceSlice(BalanceSearch& search, float limit, uint64_t work, const std::function<bool()>* stopAsked,
                            BalanceSplit& found) {
  if (!CanBalance(search)) return BalanceStep::Working;
  const int64_t ruleOut = DifferenceToRuleOut(search.values, limit, search.shownDifference);
  const bool provable = Provable(search.values);
  if (provable && ruleOut < 0) return BalanceStep::Proved;
  if (provable) {
    SetWidth(search, ruleOut);
    if (search.lows.empty()) return BalanceStep::Proved;
  }
  // The exchange steps, while they may still find a split better than the one shown.
  if (!provable || Spread(search.exchange.best) > ruleOut) {
    RunExchangeSteps(search.exchange, search.values, work);
    const int64_t spread = Spread(search.exchange.best);
    if (spread != search.laidOut && (!provable || spread <= ruleOut)) {
      search.laidOut = spread;
      if (LaysOutBelow(search, search.exchange.best, limit, found)) return BalanceStep::Found;
    }
  }
  if (search.windows == nullptr || search.windowsBlocked || search.lows.size() > MOST_WINDOWS) return BalanceStep::Working;
  // Window questions for about as many nodes as the slice had exchange candidates.
  const uint64_t end = search.windows->nodes + work;
  for (;;) {
    const BalanceStep step = AskNextWindow(search, limit, stopAsked, found);
    if (step != BalanceStep::Working || search.windowsBlocked || search.windows->stopped || search.windows->nodes >= end)
      return step;
  }
}

}  // namespace korvala
