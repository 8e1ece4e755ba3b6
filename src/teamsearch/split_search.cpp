// The search for the best balance: an explicit-stack walk that can stop at a due poll and resume.
#include "teamsearch/split_search.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "teamsearch/internal/rounding.h"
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

// The fast walk, for rosters of up to 64 players: the free entries in one word, member lists as bit
// masks, subtrees that found nothing remembered and replayed, endings that cannot fit the window
// refuted at once, team totals that cannot reach it cut while the team is filled, and the last team
// chosen from its member sets.
SearchStatus WalkSmall(SplitSearch& search) {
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
  // Team T-1 was just accepted at this depth: choose team T from its member sets. Gives true with the
  // new best split recorded; otherwise the last team's positions count as exhausted, and the walk goes
  // on as if it had stepped back to this depth (the next call of the loop rejects its entry).
  auto chooseLastTeamHere = [&](int teamEndDepth) {
    float total = 0;
    const Window open = cuts ? window[teamCount] : Window{-INFINITY, INFINITY};
    if (!ChooseLastTeam(state.chooser, state.cuts.view, freeSet, high[teamCount - 1], low[teamCount - 1], limit, open, points, total)) {
      ++depth;
      order[depth] = 64;  // past every entry: the loop steps back at once
      return false;
    }
    const int* best = state.chooser.best.data();
    for (int k = 0; k < groupSize; ++k) {
      order[teamEndDepth + 1 + k] = best[k];
      freeSet &= ~Bit(best[k]);
    }
    totals[teamCount] = total;
    const float teamHigh = total > high[teamCount - 1] ? total : high[teamCount - 1];
    const float teamLow = total < low[teamCount - 1] ? total : low[teamCount - 1];
    high[teamCount] = teamHigh;
    low[teamCount] = teamLow;
    depth = teamEndDepth + groupSize;
    save();
    RecordNewBest(search, teamHigh - teamLow);
    return true;
  };
  // Team `team` was accepted: the window of the next one, and what its open places can add.
  auto prepareNextTeam = [&](int team) {
    const int next = team + 1;
    state.window[static_cast<size_t>(next)] = TeamWindow(state.cuts.view, high[team], low[team], limit);
    RestSums(state.cuts.view, freeSet, groupSize, state.restLeast.data() + next * restStride, state.restMost.data() + next * restStride);
  };
  // Team T-1 was accepted: when no member set of the last team fits the window, there is nothing to
  // choose, and the walk steps back at once.
  auto lastTeamOutOfReach = [&](int team) {
    if (!cuts) return false;
    prepareNextTeam(team);
    // The chooser decides the rest exactly, so only the cheap bounds go first.
    if (!RefuteEnding(state.cuts, freeSet, 1, window[teamCount], nullptr, BOUNDS_ONLY).refuted) return false;
    ++depth;
    order[depth] = 64;
    return true;
  };

  for (;;) {
    const int entry = NextFreeSmall(freeSet, order[depth]);
    if (entry == 0) {
      // Every candidate at this position was tried: step back and reject the entry there.
      order[depth] = 0;
      if (--depth == 0) {
        save();
        search.finished = true;
        return SearchStatus::Finished;
      }
      const int above = teamEnd[depth];
      if (above != 0 && ((memo.activeFrames >> (above + 1)) & 1))
        RememberSubtree(memo, lastMembers, above + 1, freeSet, high[above], low[above]);
      freeSet |= Bit(order[depth]);
      if (++points >= nextPoll) {
        save();
        return SearchStatus::PollDue;
      }
      continue;
    }
    order[depth] = entry;
    freeSet &= ~Bit(entry);
    const float sum = (teamFirst[depth] ? 0.0f : partial[depth - 1]) + rating[entry];
    partial[depth] = sum;
    teamMembers[depth] = (teamFirst[depth] ? 0 : teamMembers[depth - 1]) | Bit(entry);
    const int team = teamEnd[depth];
    if (team == 0) {
      // Inside a team from 2 on: when no choice of its open places can bring its total into the
      // window, nothing below passes its boundary, so the entry is rejected at once.
      const int places = placesLeft[depth];
      const int filling = teamOf[depth];
      if (cuts && filling >= 2 && places > 0) {
        const double reach = static_cast<double>(sum);
        const Window& open = window[filling];
        if (!(open.low < open.high) || reach + restMost[filling * restStride + places] + teamError <= open.low ||
            reach + restLeast[filling * restStride + places] - teamError >= open.high) {
          freeSet |= Bit(entry);
          if (++points >= nextPoll) {
            save();
            return SearchStatus::PollDue;
          }
          continue;
        }
      }
      ++depth;
      continue;
    }
    totals[team] = sum;
    if (team == 1) {
      high[1] = sum;
      low[1] = sum;
      if (state.lastTeamBySets && teamCount == 2) {
        if (lastTeamOutOfReach(team)) continue;
        if (chooseLastTeamHere(depth)) return SearchStatus::NewBest;
        continue;
      }
    } else {
      const float teamHigh = sum > high[team - 1] ? sum : high[team - 1];
      const float teamLow = sum < low[team - 1] ? sum : low[team - 1];
      const float difference = teamHigh - teamLow;
      bool rejected = !(difference < limit);
      if (!rejected) {
        rejected = teamMembers[depth] == lastMembers[team];
        if (memo.activeFrames != 0) NoteComparison(memo, team, teamMembers[depth], rejected);
        if (!rejected) lastMembers[team] = teamMembers[depth];
      }
      if (rejected) {
        freeSet |= Bit(entry);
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
      if (state.lastTeamBySets && team == teamCount - 1) {
        if (lastTeamOutOfReach(team)) continue;
        if (chooseLastTeamHere(depth)) return SearchStatus::NewBest;
        continue;
      }
    }
    if (team + 1 <= memo.topLevel && ReplaySubtree(memo, lastMembers, team + 1, freeSet, high[team], low[team])) {
      ++depth;
      order[depth] = 64;  // the subtree is known to find nothing: the loop steps back at once
      continue;
    }
    if (cuts) {
      prepareNextTeam(team);
      if (EndingRefutedBelow(state.cuts, freeSet, teamCount - team, high[team], low[team], limit)) {
        // When not even the next team fits, nothing below passes a boundary and nothing is written.
        if (team + 1 == teamCount || EndingRefutedBelow(state.cuts, freeSet, 1, high[team], low[team], limit)) {
          ++depth;
          order[depth] = 64;
          continue;
        }
        uint64_t steps = 0;
        const bool replayed = ReplayRefutedEnding(state, limit, team + 1, freeSet, high[team], low[team], steps);
        points += steps / 16;  // so that the keyboard is read as often as while walking
        if (replayed) {
          ++depth;
          order[depth] = 64;  // nothing below can pass: the loop steps back at once
          continue;
        }
      }
      if (state.cuts.steps.stopped) {
        // Asked to stop inside a search: the caller looks at once; called again, the walk goes on
        // below as if the ending had not been refuted.
        ++depth;
        save();
        return SearchStatus::PollDue;
      }
    }
    ++depth;
  }
}

// The walk for any roster size: vector bitsets and sorted member lists, every rejection one at a time.
SearchStatus WalkGeneral(SplitSearch& search) {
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
        const float teamHigh = sum > high[team - 1] ? sum : high[team - 1];
        const float teamLow = sum < low[team - 1] ? sum : low[team - 1];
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
  state.cuts.view = MakeRatingView(ratings, groupSize);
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
  if (n <= 64) {
    state.teamMembers.assign(positions, 0);
    state.lastMembers.assign(teams, 0);
    SetUpSubtreeMemo(state.memo, search.teamCount, search.options.subtreeMemo);
    SetUpCutState(state.cuts, ratings, groupSize);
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
  if (state.restartDue) ClearForRestart(search);
  const uint64_t stride = search.options.pollStride;
  if (state.nextPoll <= search.pollPoints || state.nextPoll > search.pollPoints + stride)
    state.nextPoll = search.pollPoints + stride;
  return state.rulesOnly ? WalkGeneral(search) : WalkSmall(search);
}

}  // namespace korvala
