// The state the walk keeps between two calls of FindNextBestSplit: the sequence being built and the
// bookkeeping of its cuts.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "teamsearch/walk/ending_cut.h"
#include "teamsearch/walk/last_team_choice.h"
#include "teamsearch/walk/subtree_memo.h"

namespace korvala {

// The step budgets of the search of a refuted subtree (below a boundary with many unplaced entries or
// with few) and of the team-level replay tried when the search gives up.
struct LongStepBudgets {
  uint64_t subtreeSearch = 0;
  uint64_t smallSubtreeSearch = 0;
  uint64_t replay = 0;
};

// The budget of the exact search over more than EXACT_MOST_FREE free entries (up to 64), for one
// kind of question. Below the first team of a large roster the endings mostly fit, and a search that
// ends in a fill only delays the walk, which goes below anyway; but once the limit nears the best
// that the teams above allow, such a search refutes what the bounds cannot, mostly in a few steps.
// So after TRIAL questions in a row that are not refuted, the search has CLOSED_STEPS only, until
// one is refuted again.
struct WideAsks {
  static constexpr int TRIAL = 16;
  static constexpr uint64_t CLOSED_STEPS = 20000;
  int unrefutedInARow = 0;
  // The steps for a question over the free set: the usual ones, or fewer where fills have come.
  uint64_t Steps(uint64_t freeSet, uint64_t usual) const {
    if (std::popcount(freeSet) <= EXACT_MOST_FREE || unrefutedInARow < TRIAL) return usual;
    return std::min(usual, CLOSED_STEPS);
  }
  void Note(uint64_t freeSet, const Verdict& verdict) {
    if (std::popcount(freeSet) <= EXACT_MOST_FREE) return;
    unrefutedInARow = verdict.refuted ? 0 : std::min(unrefutedInARow + 1, TRIAL);
  }
};

// The exact ending search's step budget at the boundary of each team number, as the walk asks it. A
// verdict there saves walking the whole subtree, which on a roster of 40 to 64 players costs far more
// than the question, so the budget starts high; where questions give up it halves (down to
// AT_BOUNDARY_EXACT_STEPS), so that a level of undecidable questions wastes little, and it doubles
// again where a verdict took more than half of it. A budget changes only how soon a verdict comes,
// never what is shown.
struct BoundaryBudgets {
  static constexpr uint64_t LEAST = AT_BOUNDARY_EXACT_STEPS;
  static constexpr uint64_t MOST = 100 * AT_BOUNDARY_EXACT_STEPS;
  std::vector<uint64_t> exact;  // by team number: the budget below its boundary
  std::vector<WideAsks> wide;   // by team number
};

// What recording refuted subtrees costs and brings, by team number. A refuted subtree that is
// recorded has its search find its first comparison at every level, and pays when the memo gives it
// back later instead of it being settled again (see CutsBelowBoundary); the memo counts those returns.
struct MemoReturns {
  std::vector<uint64_t> settled;    // refuted subtrees settled by a search or replay
  std::vector<uint64_t> settling;   // the steps of those searches and replays
  std::vector<uint64_t> recorded;   // of those, the ones recorded
  std::vector<uint64_t> recording;  // the steps their searches spent on first comparisons
  uint64_t trial = 0;               // refuted subtrees recorded at a team number before the counts decide
};

struct WalkState {
  // The rules-only walk (rosters over 64 players, or asked for), and whether the fast walk cuts.
  bool rulesOnly = false;
  bool endingCuts = false;
  LongStepBudgets budgets;
  BoundaryBudgets boundary;
  std::vector<WideAsks> searchWide;  // in the subtree search, by the teams a question asks for
  MemoReturns memoReturns;
  std::vector<int> order;        // entry at each position of the sequence being built
  std::vector<float> partial;    // team total up to each position, added in position order
  std::vector<float> high;       // largest of the totals of teams 1 to t
  std::vector<float> low;        // smallest of the totals of teams 1 to t
  std::vector<float> totals;     // total of each team of the sequence being built
  std::vector<uint64_t> teamMembers;  // members of the team being built, up to each position (small rosters)
  std::vector<uint64_t> lastMembers;    // the last accepted member list of each team number (small rosters)
  std::vector<int> lastTeam;         // the same as sorted entry lists, groupSize per team (large rosters)
  std::vector<int> scratch;
  std::vector<int> teamEnd;          // at each position: the team it completes, or 0
  std::vector<char> teamFirst;       // at each position: true for the first position of a team
  std::vector<int> teamOfPosition;   // at each position: the team it belongs to, 0 for the left-over ones
  std::vector<int> placesLeft;       // at each position: the places of its team still open after it
  std::vector<uint64_t> freeWords;   // unplaced entries, bit e-1 for entry e
  int depth = 0;
  bool restartDue = true;
  // The last team is chosen from its member sets instead of walked position by position.
  bool lastTeamBySets = false;
  uint64_t nextPoll = 0;
  // The steps of the exact ending searches asked at the walk's boundaries, which are not poll points:
  // with the poll points they measure the walk's work before the balancing search joins.
  uint64_t boundarySteps = 0;
  // Once the balancing search has joined, the walk's questions at its boundaries have at most this many
  // steps, so that the walk's turns between the balancing search's slices stay short.
  uint64_t boundaryStepCap = UINT64_MAX;
  SubtreeMemo memo;
  LastTeamChooser chooser;
  CutState cuts;  // its view holds the ratings, for either walk
  // Per team number from 2 on, set when the team before it is accepted: the window its exact sum must
  // lie in, and what q of the entries unplaced then add up to at least and at most (groupSize + 1
  // values per team), which bound the team's open places.
  std::vector<Window> window;
  std::vector<double> restLeast;
  std::vector<double> restMost;
};

}  // namespace korvala
