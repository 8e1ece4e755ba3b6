// The rules-only walk: the rules as they stand, for any roster size.
#include <algorithm>
#include <bit>

#include "teamsearch/walk/team_difference.h"
#include "teamsearch/walk/walk_state.h"
#include "teamsearch/walk/walks.h"

namespace korvala {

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

}  // namespace korvala
