// The search for the best balance: the set-up, the restart and the new best split around the two
// walks, which can stop at a due poll and resume, and the balancing search's slices between the walk's
// once the walk has stalled.
#include "teamsearch/split_search.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "teamsearch/balance/balance_search.h"
#include "teamsearch/walk/rounding.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/walk/walks.h"

namespace korvala {

namespace {

// Puts the walk back at position 1 with every entry free. FindNextBestSplit calls it before the
// first walk and again after each new best split. The vectors keep the sizes StartSplitSearch gave
// them and only their contents are reset, so over 64 players the unsized lastMembers stays empty
// and its fill does nothing.
void ClearForRestart(SplitSearch& search) {
  WalkState& state = *search.walk;
  const int n = search.playerCount;
  std::fill(state.freeWords.begin(), state.freeWords.end(), 0);
  // Entry e is bit (e - 1) & 63 of word (e - 1) >> 6. Entry 65 therefore opens the second word,
  // and RecordNewBest reads it back as 64 + 0 + 1.
  for (int entry = 1; entry <= n; ++entry) state.freeWords[static_cast<size_t>((entry - 1) >> 6)] |= Bit(((entry - 1) & 63) + 1);
  std::fill(state.lastMembers.begin(), state.lastMembers.end(), 0);
  std::fill(state.lastTeam.begin(), state.lastTeam.end(), 0);
  std::fill(state.order.begin(), state.order.end(), 0);
  state.depth = 1;
  state.restartDue = false;
  state.memo.activeFrames = 0;
  ForgetSubtrees(state.memo);
}

// The cuts need finite ratings of ordinary size, so that no sum overflows, whose sums in double
// precision are exact.
bool RatingsAreOrdinary(std::span<const float> ratings) {
  // The finiteness test can't be folded into the size test: a NaN compares false with 1e15 and
  // would pass.
  for (float rating : ratings)
    if (!std::isfinite(rating) || std::fabs(rating) > 1e15f) return false;
  return DoubleSumsExact(ratings);
}

// Once joined, the walk has this much work between two slices of the balancing search, and a slice
// this many units of exchange steps (and one window question): about a millisecond and three.
constexpr uint64_t WALK_TURN_WORK = 5000;
constexpr uint64_t BALANCE_SLICE_WORK = 100000;
// And its long steps are kept short: a budget changes only how soon the walk knows, never what it shows.
constexpr uint64_t SHARED_LONG_STEPS = 300000;

// The walk's work so far: its poll points, and the steps of the exact questions at its boundaries by
// sixteen, as the poll points count the steps of its other long steps.
uint64_t WalkWork(const SplitSearch& search) { return search.pollPoints + search.walk->boundarySteps / 16; }

// The balancing search's split as the new best, handled as a split of the walk.
void RecordBalanceSplit(SplitSearch& search, const BalanceSplit& split) {
  search.bestOrder = split.order;
  search.bestTotals = split.totals;
  search.differenceLimit = split.difference;
  ++search.solutionCount;
  search.finished = IsPerfect(split.difference, search.allWhole);
  search.lastSource = SplitSource::Balance;
  search.walk->restartDue = true;
  NoteShownSplit(*search.balance, search.bestOrder);
}

// The most steps of the walk's long steps: before the balancing search joins, no more than would take
// the walk's work to stallWork (a long step's steps count a sixteenth each), so that it joins on time;
// after, SHARED_LONG_STEPS (unless the ratings cannot be balanced: then the walk goes on alone).
void CapLongSteps(SplitSearch& search) {
  WalkState& state = *search.walk;
  const uint64_t work = WalkWork(search);
  const uint64_t toStall = search.options.stallWork > work ? search.options.stallWork - work : 0;
  const bool joined = search.balance != nullptr && CanBalance(*search.balance);
  const uint64_t cap = joined ? SHARED_LONG_STEPS : std::max(SHARED_LONG_STEPS, 16 * toStall);
  state.boundaryStepCap = cap;
  state.budgets.subtreeSearch = std::min(search.options.subtreeSearchSteps, cap);
}

// Whether the balancing search has a slice now: it joins once the walk has done stallWork, and then
// has a slice after every WALK_TURN_WORK of the walk's.
bool BalanceTurn(SplitSearch& search) {
  if (!search.options.balancing) return false;
  if (search.balance == nullptr) {
    if (WalkWork(search) < search.options.stallWork) return false;
    search.balance = std::make_unique<BalanceSearch>(StartBalanceSearch(search.walk->cuts.view, search.bestOrder));
  }
  return CanBalance(*search.balance) && WalkWork(search) >= search.walkTurnEnds;
}

SearchStatus RunBalanceTurn(SplitSearch& search) {
  BalanceSplit split;
  const std::function<bool()>* stopAsked = search.options.stopAsked ? &search.options.stopAsked : nullptr;
  const BalanceStep step =
      RunBalanceSlice(*search.balance, search.differenceLimit, BALANCE_SLICE_WORK, stopAsked, split);
  search.walkTurnEnds = WalkWork(search) + WALK_TURN_WORK;
  if (step == BalanceStep::Proved) {
    search.finished = true;
    return SearchStatus::Finished;
  }
  if (step == BalanceStep::Found) {
    RecordBalanceSplit(search, split);
    return SearchStatus::NewBest;
  }
  return SearchStatus::PollDue;
}

}  // namespace

// Must run while the walk's state still holds the accepted split: order and totals filled for
// every team, and freeWords holding exactly the entries in no team. The state counts positions and
// teams from 1, the best arrays from 0.
void RecordNewBest(SplitSearch& search, float difference) {
  const WalkState& state = *search.walk;
  const int teamPositions = search.teamCount * search.groupSize;
  for (int position = 1; position <= teamPositions; ++position)
    search.bestOrder[static_cast<size_t>(position - 1)] = state.order[static_cast<size_t>(position)];
  // The count of team positions is also the first index behind the teams. With 10 players in teams
  // of 3, index 9 takes the one entry left over.
  int position = teamPositions;
  // Clearing the lowest set bit each time lists the unplaced entries in ascending order.
  for (size_t word = 0; word < state.freeWords.size(); ++word)
    for (uint64_t bits = state.freeWords[word]; bits != 0; bits &= bits - 1)
      search.bestOrder[static_cast<size_t>(position++)] = static_cast<int>(word * 64) + std::countr_zero(bits) + 1;
  for (int team = 1; team <= search.teamCount; ++team)
    search.bestTotals[static_cast<size_t>(team - 1)] = state.totals[static_cast<size_t>(team)];
  search.differenceLimit = difference;
  ++search.solutionCount;
  search.finished = IsPerfect(difference, search.allWhole);
  // Only a mark: the state is cleared by the next FindNextBestSplit, and not at all if finished is
  // set, which that call tests first.
  search.walk->restartDue = true;
}


// Defaulted here and not in the header, because unique_ptr needs the complete WalkState to destroy
// it and the header only declares it.
SplitSearch::SplitSearch() = default;
SplitSearch::SplitSearch(SplitSearch&&) noexcept = default;
SplitSearch& SplitSearch::operator=(SplitSearch&&) noexcept = default;
SplitSearch::~SplitSearch() = default;

bool IsPerfect(float difference, bool allWhole) { return difference == 0.0f || (allWhole && difference == 1.0f); }

SplitSearch StartSplitSearch(std::span<const float> ratings, int groupSize, bool allWhole, float differenceLimit,
                             SearchOptions options) {
  SplitSearch search;
  // With a stride of 0 the next poll would fall on the current count, leaving no room for a step.
  if (options.pollStride == 0) options.pollStride = 1;
  search.options = std::move(options);
  search.walk = std::make_unique<WalkState>();
  WalkState& state = *search.walk;
  const int n = static_cast<int>(ratings.size());
  search.playerCount = n;
  search.groupSize = groupSize;
  search.teamCount = n / groupSize;
  search.allWhole = allWhole;
  search.differenceLimit = differenceLimit;
  // Positions and teams are used as indexes from 1, so slot 0 is spare; the position tables also
  // have one slot past the last position.
  const auto positions = static_cast<size_t>(n) + 2;
  const auto teams = static_cast<size_t>(search.teamCount) + 1;
  search.bestOrder.assign(static_cast<size_t>(n), 0);
  search.bestTotals.assign(static_cast<size_t>(search.teamCount), 0.0f);
  // The fast walk's set-up relies on all entries fitting one 64-bit word, as the use of
  // freeWords[0] alone in FindNextBestSplit shows.
  state.rulesOnly = n > 64 || search.options.rulesOnlyWalk;
  state.order.assign(positions, 0);
  state.partial.assign(positions, 0.0f);
  state.teamEnd.assign(positions, 0);
  state.teamFirst.assign(positions, 0);
  state.teamOfPosition.assign(positions, 0);
  state.placesLeft.assign(positions, 0);
  // For teams of 4, position 6 is in team 2 with 2 places left after it, and position 8 has
  // teamEnd 2. Positions behind the last full team keep their zeros.
  for (int position = 1; position <= search.teamCount * groupSize; ++position) {
    const auto at = static_cast<size_t>(position);
    state.teamFirst[at] = (position - 1) % groupSize == 0;
    state.teamOfPosition[at] = (position - 1) / groupSize + 1;
    state.placesLeft[at] = groupSize - 1 - (position - 1) % groupSize;
    if (position % groupSize == 0) state.teamEnd[at] = position / groupSize;
  }
  state.high.assign(teams, 0.0f);
  state.low.assign(teams, 0.0f);
  state.totals.assign(teams, 0.0f);
  state.lastTeam.assign(teams * static_cast<size_t>(groupSize), 0);
  state.scratch.assign(static_cast<size_t>(groupSize), 0);
  state.freeWords.assign((static_cast<size_t>(n) + 63) / 64, 0);
  if (n > 64) {
    state.cuts.view = MakeRatingView(ratings, groupSize);  // the rules-only walk reads only the ratings
  } else {
    SetUpCutState(state.cuts, ratings, groupSize);
    state.teamMembers.assign(positions, 0);
    state.lastMembers.assign(teams, 0);
    SetUpSubtreeMemo(state.memo, search.teamCount, search.options.subtreeMemo);
    SetUpLastTeamChooser(state.chooser, n, groupSize);
    // The second argument is the number of entries still free when only the last team is open: 10
    // players in teams of 3 leave 10 - 2 * 3 = 4.
    state.lastTeamBySets = LastTeamBySetsPays(groupSize, n - (search.teamCount - 1) * groupSize, state.cuts.view.exactSums);
    state.window.assign(teams, {});
    state.restLeast.assign(teams * (static_cast<size_t>(groupSize) + 1), 0.0);
    state.restMost.assign(teams * (static_cast<size_t>(groupSize) + 1), 0.0);
    state.endingCuts = search.options.endingCuts && RatingsAreOrdinary(ratings);
    state.boundary.exact.assign(teams, BoundaryBudgets::MOST);
    state.boundary.wide.assign(teams, {});
    state.searchWide.assign(teams, {});
    state.memoReturns = {std::vector<uint64_t>(teams, 0), std::vector<uint64_t>(teams, 0),
                         std::vector<uint64_t>(teams, 0), std::vector<uint64_t>(teams, 0),
                         search.options.refutedRecordingTrial};
    state.budgets = {search.options.subtreeSearchSteps, search.options.smallSubtreeSearchSteps, search.options.replaySteps};
  }
  // The first call has to take the restart path, since freeWords is still all zeros and no entry
  // could be placed.
  state.restartDue = true;
  state.nextPoll = search.options.pollStride;
  return search;
}

SearchStatus FindNextBestSplit(SplitSearch& search) {
  WalkState& state = *search.walk;
  if (search.finished) return SearchStatus::Finished;
  if (state.restartDue) {
    ClearForRestart(search);
    // The walk reads the keyboard at its first rejection after each start: so does the caller.
    state.nextPoll = search.pollPoints + 1;
    // No split of the whole roster lies below the limit: the walk would show nothing more.
    if (!state.rulesOnly && state.endingCuts &&
        EndingRefutedBelow(state.cuts, state.freeWords[0], search.teamCount, -INFINITY, INFINITY,
                           search.differenceLimit)) {
      search.finished = true;
      return SearchStatus::Finished;
    }
  }
  if (BalanceTurn(search)) return RunBalanceTurn(search);
  if (search.options.balancing && !state.rulesOnly) CapLongSteps(search);
  const uint64_t stride = search.options.pollStride;
  if (state.nextPoll <= search.pollPoints || state.nextPoll > search.pollPoints + stride)
    state.nextPoll = search.pollPoints + stride;
  const SearchStatus status = state.rulesOnly ? WalkByRules(search) : WalkFast(search);
  if (status == SearchStatus::NewBest) {
    search.lastSource = SplitSource::Walk;
    if (search.balance != nullptr) NoteShownSplit(*search.balance, search.bestOrder);
  }
  return status;
}

}  // namespace korvala
