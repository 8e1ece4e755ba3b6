// The search for the best balance: an explicit-stack walk that can stop at a due poll and resume.
#include "teams/split_search.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace korvala {

namespace {

void ForgetSubtrees(SplitSearch& search);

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
  search.activeFrames = 0;
  ForgetSubtrees(search);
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

// True when every rating is a whole multiple of one power of two and the sum of all their sizes stays
// below 2^24 of that unit: then every partial sum and every difference of two sums is exact.
bool SumsAreExact(std::span<const float> ratings) {
  int unitExponent = 1000;
  for (float rating : ratings) {
    if (!std::isfinite(rating)) return false;
    if (rating == 0.0f) continue;
    int exponent = 0;
    const float mantissa = std::frexp(rating, &exponent);  // rating = mantissa * 2^exponent, 24 bits
    const auto bits = static_cast<int64_t>(std::ldexp(static_cast<double>(mantissa), 24));
    unitExponent = std::min(unitExponent, exponent - 24 + std::countr_zero(static_cast<uint64_t>(bits < 0 ? -bits : bits)));
  }
  if (unitExponent == 1000) return true;
  double units = 0;
  for (float rating : ratings) units += std::ldexp(std::fabs(static_cast<double>(rating)), -unitExponent);
  return units < 16777216.0;
}

// Orders of one member set tried in lexicographic order (the walk's order inside one team), totals
// added in position order: the first order whose difference with high and low passes, if any.
bool FirstPassingOrder(const float* rating, int* members, int groupSize, float high, float low, float limit,
                       int* result, float& total) {
  std::sort(members, members + groupSize);
  do {
    float sum = 0.0f;
    for (int k = 0; k < groupSize; ++k) sum = sum + rating[members[k]];
    const float teamHigh = sum > high ? sum : high;
    const float teamLow = sum < low ? sum : low;
    if (teamHigh - teamLow < limit) {
      std::copy(members, members + groupSize, result);
      total = sum;
      return true;
    }
  } while (std::next_permutation(members, members + groupSize));
  return false;
}

// When no order of the members can pass: their exact sum lies, with the rounding of any order of
// adding, wholly where the difference with high and low reaches the limit. Only a sure verdict.
bool SurelyFails(const float* rating, const int* members, int groupSize, float high, float low, float limit) {
  double sum = 0;
  double size = 0;
  for (int k = 0; k < groupSize; ++k) {
    sum += static_cast<double>(rating[members[k]]);
    size += std::fabs(static_cast<double>(rating[members[k]]));
  }
  const double error = static_cast<double>(groupSize) * std::ldexp(size, -23) + std::ldexp(size, -60);
  const double high64 = static_cast<double>(high);
  const double low64 = static_cast<double>(low);
  const double limit64 = static_cast<double>(limit);
  double least;  // the smallest difference any order can give
  if (sum + error < low64) least = high64 - (sum + error);
  else if (sum - error > high64) least = (sum - error) - low64;
  else return false;
  const double slack = std::ldexp(std::fabs(high64) + std::fabs(low64) + std::fabs(sum) + std::fabs(limit64) + error, -40);
  return least >= limit64 + slack;
}

// The last team chosen from the unplaced entries: the first sequence of the walk over its positions
// whose difference passes. The member list of the last team never cuts (an accepted last team ends the
// pass), so the first passing sequence is the answer, and with exact sums it is the first member set
// in lexicographic order, in ascending order. Gives false when there is none.
bool ChooseLastTeam(SplitSearch& search, uint64_t freeSet, float high, float low, uint64_t& points, float& total) {
  const int groupSize = search.groupSize;
  const float* rating = search.ratings.data();
  const float limit = search.differenceLimit;
  int* entries = search.freeEntries.data();
  int count = 0;
  for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1) entries[count++] = std::countr_zero(bits) + 1;
  int* choice = search.choice.data();  // indices into entries, ascending
  for (int k = 0; k < groupSize; ++k) choice[k] = k;
  int* members = search.scratch.data();
  int* best = search.candidate.data();
  bool found = false;
  for (;;) {
    ++points;
    for (int k = 0; k < groupSize; ++k) members[k] = entries[choice[k]];
    if (found && std::lexicographical_compare(best, best + groupSize, members, members + groupSize)) break;
    if (search.exactSums) {
      float sum = 0.0f;
      for (int k = 0; k < groupSize; ++k) sum = sum + rating[members[k]];
      const float teamHigh = sum > high ? sum : high;
      const float teamLow = sum < low ? sum : low;
      if (teamHigh - teamLow < limit) {
        std::copy(members, members + groupSize, best);
        total = sum;
        return true;
      }
    } else if (!SurelyFails(rating, members, groupSize, high, low, limit)) {
      int order[64];
      float sum = 0;
      if (FirstPassingOrder(rating, members, groupSize, high, low, limit, order, sum) &&
          (!found || std::lexicographical_compare(order, order + groupSize, best, best + groupSize))) {
        std::copy(order, order + groupSize, best);
        total = sum;
        found = true;
      }
    }
    // The next combination in lexicographic order.
    int k = groupSize - 1;
    while (k >= 0 && choice[k] == count - groupSize + k) --k;
    if (k < 0) break;
    ++choice[k];
    for (int j = k + 1; j < groupSize; ++j) choice[j] = choice[j - 1] + 1;
  }
  return found;
}

