// The search for the best balance: an explicit-stack walk that can stop at a due poll and resume.
#include "teamsearch/split_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "teamsearch/internal/rounding.h"
#include "teamsearch/internal/team_difference.h"
#include "teamsearch/internal/walk_state.h"

namespace korvala {

namespace {

constexpr uint64_t Bit(int entry) { return uint64_t{1} << (entry - 1); }

// The lowest unplaced entry above the given one, 0 when there is none.
inline int NextFreeSmall(uint64_t freeSet, int after) {
  if (after >= 64) return 0;
  const uint64_t candidates = freeSet & (~uint64_t{0} << after);
  return candidates == 0 ? 0 : std::countr_zero(candidates) + 1;
}

inline int NextFreeLarge(const uint64_t* words, int wordCount, int after) {
  int word = after >> 6;
  if (word >= wordCount) return 0;
  uint64_t candidates = words[word] & (~uint64_t{0} << (after & 63));
  while (candidates == 0) {
    if (++word == wordCount) return 0;
    candidates = words[word];
  }
  return word * 64 + std::countr_zero(candidates) + 1;
}

void ClearForRestart(SplitSearch& search) {
  WalkState& state = *search.walk;
  const int n = search.playerCount;
  std::fill(state.freeWords.begin(), state.freeWords.end(), 0);
  for (int entry = 1; entry <= n; ++entry) state.freeWords[static_cast<size_t>((entry - 1) >> 6)] |= Bit(((entry - 1) & 63) + 1);
  std::fill(state.lastMembers.begin(), state.lastMembers.end(), 0);
  std::fill(state.lastTeam.begin(), state.lastTeam.end(), 0);
  std::fill(state.order.begin(), state.order.end(), 0);
  state.depth = 1;
  state.restartDue = false;
  state.memo.activeFrames = 0;
  ForgetSubtrees(state.memo);
}

// Team T was accepted: the left-over positions take the unplaced entries in ascending order, which is
// the first way the walk completes the sequence, and the split is the new best.
void RecordNewBest(SplitSearch& search, float difference) {
  const WalkState& state = *search.walk;
  const int teamPositions = search.teamCount * search.groupSize;
  for (int position = 1; position <= teamPositions; ++position)
    search.bestOrder[static_cast<size_t>(position - 1)] = state.order[static_cast<size_t>(position)];
  int position = teamPositions;
  for (size_t word = 0; word < state.freeWords.size(); ++word)
    for (uint64_t bits = state.freeWords[word]; bits != 0; bits &= bits - 1)
      search.bestOrder[static_cast<size_t>(position++)] = static_cast<int>(word * 64) + std::countr_zero(bits) + 1;
  for (int team = 1; team <= search.teamCount; ++team)
    search.bestTotals[static_cast<size_t>(team - 1)] = state.totals[static_cast<size_t>(team)];
  search.differenceLimit = difference;
  ++search.solutionCount;
  search.finished = IsPerfect(difference, search.allWhole);
  search.walk->restartDue = true;
}

// The cuts need finite ratings of ordinary size, so that no sum overflows, whose sums in double
// precision are exact.
bool RatingsAreOrdinary(std::span<const float> ratings) {
  for (float rating : ratings)
    if (!std::isfinite(rating) || std::fabs(rating) > 1e15f) return false;
  return DoubleSumsExact(ratings);
}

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
  if (EndingRefutedBelow(state.cuts, freeSet, teamCount - team, high, low, limit)) {
    if (team + 1 == teamCount || EndingRefutedBelow(state.cuts, freeSet, 1, high, low, limit)) return Below::Skip;
    uint64_t steps = 0;
    const bool replayed = ReplayRefutedEnding(state, limit, team + 1, freeSet, high, low, steps);
    points += steps / 16;  // so that the keyboard is read as often as while walking
    if (replayed) return Below::Skip;
  }
  return state.cuts.steps.stopped ? Below::Stop : Below::Walk;
}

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

// The rules-only walk, for rosters over 64 players (and to compare with the fast walk): the rules as
// they stand, with no cut but the two tests at a team boundary, every rejection one at a time; the
// free entries in vector bitsets and the member lists as sorted entry lists. It shows its first split
// at once and comes back for every due poll, however large the roster.
SearchStatus WalkByRules(SplitSearch& search) {
  WalkState& state = *search.walk;
  const int groupSize = search.groupSize;
  const int teamCount = search.teamCount;
  const float limit = search.differenceLimit;
  const float* rating = state.cuts.view.rating.data();
  int* order = state.order.data();
  float* partial = state.partial.data();
  float* high = state.high.data();
  float* low = state.low.data();
  float* totals = state.totals.data();
  int* lastTeam = state.lastTeam.data();
  int* scratch = state.scratch.data();
  const int* teamEnd = state.teamEnd.data();
  const char* teamFirst = state.teamFirst.data();
  uint64_t* words = state.freeWords.data();
  const int wordCount = static_cast<int>(state.freeWords.size());
  uint64_t points = search.pollPoints;
  const uint64_t nextPoll = state.nextPoll;
  int depth = state.depth;

  auto take = [&](int entry) { words[(entry - 1) >> 6] &= ~Bit(((entry - 1) & 63) + 1); };
  auto release = [&](int entry) { words[(entry - 1) >> 6] |= Bit(((entry - 1) & 63) + 1); };
  auto save = [&] {
    search.pollPoints = points;
    state.depth = depth;
  };

  for (;;) {
    const int entry = NextFreeLarge(words, wordCount, order[depth]);
    if (entry == 0) {
      order[depth] = 0;
      if (--depth == 0) {
        save();
        search.finished = true;
        return SearchStatus::Finished;
      }
      release(order[depth]);
      if (++points >= nextPoll) {
        save();
        return SearchStatus::PollDue;
      }
      continue;
    }
    order[depth] = entry;
    take(entry);
    const float sum = (teamFirst[depth] ? 0.0f : partial[depth - 1]) + rating[entry];
    partial[depth] = sum;
    const int team = teamEnd[depth];
    if (team != 0) {
      totals[team] = sum;
      if (team == 1) {
        high[1] = sum;
        low[1] = sum;
      } else {
        const float teamHigh = HighWith(sum, high[team - 1]);
        const float teamLow = LowWith(sum, low[team - 1]);
        const float difference = teamHigh - teamLow;
        bool rejected = !(difference < limit);
        if (!rejected) {
          std::copy(order + depth - groupSize + 1, order + depth + 1, scratch);
          std::sort(scratch, scratch + groupSize);
          int* last = lastTeam + static_cast<ptrdiff_t>(team) * groupSize;
          rejected = std::equal(scratch, scratch + groupSize, last);
          if (!rejected) std::copy(scratch, scratch + groupSize, last);
        }
        if (rejected) {
          release(entry);
          if (++points >= nextPoll) {
            save();
            return SearchStatus::PollDue;
          }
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
    }
    ++depth;
  }
}

}  // namespace

SplitSearch::SplitSearch() = default;
SplitSearch::SplitSearch(SplitSearch&&) noexcept = default;
SplitSearch& SplitSearch::operator=(SplitSearch&&) noexcept = default;
SplitSearch::~SplitSearch() = default;

bool IsPerfect(float difference, bool allWhole) { return difference == 0.0f || (allWhole && difference == 1.0f); }

SplitSearch StartSplitSearch(std::span<const float> ratings, int groupSize, bool allWhole, float differenceLimit,
                             SearchOptions options) {
  SplitSearch search;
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
  const auto positions = static_cast<size_t>(n) + 2;
  const auto teams = static_cast<size_t>(search.teamCount) + 1;
  search.bestOrder.assign(static_cast<size_t>(n), 0);
  search.bestTotals.assign(static_cast<size_t>(search.teamCount), 0.0f);
  state.rulesOnly = n > 64 || search.options.rulesOnlyWalk;
  state.order.assign(positions, 0);
  state.partial.assign(positions, 0.0f);
  state.teamEnd.assign(positions, 0);
  state.teamFirst.assign(positions, 0);
  state.teamOfPosition.assign(positions, 0);
  state.placesLeft.assign(positions, 0);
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
    state.lastTeamBySets = LastTeamBySetsPays(groupSize, n - (search.teamCount - 1) * groupSize, state.cuts.view.exactSums);
    state.window.assign(teams, {});
    state.restLeast.assign(teams * (static_cast<size_t>(groupSize) + 1), 0.0);
    state.restMost.assign(teams * (static_cast<size_t>(groupSize) + 1), 0.0);
    state.endingCuts = search.options.endingCuts && RatingsAreOrdinary(ratings);
    state.budgets = {search.options.subtreeSearchSteps, search.options.smallSubtreeSearchSteps, search.options.replaySteps};
  }
  state.restartDue = true;
  state.nextPoll = search.options.pollStride;
  return search;
}

SearchStatus FindNextBestSplit(SplitSearch& search) {
  WalkState& state = *search.walk;
  if (search.finished) return SearchStatus::Finished;
  if (state.restartDue) {
    ClearForRestart(search);
    // No split of the whole roster lies below the limit: the walk would show nothing more.
    if (!state.rulesOnly && state.endingCuts &&
        EndingRefutedBelow(state.cuts, state.freeWords[0], search.teamCount, -INFINITY, INFINITY,
                           search.differenceLimit)) {
      search.finished = true;
      return SearchStatus::Finished;
    }
  }
  const uint64_t stride = search.options.pollStride;
  if (state.nextPoll <= search.pollPoints || state.nextPoll > search.pollPoints + stride)
    state.nextPoll = search.pollPoints + stride;
  return state.rulesOnly ? WalkByRules(search) : WalkFast(search);
}

}  // namespace korvala
