// The fast walk: the rules with the cuts called by name where each applies.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "teamsearch/walk/team_difference.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/walk/walks.h"

namespace korvala {

namespace {

// A candidate at a position past every entry: the walk finds no candidate left there and steps back
// at once, as if every sequence below had been tried.
constexpr int PAST_EVERY_ENTRY = 64;

// Team `team` was accepted: the window of the next one, and what its open places can add.
void PrepareNextTeam(WalkState& state, int team, float limit, uint64_t freeSet) {
  const int next = team + 1;
  const int groupSize = state.cuts.view.groupSize;
  const auto stride = static_cast<size_t>(groupSize) + 1;
  const auto at = static_cast<size_t>(team);
  state.window[at + 1] = TeamWindow(state.cuts.view, state.high[at], state.low[at], limit);
  RestSums(state.cuts.view, freeSet, groupSize, state.restLeast.data() + static_cast<size_t>(next) * stride,
           state.restMost.data() + static_cast<size_t>(next) * stride);
}

// Whether the ending below the accepted boundary of team `team` is refuted, within the budget learnt
// there (see BoundaryBudgets).
bool RefutedBelowBoundary(WalkState& state, int team, uint64_t freeSet, int teams, float limit) {
  const auto at = static_cast<size_t>(team);
  BoundaryBudgets& boundary = state.boundary;
  uint64_t& budget = boundary.exact[at];
  WideAsks& wide = boundary.wide[at];
  const uint64_t steps = std::min(wide.Steps(freeSet, budget), state.boundaryStepCap);
  const Verdict verdict =
      RefuteEndingBelow(state.cuts, freeSet, teams, state.high[at], state.low[at], limit, steps, true);
  wide.Note(freeSet, verdict);
  state.boundarySteps += verdict.steps;
  if (steps != budget) return verdict.refuted;  // a short search says nothing of the budget here
  if (verdict.gaveUp && !state.cuts.steps.stopped) budget = std::max(budget / 2, BoundaryBudgets::LEAST);
  else if (!verdict.gaveUp && verdict.steps > budget / 2) budget = std::min(budget * 2, BoundaryBudgets::MOST);
  return verdict.refuted;
}

// Whether to record the refuted subtree at this team number: where the memo gives back recorded
// refuted subtrees often enough that the settling they spare outweighs what recording them costs.
// The first ones are recorded to find out, and then every eighth still, so that the odds stay known.
bool RecordingPays(const MemoReturns& returns, const SubtreeMemo& memo, size_t level) {
  constexpr uint64_t SAMPLE = 8;
  if (returns.recorded[level] < returns.trial || returns.settled[level] % SAMPLE == 0) return true;
  // returns per recorded one * steps per settled one >= recording steps per recorded one
  return static_cast<double>(memo.refutedReturns[level]) * static_cast<double>(returns.settling[level]) >=
         static_cast<double>(returns.recording[level]) * static_cast<double>(returns.settled[level]);
}

// What the cuts below an accepted team boundary decided.
enum class Below {
  Walk,  // nothing is known: walk the next position
  Skip,  // nothing below holds a new best split, and the member lists are as walking would leave them
  Stop,  // asked to stop inside a long step: the caller looks at once, then walks on below
};

// The cuts below the accepted boundary of team `team` (< teamCount), in the order they are tried:
// the memo replays a subtree it knows; a refuted ending is skipped when not even the next team fits
// (nothing below passes a boundary, so nothing is written), else replayed without walking it.
Below CutsBelowBoundary(WalkState& state, bool cuts, int team, float limit, uint64_t freeSet, uint64_t& points) {
  const int teamCount = static_cast<int>(state.totals.size()) - 1;
  const float high = state.high[static_cast<size_t>(team)];
  const float low = state.low[static_cast<size_t>(team)];
  SubtreeMemo& memo = state.memo;
  if (team + 1 <= memo.topLevel && ReplaySubtree(memo, state.lastMembers.data(), team + 1, freeSet, high, low))
    return Below::Skip;
  if (!cuts) return Below::Walk;
  PrepareNextTeam(state, team, limit, freeSet);
  if (RefutedBelowBoundary(state, team, freeSet, teamCount - team, limit)) {
    if (team + 1 == teamCount || EndingRefutedBelow(state.cuts, freeSet, 1, high, low, limit)) return Below::Skip;
    // Recording the subtree asks its search for the first comparison at every level. Where the memo
    // seldom gives a subtree back (below the first teams of a large roster) that costs more than it
    // saves, and the subtree is not recorded; its comparisons still go to the recordings around it.
    MemoReturns& returns = state.memoReturns;
    const auto next = static_cast<size_t>(team + 1);
    if ((memo.activeFrames >> next) & 1) {
      if (RecordingPays(returns, memo, next)) {
        memo.frames[next].refuted = true;
        ++returns.recorded[next];
      } else {
        memo.activeFrames &= ~(uint64_t{1} << next);
      }
    }
    uint64_t steps = 0;
    const bool replayed = ReplayRefutedEnding(state, limit, team + 1, freeSet, high, low, steps);
    ++returns.settled[next];
    returns.settling[next] += steps;
    points += steps / 16;  // so that the keyboard is read as often as while walking
    if (replayed) return Below::Skip;
  }
  return state.cuts.steps.stopped ? Below::Stop : Below::Walk;
}

}  // namespace

// The fast walk, for rosters of up to 64 players: the free entries in one word, member lists as bit
// masks, and the cuts, each called by name where its rule applies (the design note lists them with
// what each skips and why the splits shown stay the same).
SearchStatus WalkFast(SplitSearch& search) {
  WalkState& state = *search.walk;
  const int groupSize = search.groupSize;
  const int teamCount = search.teamCount;
  const float limit = search.differenceLimit;
  const float* rating = state.cuts.view.rating.data();
  const bool cuts = state.endingCuts;
  const double teamError = state.cuts.view.teamError;
  int* order = state.order.data();
  float* partial = state.partial.data();
  float* high = state.high.data();
  float* low = state.low.data();
  float* totals = state.totals.data();
  uint64_t* teamMembers = state.teamMembers.data();
  uint64_t* lastMembers = state.lastMembers.data();
  const int* teamEnd = state.teamEnd.data();
  const char* teamFirst = state.teamFirst.data();
  const int* teamOf = state.teamOfPosition.data();
  const int* placesLeft = state.placesLeft.data();
  const Window* window = state.window.data();
  const double* restLeast = state.restLeast.data();
  const double* restMost = state.restMost.data();
  const auto restStride = static_cast<ptrdiff_t>(groupSize) + 1;
  SubtreeMemo& memo = state.memo;
  state.cuts.steps.stopAsked = search.options.stopAsked ? &search.options.stopAsked : nullptr;
  state.cuts.steps.stopped = false;
  uint64_t freeSet = state.freeWords[0];
  uint64_t points = search.pollPoints;
  const uint64_t nextPoll = state.nextPoll;
  int depth = state.depth;

  auto save = [&] {
    state.freeWords[0] = freeSet;
    search.pollPoints = points;
    state.depth = depth;
  };
  // Reject: the entry at this position is unplaced again and the next candidate comes; the keyboard
  // is read here. True when a poll is due (the state is saved for it).
  auto reject = [&](int entry) {
    freeSet |= Bit(entry);
    if (++points < nextPoll) return false;
    save();
    return true;
  };
  // Nothing below the current position holds a new best split and the member lists are as walking
  // it would leave them: the walk steps back at once.
  auto skipBelow = [&] {
    ++depth;
    order[depth] = PAST_EVERY_ENTRY;
  };
  // Team T-1 was just accepted at this depth: the last team chosen from its member sets. True with the
  // new best split recorded; otherwise the last team's positions count as tried, and the walk steps
  // back. When no member set fits the window, the cheap bounds say so first.
  auto chooseLastTeam = [&](int team) {
    if (cuts) {
      PrepareNextTeam(state, team, limit, freeSet);
      if (RefuteEnding(state.cuts, freeSet, 1, window[teamCount], nullptr, BOUNDS_ONLY).refuted) {
        skipBelow();
        return false;
      }
    }
    float total = 0;
    const Window lastWindow = cuts ? window[teamCount] : Window{-INFINITY, INFINITY};
    if (!ChooseLastTeam(state.chooser, state.cuts.view, freeSet, high[teamCount - 1], low[teamCount - 1], limit, lastWindow,
                        points, total)) {
      skipBelow();
      return false;
    }
    const int* best = state.chooser.best.data();
    for (int k = 0; k < groupSize; ++k) {
      order[depth + 1 + k] = best[k];
      freeSet &= ~Bit(best[k]);
    }
    totals[teamCount] = total;
    high[teamCount] = HighWith(total, high[teamCount - 1]);
    low[teamCount] = LowWith(total, low[teamCount - 1]);
    depth += groupSize;
    save();
    RecordNewBest(search, high[teamCount] - low[teamCount]);
    return true;
  };

  for (;;) {
    // Positions 1 to depth - 1 hold placed entries; the one last tried at depth, if any, is unplaced.
    assert(std::popcount(freeSet) == search.playerCount - depth + 1);
    // Next candidate: the lowest unplaced entry above the one tried at this position.
    const int entry = NextFreeSmall(freeSet, order[depth]);
    if (entry == 0) {
      // Every candidate was tried: step back, and reject the entry at the position above.
      order[depth] = 0;
      if (--depth == 0) {
        save();
        search.finished = true;
        return SearchStatus::Finished;
      }
      const int above = teamEnd[depth];
      if (above != 0 && ((memo.activeFrames >> (above + 1)) & 1))
        RememberSubtree(memo, lastMembers, above + 1, freeSet, high[above], low[above]);
      if (reject(order[depth])) return SearchStatus::PollDue;
      continue;
    }
    // Try: place the entry.
    order[depth] = entry;
    freeSet &= ~Bit(entry);
    const float sum = (teamFirst[depth] ? 0.0f : partial[depth - 1]) + rating[entry];
    partial[depth] = sum;
    teamMembers[depth] = (teamFirst[depth] ? 0 : teamMembers[depth - 1]) | Bit(entry);
    const int team = teamEnd[depth];
    if (team == 0) {
      const int filling = teamOf[depth];
      const int places = placesLeft[depth];
      if (cuts && filling >= 2 && places > 0 &&
          OutOfReach(sum, window[filling], restLeast[filling * restStride + places], restMost[filling * restStride + places], teamError)) {
        if (reject(entry)) return SearchStatus::PollDue;
        continue;
      }
      ++depth;
      continue;
    }
    // Team check: team `team` is complete.
    totals[team] = sum;
    if (team == 1) {
      // The first team is neither tested nor remembered.
      high[1] = sum;
      low[1] = sum;
    } else {
      const float teamHigh = HighWith(sum, high[team - 1]);
      const float teamLow = LowWith(sum, low[team - 1]);
      const float difference = teamHigh - teamLow;
      bool rejected = !(difference < limit);
      if (!rejected) {
        rejected = teamMembers[depth] == lastMembers[team];
        if (memo.activeFrames != 0) NoteComparison(memo, team, teamMembers[depth], rejected);
        if (!rejected) lastMembers[team] = teamMembers[depth];
      }
      if (rejected) {
        if (reject(entry)) return SearchStatus::PollDue;
        continue;
      }
      high[team] = teamHigh;
      low[team] = teamLow;
      if (team == teamCount) {
        save();
        RecordNewBest(search, difference);
        return SearchStatus::NewBest;
      }
    }
    if (state.lastTeamBySets && team == teamCount - 1) {
      if (chooseLastTeam(team)) return SearchStatus::NewBest;
      continue;
    }
    switch (CutsBelowBoundary(state, cuts, team, limit, freeSet, points)) {
      case Below::Skip:
        skipBelow();
        continue;
      case Below::Stop:
        // The caller looks at once; called again, the walk goes on below as if nothing were refuted.
        ++depth;
        save();
        return SearchStatus::PollDue;
      case Below::Walk:
        break;
    }
    ++depth;
  }
}

}  // namespace korvala
