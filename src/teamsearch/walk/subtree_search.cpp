// The search from the ends of a refuted subtree: orders made position by position as the walk makes
// them, each search going down only where a chain of passing orders reaches the level sought.
#include "teamsearch/walk/subtree_search.h"

#include <algorithm>
#include <bit>

#include "teamsearch/walk/ending_cut.h"
#include "teamsearch/walk/team_passers.h"
#include "teamsearch/walk/walk_state.h"

namespace korvala {

namespace {

// A question of the search: over more than EXACT_MOST_FREE free entries, the exact search has a short
// budget where such questions have lately not been refuted (see WideAsks).
Verdict AskInSearch(WalkState& state, uint64_t freeSet, int teams, float high, float low, float limit) {
  WideAsks& wide = state.searchWide[static_cast<size_t>(teams)];
  const Verdict verdict =
      RefuteEndingBelow(state.cuts, freeSet, teams, high, low, limit, wide.Steps(freeSet, IN_SEARCH_EXACT_STEPS), true);
  wide.Note(freeSet, verdict);
  return verdict;
}

// The search of a refuted subtree from its ends: the last passing order the walk reaches at a level is
// found against walk order, the first one in walk order, each search going down only into orders that
// leave room for a passing team at every level down to the one sought. Whether an order is accepted
// depends on the passing order reached before it at its level: the one before it in its block, or for
// the first of a block the last one reached before the block, which is the same kind of search
// begun at the order above.
class SubtreeSearch {
 public:
  static constexpr uint64_t QUICK_STEPS = 64;  // the orders made one by one, before the collection
  static constexpr int MOST_LEVELS = 34;  // team numbers up to 33, more than a roster of 64 players has

  SubtreeSearch(WalkState& state, float limit, int top, uint64_t freeSet, float high, float low)
      : state_(state), cuts_(state.cuts), limit_(limit), top_(top) {
    root_.rest = freeSet;
    root_.high = high;
    root_.low = low;
    for (int k = 0; k < MOST_LEVELS; ++k) inherited_[k] = k < static_cast<int>(state.lastMembers.size()) ? state.lastMembers[static_cast<size_t>(k)] : 0;
  }

  bool GaveUp() { return OutOfSteps(cuts_.steps); }

  // The members of the last passing order the walk reaches at every level from top to deepest, in one
  // search against walk order (see SearchEachBackward); gives the deepest level of them, top - 1 when
  // none is reached. A level that no order reaches has none reached below it either.
  int LastOfEach(int deepest, uint64_t* members) {
    members_ = members;
    unknown_ = deepest - top_ + 1;
    for (int k = top_; k <= deepest; ++k) known_[k] = false;
    SearchEachBackward(top_, deepest, root_, top_);
    int reached = top_ - 1;
    while (reached < deepest && known_[reached + 1]) ++reached;
    return reached;
  }

  // The members of the first passing order the walk reaches at level target; false when it reaches none.
  bool First(int target, uint64_t& members) {
    if (target == top_) return EndOf(root_, true, members);
    BlockCursor cursor;
    cursor.Open(state_, limit_, root_.rest, root_.high, root_.low, false);
    return SearchForward(target, top_, cursor, members);
  }

 private:
  // The first or the last passing order of the block below the order. Where passing orders are many,
  // the orders made one by one give it at once; where they are few, the collection by member sets
  // finds it sooner.
  bool EndOf(const BlockOrder& above, bool first, uint64_t& members) {
    BlockCursor cursor;
    cursor.Open(state_, limit_, above.rest, above.high, above.low, !first);
    BlockOrder order;
    bool paused = false;
    if (cursor.TakeWithin(order, QUICK_STEPS, paused)) {
      members = order.members;
      return true;
    }
    if (!paused) return false;
    const int level = &above == &root_ ? top_ : static_cast<int>(&above - path_) + 1;
    const Ends ends = PassingEnds(state_, limit_, level, above.rest, above.high, above.low);
    members = first ? ends.first : ends.last;
    return ends.found;
  }

  const BlockOrder& Above(int level) const { return level == top_ ? root_ : path_[level - 1]; }