// The table of remembered subtrees starts small and doubles up to its largest size; when that is
// three quarters full, or the pool of member lists is full, everything is forgotten and it fills again.
constexpr size_t MEMO_FIRST_SLOTS = size_t{1} << 10;
constexpr size_t MEMO_MOST_SLOTS = size_t{1} << 17;
constexpr size_t MEMO_POOL_LIMIT = size_t{1} << 21;

inline uint64_t HighLowBits(float high, float low) {
  return (uint64_t{std::bit_cast<uint32_t>(high)} << 32) | std::bit_cast<uint32_t>(low);
}

inline size_t MemoSlot(uint64_t freeSet, uint64_t highLow, int level, size_t slots) {
  uint64_t hash = freeSet * 0x9E3779B97F4A7C15ull ^ (highLow + static_cast<uint64_t>(level)) * 0xC2B2AE3D27D4EB4Full;
  hash ^= hash >> 31;
  return static_cast<size_t>(hash) & (slots - 1);
}

// The free slot for the key, or the slot that holds it already.
size_t FindSlot(const SplitSearch& search, uint64_t freeSet, uint64_t highLow, int level) {
  const size_t slots = search.memo.size();
  for (size_t slot = MemoSlot(freeSet, highLow, level, slots);; slot = (slot + 1) & (slots - 1)) {
    const SplitSearch::SubtreeEntry& entry = search.memo[slot];
    if (entry.generation != search.memoGeneration) return slot;
    if (entry.freeSet == freeSet && entry.highLow == highLow && entry.level == level) return slot;
  }
}

void GrowSubtreeTable(SplitSearch& search) {
  std::vector<SplitSearch::SubtreeEntry> old(search.memo.size() * 2);
  old.swap(search.memo);
  for (const SplitSearch::SubtreeEntry& entry : old)
    if (entry.generation == search.memoGeneration)
      search.memo[FindSlot(search, entry.freeSet, entry.highLow, entry.level)] = entry;
}

void ForgetSubtrees(SplitSearch& search) {
  ++search.memoGeneration;
  search.memoCount = 0;
  search.memoPool.clear();
}

// The first comparison with the member list of this team number, for every subtree being recorded
// that has not compared with it yet (the innermost ones; the outer ones began earlier and saw more).
inline void NoteComparison(SplitSearch& search, int team, uint64_t compared, bool equal) {
  uint64_t frames = search.activeFrames & ((uint64_t{2} << team) - 1);
  while (frames != 0) {
    const int level = 63 - std::countl_zero(frames);
    SplitSearch::SubtreeFrame& frame = search.frames[static_cast<size_t>(level)];
    const uint64_t bit = uint64_t{1} << team;
    if (frame.seen & bit) return;
    frame.seen |= bit;
    if (equal) frame.equal |= bit;
    frame.compared[static_cast<size_t>(team)] = compared;
    frames &= ~(uint64_t{1} << level);
  }
}

void StartRecording(SplitSearch& search, int level) {
  SplitSearch::SubtreeFrame& frame = search.frames[static_cast<size_t>(level)];
  frame.seen = 0;
  frame.equal = 0;
  search.activeFrames |= uint64_t{1} << level;
}

// A remembered subtree for this boundary whose inherited comparisons come out as before: its effect on
// the member lists is replayed and true given. Otherwise the subtree is to be walked, and is recorded.
bool ReplaySubtree(SplitSearch& search, int level, uint64_t freeSet, float high, float low) {
  const SplitSearch::SubtreeEntry& entry = search.memo[FindSlot(search, freeSet, HighLowBits(high, low), level)];
  if (entry.generation != search.memoGeneration) {
    StartRecording(search, level);
    return false;
  }
  const uint64_t* pool = search.memoPool.data() + entry.poolStart;
  size_t k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2) {
    const int team = std::countr_zero(bits);
    const bool equal = (entry.equal >> team) & 1;
    if ((search.lastMask[static_cast<size_t>(team)] == pool[k]) != equal) {
      StartRecording(search, level);
      return false;
    }
  }
  k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2) {
    const int team = std::countr_zero(bits);
    NoteComparison(search, team, pool[k], (entry.equal >> team) & 1);
  }
  k = 0;
  for (uint64_t bits = entry.seen; bits != 0; bits &= bits - 1, k += 2)
    search.lastMask[static_cast<size_t>(std::countr_zero(bits))] = pool[k + 1];
  ++search.memoHits;
  return true;
}

