// The balancing search: a second source of better splits that the split search runs beside the walk
// once the walk has stalled. It reads the ratings, the team size and the limit, and gives splits whose
// difference in single precision is below the limit, and proofs that no better split exists. It knows
// nothing of the walk: the split search tells it which split was shown last.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "teamsearch/balance/balance_values.h"
#include "teamsearch/balance/exchange_search.h"
#include "teamsearch/balance/split_layout.h"
#include "teamsearch/balance/window_search.h"

namespace korvala {

enum class BalanceStep {
  Working,  // nothing new yet: call again
  Found,    // a split below the limit
  Proved,   // no split below the limit is left (in the terms of the values)
};

struct BalanceSearch {
  BalanceValues values;
  ExchangeSearch exchange;
  int64_t laidOut = -1;          // the spread of the exchange search's best when it was last laid out
  int64_t shownDifference = -1;  // the exact difference of the split shown last, in units; -1: none
  std::unique_ptr<WindowSearch> windows;  // up to 64 players, where a proof can be given
  // The proof: no division with team sums in window and a spread of at most `spread`; none when no
  // split can have so small a spread at all.
  int64_t spread = -1;
  std::optional<ProofWindow> window;
  uint64_t proofBudget = 0;
  // Narrow windows [low, low + spread] around the middle, which find a split sooner: the least totals
  // not yet refuted, the next to ask, and their budget.
  std::vector<int64_t> findingLows;
  size_t nextFinding = 0;
  uint64_t findingBudget = 0;
  uint64_t findingNodes = 0;  // the nodes the narrow windows and the proof had at this spread
  uint64_t proofNodes = 0;
  bool windowsBlocked = false;   // a division found could not be laid out below the limit
};

// A balancing search over the ratings of the walk's view, told the split shown last (entries at
// positions; all 0 or empty for none).
BalanceSearch StartBalanceSearch(const RatingView& view, std::span<const int> shown);

// Whether the ratings can be balanced at all here (finite and of ordinary size).
bool CanBalance(const BalanceSearch& search);

// A split was shown (by the walk or from here): what a proof must rule out falls with it.
void NoteShownSplit(BalanceSearch& search, std::span<const int> order);

// About `work` units of exchange steps and then one window question; `stopAsked` is asked every
// 16,384 nodes of the window search. Found: `found` holds a split whose difference is below limit.
BalanceStep RunBalanceSlice(BalanceSearch& search, float limit, uint64_t work, const std::function<bool()>* stopAsked,
                            BalanceSplit& found);

}  // namespace korvala