  // Whether a passing order follows at each of the levels below the order down to target (the
  // members lists aside): the room test first, then a search for one such chain, against walk order
  // (backward) for a search that goes that way too, so that the orders it asks about next are the
  // ones the chain search asked about first.
  bool Reaches(const BlockOrder& order, int teams, bool backward) {
    if (teams == 0) return true;
    const uint64_t highLow = HighLowBits(order.high, order.low);
    const auto limitBits = std::bit_cast<uint32_t>(limit_);
    const size_t hash = SubtreeHash(order.rest, highLow, limitBits + (uint64_t(teams) << 32));
    auto known = [&](const RoomSlot& slot) {
      return slot.teams == teams && slot.freeSet == order.rest && slot.highLow == highLow && slot.limit == limitBits;
    };
    RoomSlot& room = cuts_.caches.room.Home(hash);
    ++cuts_.steps.count;
    if (!known(room)) {
      const Verdict verdict = AskInSearch(state_, order.rest, teams, order.high, order.low, limit_);
      cuts_.steps.count += verdict.steps;
      room = {order.rest, highLow, limitBits, teams, !verdict.refuted};
    }
    if (!room.room || teams == 1) return room.room;
    RoomSlot& chain = cuts_.caches.chains.Home(hash);
    if (known(chain)) return chain.room;
    BlockCursor cursor;
    cursor.Open(state_, limit_, order.rest, order.high, order.low, backward);
    BlockOrder next;
    bool found = false;
    while (!found && cursor.Take(next)) {
      if (GaveUp()) return true;  // no verdict: as if there were one
      found = Reaches(next, teams - 1, backward);
    }
    if (GaveUp()) return true;
    chain = {order.rest, highLow, limitBits, teams, found};
    return found;
  }

  // Whether the order, reached at level with the order reached before it in its block (if any), is
  // accepted: its members differ from those of that one, or, first in its block, from the last
  // reached before the block (the inherited list when there is none).
  bool Accepted(int level, const BlockOrder& order, bool hasBefore, const BlockOrder& before) {
    if (hasBefore) return order.members != before.members;
    uint64_t previous = inherited_[level];
    if (level > top_) {
      uint64_t found = 0;
      if (LastBefore(level, level - 1, found)) previous = found;
    }
    return order.members != previous;
  }

  // Accepted for an order that a cursor going against walk order gave at level: the order before it in
  // its block is the one the cursor gives next. Leaves the order at path_[level] (which the search for
  // the one reached before its block begins from).
  bool AcceptedAgainstWalkOrder(int level, const BlockOrder& order, BlockCursor& cursor) {
    BlockOrder before;
    const bool hasBefore = cursor.Peek(before);
    path_[level] = order;
    if (!Accepted(level, order, hasBefore, before)) return false;
    path_[level] = order;
    return true;
  }

  // The last order reached at level target before the order path_[at] (target > at), searching the
  // orders before it in its block, then those before the orders above it.
  bool LastBefore(int target, int at, uint64_t& members) {
    for (int level = at; level >= top_; --level) {
      if (GaveUp()) return false;
      const BlockOrder& above = Above(level);
      BlockCursor cursor;
      cursor.OpenBefore(state_, limit_, above.rest, above.high, above.low, path_[level].key);
      // The search below rewrites path_ from level on; what it held is put back before going up.
      BlockOrder kept[MOST_LEVELS];
      std::copy(path_ + level, path_ + MOST_LEVELS, kept + level);
      const bool found = SearchBackward(target, level, cursor, members);
      std::copy(kept + level, kept + MOST_LEVELS, path_ + level);
      if (found) return true;
    }
    return false;
  }

  // Against walk order through the orders of the cursor's block at level and below them: the first
  // order met at level target is the last one the walk reaches there.
  bool SearchBackward(int target, int level, BlockCursor& cursor, uint64_t& members) {
    BlockOrder order;
    while (cursor.Take(order)) {
      if (GaveUp()) return false;
      if (level == target) {
        members = order.members;
        return true;
      }
      if (!Reaches(order, target - level, true)) continue;
      if (!AcceptedAgainstWalkOrder(level, order, cursor)) continue;
      if (level + 1 == target) {
        if (EndOf(path_[level], false, members)) return true;
        continue;
      }
      BlockCursor below;
      below.Open(state_, limit_, order.rest, order.high, order.low, true);
      if (SearchBackward(target, level + 1, below, members)) return true;
    }
    return false;
  }