// The subtree below this boundary was walked to its end without a new best split: remember it.
void RememberSubtree(SplitSearch& search, int level, uint64_t freeSet, float high, float low) {
  search.activeFrames &= ~(uint64_t{1} << level);
  const SplitSearch::SubtreeFrame& frame = search.frames[static_cast<size_t>(level)];
  if (search.memoCount * 4 >= search.memo.size() * 3) {
    if (search.memo.size() < MEMO_MOST_SLOTS) GrowSubtreeTable(search);
    else ForgetSubtrees(search);
  }
  if (search.memoPool.size() >= MEMO_POOL_LIMIT) ForgetSubtrees(search);
  const uint64_t highLow = HighLowBits(high, low);
  const size_t slot = FindSlot(search, freeSet, highLow, level);
  SplitSearch::SubtreeEntry& entry = search.memo[slot];
  if (entry.generation != search.memoGeneration) ++search.memoCount;
  entry = {freeSet, highLow, search.memoGeneration, level, frame.seen, frame.equal, search.memoPool.size()};
  for (uint64_t bits = frame.seen; bits != 0; bits &= bits - 1) {
    const auto team = static_cast<size_t>(std::countr_zero(bits));
    search.memoPool.push_back(frame.compared[team]);
    search.memoPool.push_back(search.lastMask[team]);
  }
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
  // Team T-1 was just accepted at this depth: choose team T from its member sets. Gives true with the
  // new best split recorded; otherwise the last team's positions count as exhausted, and the walk goes
  // on as if it had stepped back to this depth (the next call of the loop rejects its entry).
  auto ChooseLastTeamHere = [&](int teamEndDepth) {
    float total = 0;
    if (!ChooseLastTeam(search, freeSet, high[teamCount - 1], low[teamCount - 1], points, total)) {
      ++depth;
      order[depth] = 64;  // past every entry: the loop steps back at once
      return false;
    }
    const int* best = search.candidate.data();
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
      if constexpr (SMALL) {
        const int above = teamEnd[depth];
        if (above != 0 && ((search.activeFrames >> (above + 1)) & 1))
          RememberSubtree(search, above + 1, freeSet, high[above], low[above]);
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
        if (SMALL && search.lastTeamBySets && teamCount == 2) {
          if (ChooseLastTeamHere(depth)) return SearchStatus::NewBest;
          continue;
        }
      } else {
        const float teamHigh = sum > high[team - 1] ? sum : high[team - 1];
        const float teamLow = sum < low[team - 1] ? sum : low[team - 1];
        const float difference = teamHigh - teamLow;
        bool rejected = !(difference < limit);
        if (!rejected) {
          if constexpr (SMALL) {
            rejected = memberMask[depth] == lastMask[team];
            if (search.activeFrames != 0) NoteComparison(search, team, memberMask[depth], rejected);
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
        if (SMALL && search.lastTeamBySets && team == teamCount - 1) {
          if (ChooseLastTeamHere(depth)) return SearchStatus::NewBest;
          continue;
        }
        if (team == teamCount) {
          save();
          RecordNewBest(search, difference);
          return SearchStatus::NewBest;
        }
      }
      if (SMALL && team + 1 <= search.memoTopLevel && ReplaySubtree(search, team + 1, freeSet, high[team], low[team])) {
        ++depth;
        order[depth] = 64;  // the subtree is known to find nothing: the loop steps back at once
        continue;
      }
    }
    ++depth;
  }
}

// The choice from member sets is one uninterrupted step, so it is taken only where it stays short: few
// member sets, and with inexact sums few orders of one set.
bool LastTeamBySetsPays(int groupSize, int freeCount, bool exactSums) {
  double sets = 1;
  for (int k = 1; k <= groupSize; ++k) sets = sets * (freeCount - groupSize + k) / k;
  double orders = 1;
  if (!exactSums)
    for (int k = 2; k <= groupSize; ++k) orders *= k;
  return sets * orders <= 20000;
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
  search.freeEntries.assign(static_cast<size_t>(n) + 1, 0);
  search.choice.assign(static_cast<size_t>(groupSize), 0);
  search.candidate.assign(static_cast<size_t>(groupSize), 0);
  search.exactSums = SumsAreExact(ratings);
  if (n <= 64) {
    search.memoTopLevel = search.teamCount - 1;
    search.memo.assign(MEMO_FIRST_SLOTS, {});
    search.frames.assign(teams, {});
    for (auto& frame : search.frames) frame.compared.assign(teams, 0);
  }
  search.lastTeamBySets = n <= 64 && LastTeamBySetsPays(groupSize, n - (search.teamCount - 1) * groupSize, search.exactSums);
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
