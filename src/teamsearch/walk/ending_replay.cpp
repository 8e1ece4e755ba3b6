// The effect of a refuted subtree on the member lists, without walking it: searched from the
// subtree's ends, or replayed team by team, each undone when it outgrows its budget.
#include "teamsearch/walk/ending_cut.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "teamsearch/walk/subtree_search.h"
#include "teamsearch/walk/team_passers.h"
#include "teamsearch/walk/walk_state.h"

namespace korvala {

namespace {

// The last two teams below a refuted boundary, with the passing orders of the first of them in
// cuts.passers[level], in walk order. An order is accepted when its members differ from those of the
// passing order before it (the first: from the inherited list); below an accepted order only the first
// and the last passing order of the last team matter. So the comparisons the subtree shows and the
// lists it leaves come from the ends of the list alone.
void ReplayLastTwo(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  CutState& cuts = state.cuts;
  const PasserList& passers = cuts.passers[static_cast<size_t>(level)];
  uint64_t* lastMembers = state.lastMembers.data();
  if (passers.size() == 0) return;
  const uint64_t inherited = lastMembers[level];
  auto accepted = [&](size_t k) { return passers.at(k).members != (k == 0 ? inherited : passers.at(k - 1).members); };
  auto below = [&](size_t k) {
    const float total = passers.at(k).total;
    return PassingEnds(state, limit, level + 1, freeSet & ~passers.at(k).members, total > high ? total : high,
                       total < low ? total : low);
  };
  const bool recording = state.memo.activeFrames != 0;
  if (recording) NoteComparison(state.memo, level, passers.at(0).members, !accepted(0));
  size_t firstBelow = passers.size();
  for (size_t k = 0; k < passers.size(); ++k) {
    if (!accepted(k)) continue;
    const Ends ends = below(k);
    if (OutOfSteps(cuts.steps)) return;
    if (!ends.found) continue;
    if (recording) NoteComparison(state.memo, level + 1, ends.first, ends.first == lastMembers[level + 1]);
    firstBelow = k;
    break;
  }
  if (firstBelow < passers.size()) {
    for (size_t k = passers.size(); k-- > firstBelow;) {
      if (!accepted(k)) continue;
      const Ends ends = below(k);
      if (OutOfSteps(cuts.steps)) return;
      if (!ends.found) continue;
      lastMembers[level + 1] = ends.last;
      break;
    }
  }
  lastMembers[level] = passers.at(passers.size() - 1).members;
}

void ReplayLevel(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  CutState& cuts = state.cuts;
  if (level >= cuts.view.teamCount) return;  // the last team never passes: that would be a new best split
  // Teams too large for keys are taken one order at a time, as the walk makes them.
  const bool bySets = cuts.view.groupSize <= KEY_MOST_PLACES;
  BlockCursor orders;
  uint64_t* lastMembers = state.lastMembers.data();
  PasserList& passers = cuts.passers[static_cast<size_t>(level)];
  // When no two teams fit the window, no team below this one passes, and only the first and the last
  // passing order here matter: the first is compared with the inherited list, the last is left behind.
  if (level == cuts.view.teamCount - 1 || EndingRefutedBelow(cuts, freeSet, 2, high, low, limit)) {
    uint64_t first = 0;
    uint64_t last = 0;
    if (bySets) {
      const Ends ends = PassingEnds(state, limit, level, freeSet, high, low);
      if (!ends.found) return;
      first = ends.first;
      last = ends.last;
    } else {
      BlockOrder order;
      orders.Open(state, limit, freeSet, high, low, false);
      if (!orders.Take(order)) return;
      first = order.members;
      orders.Open(state, limit, freeSet, high, low, true);
      if (!orders.Take(order)) return;
      last = order.members;
    }
    if (OutOfSteps(cuts.steps)) return;
    if (state.memo.activeFrames != 0) NoteComparison(state.memo, level, first, first == lastMembers[level]);
    lastMembers[level] = last;
    return;
  }
  auto walkBelow = [&](uint64_t members, float total) {
    const bool equal = members == lastMembers[level];
    if (state.memo.activeFrames != 0) NoteComparison(state.memo, level, members, equal);
    if (equal) return false;
    lastMembers[level] = members;
    // Below this team, as in the walk: a remembered subtree is replayed, and one replayed here is remembered.
    const int next = level + 1;
    const uint64_t rest = freeSet & ~members;
    const float nextHigh = total > high ? total : high;
    const float nextLow = total < low ? total : low;
    SubtreeMemo& memo = state.memo;
    if (next <= memo.topLevel && ReplaySubtree(memo, lastMembers, next, rest, nextHigh, nextLow)) return false;
    ReplayLevel(state, limit, next, rest, nextHigh, nextLow);
    if (OutOfSteps(cuts.steps)) return true;
    if ((memo.activeFrames >> next) & 1) RememberSubtree(memo, lastMembers, next, rest, nextHigh, nextLow);
    return false;
  };
  if (!bySets) {
    orders.Open(state, limit, freeSet, high, low, false);
    for (BlockOrder order; orders.Take(order);)
      if (walkBelow(order.members, order.total)) return;
    return;
  }
  CollectPassers(state, freeSet, high, low, limit, TeamWindow(cuts.view, high, low, limit), Passers::Sorted, passers);
  if (OutOfSteps(cuts.steps)) return;
  if (level == cuts.view.teamCount - 2) return ReplayLastTwo(state, limit, level, freeSet, high, low);
  for (size_t k = 0; k < passers.size(); ++k)
    if (walkBelow(passers.at(k).members, passers.at(k).total)) return;
}

// Keeps what a replay from team first on may change: the member lists from there on and the
// recordings of the subtrees around it.
void SaveForUndo(WalkState& state, size_t first) {
  ReplayUndo& undo = state.cuts.undo;
  const SubtreeMemo& memo = state.memo;
  undo.first = first;
  undo.frames = memo.activeFrames;
  undo.lists.assign(state.lastMembers.begin() + static_cast<ptrdiff_t>(first), state.lastMembers.end());
  undo.recordings.clear();
  for (uint64_t bits = undo.frames; bits != 0; bits &= bits - 1) {
    const SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(std::countr_zero(bits))];
    undo.recordings.push_back(frame.seen);
    undo.recordings.push_back(frame.equal);
    undo.recordings.insert(undo.recordings.end(), frame.compared.begin() + static_cast<ptrdiff_t>(first), frame.compared.end());
  }
}

// Puts back what SaveForUndo kept.
void Undo(WalkState& state) {
  const ReplayUndo& undo = state.cuts.undo;
  SubtreeMemo& memo = state.memo;
  const size_t first = undo.first;
  const size_t teams = state.lastMembers.size();
  std::copy(undo.lists.begin(), undo.lists.end(), state.lastMembers.begin() + static_cast<ptrdiff_t>(first));
  memo.activeFrames = undo.frames;
  size_t k = 0;
  for (uint64_t bits = undo.frames; bits != 0; bits &= bits - 1) {
    SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(std::countr_zero(bits))];
    frame.seen = undo.recordings[k++];
    frame.equal = undo.recordings[k++];
    std::copy(undo.recordings.begin() + static_cast<ptrdiff_t>(k), undo.recordings.begin() + static_cast<ptrdiff_t>(k + teams - first),
              frame.compared.begin() + static_cast<ptrdiff_t>(first));
    k += teams - first;
  }
  assert(k == undo.recordings.size());
}