  // Against walk order through the orders of the block below above, at level, and the subtrees below
  // them: every level not yet known gets the first order met there, the last one the walk reaches.
  // An order's subtree comes after it in walk order and before the order after it, so it is searched
  // right after the order is met; and only where a chain of passing orders reaches the shallowest
  // level below that is still unknown, since every level down to that one already is. reachesTo: the
  // level down to which a chain from this block is known to reach.
  void SearchEachBackward(int level, int deepest, const BlockOrder& above, int reachesTo) {
    if (unknown_ == 1 && !known_[level]) {  // the last one: found by member sets where passing orders are few
      uint64_t members = 0;
      if (EndOf(above, false, members)) {
        known_[level] = true;
        members_[level] = members;
        --unknown_;
      }
      return;
    }
    BlockCursor cursor;
    cursor.Open(state_, limit_, above.rest, above.high, above.low, true);
    BlockOrder order;
    while (cursor.Take(order)) {
      if (GaveUp()) return;
      if (!known_[level]) {
        known_[level] = true;
        members_[level] = order.members;
        --unknown_;
      }
      int shallowest = level + 1;
      while (shallowest <= deepest && known_[shallowest]) ++shallowest;
      if (shallowest > deepest) return;  // the orders before this one can change no level still unknown
      if (shallowest > reachesTo) {  // no order of the block may reach as deep: one question for them all
        if (level > top_ && !Reaches(above, shallowest - level + 1, true)) return;
        reachesTo = shallowest;
      }
      if (!Reaches(order, shallowest - level, true)) continue;
      if (!AcceptedAgainstWalkOrder(level, order, cursor)) continue;
      SearchEachBackward(level + 1, deepest, path_[level], shallowest);
      if (unknown_ == 0) return;
    }
  }

  bool SearchForward(int target, int level, BlockCursor& cursor, uint64_t& members) {
    BlockOrder order;
    BlockOrder before;
    bool hasBefore = false;
    while (cursor.Take(order)) {
      if (GaveUp()) return false;
      if (level == target) {
        members = order.members;
        return true;
      }
      path_[level] = order;
      if (Reaches(order, target - level, false) && Accepted(level, order, hasBefore, before)) {
        path_[level] = order;
        if (level + 1 == target) {
          if (EndOf(path_[level], true, members)) return true;
          before = order;
          hasBefore = true;
          continue;
        }
        BlockCursor below;
        below.Open(state_, limit_, order.rest, order.high, order.low, false);
        if (SearchForward(target, level + 1, below, members)) return true;
      }
      before = order;
      hasBefore = true;
    }
    return false;
  }

  WalkState& state_;
  CutState& cuts_;
  float limit_;
  int top_;
  BlockOrder root_;
  BlockOrder path_[MOST_LEVELS];
  uint64_t inherited_[MOST_LEVELS];
  // LastOfEach: the levels whose last order is known, their members, and how many are not yet.
  bool known_[MOST_LEVELS] = {};
  uint64_t* members_ = nullptr;
  int unknown_ = 0;
};

}  // namespace

bool SearchRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  CutState& cuts = state.cuts;
  if (cuts.view.groupSize > KEY_MOST_PLACES || cuts.view.teamCount >= SubtreeSearch::MOST_LEVELS || level >= cuts.view.teamCount) return false;
  // When not even teams teams below the boundary fit the window, no order passes from level + teams - 1
  // on: the search stops above that level and need not search it to its end.
  int deepest = cuts.view.teamCount - 1;
  for (int teams = 1; level + teams - 1 < deepest; ++teams)
    if (AskInSearch(state, freeSet, teams, high, low, limit).refuted) {
      deepest = level + teams - 2;
      break;
    }
  if (deepest < level) return true;  // not one team passes: nothing is compared or written
  uint64_t* lastMembers = state.lastMembers.data();
  SubtreeSearch search(state, limit, level, freeSet, high, low);
  if (state.memo.activeFrames != 0) {
    // Only the comparisons some recording still waits for; their cost is what recording costs.
    const uint64_t before = cuts.steps.count;
    bool gaveUp = false;
    for (int k = level; k <= deepest && !gaveUp; ++k) {
      if (NoRecordingAwaits(state.memo, k)) continue;
      uint64_t first = 0;
      const bool found = search.First(k, first);
      gaveUp = search.GaveUp();
      if (gaveUp || !found) break;
      NoteComparison(state.memo, k, first, first == lastMembers[k]);
    }
    if ((state.memo.activeFrames >> level) & 1) state.memoReturns.recording[static_cast<size_t>(level)] += cuts.steps.count - before;
    if (gaveUp) return false;
  }
  // A level that no order reaches has none reached below it either.
  uint64_t left[SubtreeSearch::MOST_LEVELS];
  const int reached = search.LastOfEach(deepest, left);
  if (search.GaveUp()) return false;
  for (int k = level; k <= reached; ++k) lastMembers[k] = left[k];
  return true;
}

}  // namespace korvala
