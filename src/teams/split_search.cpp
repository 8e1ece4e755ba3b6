// The search for the best balance: an explicit-stack walk that can stop at a due poll and resume.
#include "teams/split_search.h"

#include <algorithm>
#include <bit>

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
  const int n = search.playerCount;
  std::fill(search.freeWords.begin(), search.freeWords.end(), 0);
  for (int entry = 1; entry <= n; ++entry) search.freeWords[static_cast<size_t>((entry - 1) >> 6)] |= Bit(((entry - 1) & 63) + 1);
  std::fill(search.lastMask.begin(), search.lastMask.end(), 0);
  std::fill(search.lastTeam.begin(), search.lastTeam.end(), 0);
  std::fill(search.order.begin(), search.order.end(), 0);
  search.depth = 1;
  search.restartDue = false;
}

// Team T was accepted: the left-over positions take the unplaced entries in ascending order, which is
// the first way the walk completes the sequence, and the split is the new best.
void RecordNewBest(SplitSearch& search, float difference) {
  const int teamPositions = search.teamCount * search.groupSize;
  for (int position = 1; position <= teamPositions; ++position)
    search.bestOrder[static_cast<size_t>(position)] = search.order[static_cast<size_t>(position)];
  int position = teamPositions;
  for (size_t word = 0; word < search.freeWords.size(); ++word)
    for (uint64_t bits = search.freeWords[word]; bits != 0; bits &= bits - 1)
      search.bestOrder[static_cast<size_t>(++position)] = static_cast<int>(word * 64) + std::countr_zero(bits) + 1;
  for (int team = 1; team <= search.teamCount; ++team)
    search.bestTotals[static_cast<size_t>(team)] = search.totals[static_cast<size_t>(team)];
  search.differenceLimit = difference;
  ++search.solutionCount;
  search.finished = IsPerfect(difference, search.allWhole);
  search.restartDue = true;
}

template <bool SMALL>
SearchStatus Walk(SplitSearch& search) {
  const int groupSize = search.groupSize;
  const int teamCount = search.teamCount;
  const float limit = search.differenceLimit;
  const float* rating = search.ratings.data();
  int* order = search.order.data();
  float* partial = search.partial.data();
  float* high = search.high.data();
  float* low = search.low.data();
  float* totals = search.totals.data();
  uint64_t* memberMask = search.memberMask.data();
  uint64_t* lastMask = search.lastMask.data();
  int* lastTeam = search.lastTeam.data();
  int* scratch = search.scratch.data();
  const int* teamEnd = search.teamEnd.data();
  const char* teamFirst = search.teamFirst.data();
  uint64_t* words = search.freeWords.data();
  const int wordCount = static_cast<int>(search.freeWords.size());
  uint64_t freeSet = SMALL ? words[0] : 0;
  uint64_t points = search.pollPoints;
  const uint64_t nextPoll = search.nextPoll;
  int depth = search.depth;

  auto take = [&](int entry) {
    if constexpr (SMALL) freeSet &= ~Bit(entry);
    else words[(entry - 1) >> 6] &= ~Bit(((entry - 1) & 63) + 1);
  };
  auto release = [&](int entry) {
    if constexpr (SMALL) freeSet |= Bit(entry);
    else words[(entry - 1) >> 6] |= Bit(((entry - 1) & 63) + 1);
  };
  auto save = [&] {
    if constexpr (SMALL) words[0] = freeSet;
    search.pollPoints = points;
    search.depth = depth;
  };

  for (;;) {
    const int entry = SMALL ? NextFreeSmall(freeSet, order[depth]) : NextFreeLarge(words, wordCount, order[depth]);
    if (entry == 0) {
      // Every candidate at this position was tried: step back and reject the entry there.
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
    if constexpr (SMALL) memberMask[depth] = (teamFirst[depth] ? 0 : memberMask[depth - 1]) | Bit(entry);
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
          if constexpr (SMALL) {
            rejected = memberMask[depth] == lastMask[team];
            if (!rejected) lastMask[team] = memberMask[depth];
          } else {
            std::copy(order + depth - groupSize + 1, order + depth + 1, scratch);
            std::sort(scratch, scratch + groupSize);
            int* last = lastTeam + static_cast<ptrdiff_t>(team) * groupSize;
            rejected = std::equal(scratch, scratch + groupSize, last);
            if (!rejected) std::copy(scratch, scratch + groupSize, last);
          }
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

bool IsPerfect(float difference, bool allWhole) { return difference == 0.0f || (allWhole && difference == 1.0f); }

SplitSearch StartSplitSearch(std::span<const float> ratings, int groupSize, bool allWhole, float differenceLimit) {
  SplitSearch search;
  const int n = static_cast<int>(ratings.size());
  search.playerCount = n;
  search.groupSize = groupSize;
  search.teamCount = n / groupSize;
  search.allWhole = allWhole;
  search.differenceLimit = differenceLimit;
  const auto positions = static_cast<size_t>(n) + 2;
  const auto teams = static_cast<size_t>(search.teamCount) + 1;
  search.ratings.assign(1, 0.0f);
  search.ratings.insert(search.ratings.end(), ratings.begin(), ratings.end());
  search.bestOrder.assign(positions - 1, 0);
  search.bestTotals.assign(teams, 0.0f);
  search.order.assign(positions, 0);
  search.partial.assign(positions, 0.0f);
  search.memberMask.assign(positions, 0);
  search.teamEnd.assign(positions, 0);
  search.teamFirst.assign(positions, 0);
  for (int position = 1; position <= search.teamCount * groupSize; ++position) {
    search.teamFirst[static_cast<size_t>(position)] = (position - 1) % groupSize == 0;
    if (position % groupSize == 0) search.teamEnd[static_cast<size_t>(position)] = position / groupSize;
  }
  search.high.assign(teams, 0.0f);
  search.low.assign(teams, 0.0f);
  search.totals.assign(teams, 0.0f);
  search.lastMask.assign(teams, 0);
  search.generalPath = n > 64;
  search.lastTeam.assign(teams * static_cast<size_t>(groupSize), 0);
  search.scratch.assign(static_cast<size_t>(groupSize), 0);
  search.freeWords.assign((static_cast<size_t>(n) + 63) / 64, 0);
  search.restartDue = true;
  search.nextPoll = search.pollStride;
  return search;
}

SearchStatus FindNextBestSplit(SplitSearch& search) {
  if (search.finished) return SearchStatus::Finished;
  if (search.restartDue) ClearForRestart(search);
  if (search.pollStride == 0) search.pollStride = 1;
  if (search.nextPoll <= search.pollPoints || search.nextPoll > search.pollPoints + search.pollStride)
    search.nextPoll = search.pollPoints + search.pollStride;
  return search.generalPath ? Walk<false>(search) : Walk<true>(search);
}

}  // namespace korvala