// Below a boundary with fewer unplaced entries than this, the replay, which finds the subtrees below
// in the memo, is quicker than the search: the search gets the small budget there.
constexpr int SMALL_SUBTREE = 15;

}  // namespace

bool ReplayRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low,
                         uint64_t& steps) {
  SaveForUndo(state, static_cast<size_t>(level));
  CutState& cuts = state.cuts;
  const LongStepBudgets& budgets = state.budgets;
  // The search first; when it gives up, the replay, which finds the subtrees below in the memo; when
  // that gives up too, the walk.
  const bool small = std::popcount(freeSet) < SMALL_SUBTREE;
  StartSteps(cuts.steps, small ? budgets.smallSubtreeSearch : budgets.subtreeSearch);
  const bool searched = SearchRefutedEnding(state, limit, level, freeSet, high, low);
  steps += cuts.steps.count;
  if (searched) return true;
  // A search that gives up has written no member list, only recordings.
  assert(std::equal(cuts.undo.lists.begin(), cuts.undo.lists.end(), state.lastMembers.begin() + level));
  Undo(state);
  if (cuts.steps.stopped) return false;  // the walk stops: no replay
  StartSteps(cuts.steps, budgets.replay);
  ReplayLevel(state, limit, level, freeSet, high, low);
  steps += cuts.steps.count;
  if (!OutOfSteps(cuts.steps)) return true;
  Undo(state);
  return false;
}

}  // namespace korvala
