// The balancing search's slices: exchange steps, then the proof's question and the narrow windows that
// look for a split, each with a node budget that doubles after each round.
#include "teamsearch/balance/balance_search.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace korvala {

namespace {

// Nodes of the proof's question in its first round; each round doubles it, up to the most. The same
// for the narrow windows around the middle, asked in turn, which find a split sooner than the proof's
// question: a team that opens it with a sum far from the middle is tried there first.
constexpr uint64_t FIRST_PROOF_NODES = 4096;
constexpr uint64_t MOST_PROOF_NODES = uint64_t{1} << 40;
constexpr size_t MOST_FINDING_WINDOWS = 64;

bool Provable(const BalanceValues& values) {
  return values.terms == ValueTerms::Exact || values.terms == ValueTerms::Decimal;
}

// The least totals a split of the spread most likely has: out from those of the best division the
// exchange steps know (its sums lie about where a closer split's do: which players are left over moves
// the mean), at most MOST_FINDING_WINDOWS of them inside the proof's window.
std::vector<int64_t> FindingLows(const ProofWindow& window, int64_t spread, const Division& best) {
  const int64_t first = window.low;
  const int64_t last = window.high - spread;
  const auto [least, most] = std::minmax_element(best.sums.begin(), best.sums.end());
  const int64_t middle = std::clamp(*least + (*most - *least - spread) / 2, first, last);
  std::vector<int64_t> lows;
  for (int64_t step = 0; lows.size() < MOST_FINDING_WINDOWS && (middle - step >= first || middle + step <= last); ++step) {
    if (middle + step <= last) lows.push_back(middle + step);
    if (step != 0 && middle - step >= first && lows.size() < MOST_FINDING_WINDOWS) lows.push_back(middle - step);
  }
  return lows;
}

// The proof for a new spread: its budget starts again (what failed stays in the table), and so do the
// narrow windows that look for a split of that spread.
void SetSpread(BalanceSearch& search, int64_t spread) {
  if (spread == search.spread) return;
  search.spread = spread;
  search.window = ProofWindowOf(search.values, spread);
  search.proofBudget = FIRST_PROOF_NODES;
  search.findingLows = search.window ? FindingLows(*search.window, spread, search.exchange.best) : std::vector<int64_t>{};
  search.nextFinding = 0;
  search.findingBudget = FIRST_PROOF_NODES;
  search.findingNodes = search.proofNodes = 0;
}

// The division as a split, when its difference comes out below the limit.
bool LaysOutBelow(const BalanceSearch& search, const Division& division, float limit, BalanceSplit& found) {
  found = LayOutSplit(search.values, division.teams, division.rest, limit, Spread(division) == 0);
  return found.difference < limit;
}

// A division found by a window question as the split to show.
BalanceStep FoundByWindow(BalanceSearch& search, const Division& division, float limit, BalanceSplit& found) {
  if (LaysOutBelow(search, division, limit, found)) return BalanceStep::Found;
  search.windowsBlocked = true;  // a division the walk's rounding would not pass: no proof
  return BalanceStep::Working;
}

// The next narrow window around the middle at this round's budget; the budget doubles after the last.
BalanceStep AskFinding(BalanceSearch& search, float limit, const std::function<bool()>* stopAsked, BalanceSplit& found) {
  std::vector<int64_t>& lows = search.findingLows;
  if (lows.empty()) return BalanceStep::Working;
  const int64_t low = lows[search.nextFinding];
  Division division;
  const WindowVerdict verdict =
      SearchWindow(*search.windows, low, low + search.spread, search.spread, search.findingBudget, stopAsked, division);
  if (verdict == WindowVerdict::Found) return FoundByWindow(search, division, limit, found);
  if (verdict == WindowVerdict::Refuted) {
    lows.erase(lows.begin() + static_cast<ptrdiff_t>(search.nextFinding));
  } else {
    ++search.nextFinding;
  }
  if (search.nextFinding >= lows.size()) {
    search.nextFinding = 0;
    if (!search.windows->stopped) search.findingBudget = std::min(search.findingBudget * 2, MOST_PROOF_NODES);
  }
  return BalanceStep::Working;
}

// The proof's question at this round's budget, which doubles when it gives up.
BalanceStep AskProof(BalanceSearch& search, float limit, const std::function<bool()>* stopAsked, BalanceSplit& found) {
  Division division;
  const WindowVerdict verdict = SearchWindow(*search.windows, search.window->low, search.window->high, search.spread,
                                             search.proofBudget, stopAsked, division);
  if (verdict == WindowVerdict::Refuted) return BalanceStep::Proved;
  if (verdict == WindowVerdict::Found) return FoundByWindow(search, division, limit, found);
  if (!search.windows->stopped) search.proofBudget = std::min(search.proofBudget * 2, MOST_PROOF_NODES);
  return BalanceStep::Working;
}

}  // namespace

BalanceSearch StartBalanceSearch(const RatingView& view, std::span<const int> shown) {
  BalanceSearch search;
  search.values = MakeBalanceValues(view);
  if (!CanBalance(search)) return search;
  // Up to 64 players the walk's split, far from balanced where the walk stalls, is a worse start than
  // the largest ratings first; over 64 the rules-only walk's split is the starting order cut into
  // teams, which pairs high and low ratings, and a better one.
  search.exchange = StartExchangeSearch(search.values, search.values.playerCount > 64 ? shown : std::span<const int>{});
  if (Provable(search.values) && search.values.playerCount <= 64) {
    search.windows = std::make_unique<WindowSearch>(MakeWindowSearch(search.values));
    if (!search.windows->failed) search.windows.reset();  // no memory for its table: no exact step
  }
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
    SetSpread(search, ruleOut);
    if (!search.window) return BalanceStep::Proved;
  }
  // The exchange steps, while they may still find a split better than the one shown, or have one that
  // was not laid out yet.
  if (!provable || Spread(search.exchange.best) > ruleOut || Spread(search.exchange.best) != search.laidOut) {
    RunExchangeSteps(search.exchange, search.values, work);
    const int64_t spread = Spread(search.exchange.best);
    if (spread != search.laidOut && (!provable || spread <= ruleOut)) {
      search.laidOut = spread;
      if (LaysOutBelow(search, search.exchange.best, limit, found)) return BalanceStep::Found;
    }
  }
  if (search.windows == nullptr || search.windowsBlocked) return BalanceStep::Working;
  // The narrow windows (a fifth of the nodes) and the proof's question, each asked again with a larger
  // budget, for about as many nodes as the slice had exchange candidates.
  WindowSearch& windows = *search.windows;
  const uint64_t end = windows.nodes + work;
  while (windows.nodes < end) {
    const bool finding = !search.findingLows.empty() && 4 * search.findingNodes <= search.proofNodes;
    const uint64_t before = windows.nodes;
    const BalanceStep step = (finding ? AskFinding : AskProof)(search, limit, stopAsked, found);
    (finding ? search.findingNodes : search.proofNodes) += windows.nodes - before;
    if (step != BalanceStep::Working || search.windowsBlocked || windows.stopped) return step;
  }
  return BalanceStep::Working;
}

}  // namespace korvala
