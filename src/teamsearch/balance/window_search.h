// The exact step of the balancing search, for up to 64 players: is there a division whose every team
// sum lies in the window [low, high] and within spread of every other? Players are taken highest first;
// each opens a team, with partners chosen under sum bounds, or is left over. Questions shown to fail are
// kept in a table of fixed size that overwrites, keyed by the multiset of values left, so a repeated
// question is answered at once; a refutation over the window every split could fall in is a proof.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "teamsearch/balance/balance_values.h"
#include "teamsearch/balance/division.h"

namespace korvala {

// The team sums every split of difference at most some spread has, in units: [low, high].
struct ProofWindow {
  int64_t low = 0;
  int64_t high = 0;
};
// That window for a spread; none when no split can have so small a difference (the teams' mean lies
// too far from every whole sum).
std::optional<ProofWindow> ProofWindowOf(const BalanceValues& values, int64_t spread);

enum class WindowVerdict {
  Found,    // a division with every team sum in the window
  Refuted,  // none exists
  GaveUp,   // out of nodes, or asked to stop
};

struct WindowSearch {
  int groupSize = 0;
  int teamCount = 0;
  int leftOver = 0;
  std::vector<int> entryAt;     // by place, highest value first: the entry
  std::vector<int64_t> value;   // by place
  std::vector<int64_t> valueOfEntry;  // by entry
  struct Run {
    uint64_t mask;
    int last;  // the last place of the run
  };
  std::vector<Run> equalRuns;   // runs of two or more equal values, by place
  // A question that failed: the places left (in the form shared by all sets of the same values), the
  // window of team sums and the spread it failed with.
  // An empty slot is all zero bytes (no question has no places left), so that the table comes from the
  // system as zero pages, touched only where it is used.
  struct Failed {
    uint64_t left;
    int64_t low;
    int64_t high;
    int64_t spread;
  };
  static constexpr size_t FAILED_SLOTS = size_t{1} << 19;  // 16 MB
  size_t slots = 0;  // in the table: a power of two
  struct Free {
    void operator()(Failed* table) const { std::free(table); }
  };
  std::unique_ptr<Failed[], Free> failed;
  uint64_t nodes = 0;           // in all
  bool stopped = false;         // the last question gave up because a stop was asked
};

// The search for values of up to 64 players; without its table (no memory for it) when failed is empty.
WindowSearch MakeWindowSearch(const BalanceValues& values, size_t slots = WindowSearch::FAILED_SLOTS);

// Looks for a division with every team sum in [low, high] and the largest minus the least at most spread,
// in at most `budget` nodes, asking stopAsked (when given) every 16,384 nodes. Found: `found` holds it.
WindowVerdict SearchWindow(WindowSearch& search, int64_t low, int64_t high, int64_t spread, uint64_t budget,
                           const std::function<bool()>* stopAsked, Division& found);

}  // namespace korvala
