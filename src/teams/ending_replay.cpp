// The effect of a refuted subtree on the member lists, without walking it: read from the subtree's
// ends, replayed team by team, each undone when it outgrows its budget.
#include "teams/ending_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "teams/team_difference.h"
#include "teams/walk_state.h"

namespace korvala {

namespace {

// The orders of one team at one level, tried as the walk tries them (candidates in ascending entry
// order, or in descending order to find the last one first), totals added in position order; an
// order is given to visit when it passes the difference test with the teams above. Partial orders
// whose exact sum cannot reach the window are skipped.
struct TeamOrders {
  const float* rating;
  int groupSize;
  float high;
  float low;
  float limit;
  Window window;
  double error;
  double least[65];
  double most[65];
  bool descending;

  uint64_t* steps;
  uint64_t budget;

  template <typename Visit>
  bool Each(Visit& visit, int position, uint64_t available, float sum, uint64_t members) {
    if (++*steps > budget) return true;
    if (position == groupSize) {
      return PassesDifference(sum, high, low, limit) && visit(members, sum);
    }
    const int open = groupSize - position - 1;
    for (uint64_t bits = available; bits != 0;) {
      const int bit = descending ? 63 - std::countl_zero(bits) : std::countr_zero(bits);
      bits &= ~(uint64_t{1} << bit);
      const int entry = bit + 1;
      const float next = sum + rating[entry];
      const double reach = static_cast<double>(next);
      if (reach + most[open] + error <= window.low || reach + least[open] - error >= window.high) continue;
      if (Each(visit, position + 1, available & ~(uint64_t{1} << bit), next, members | (uint64_t{1} << bit))) return true;
    }
    return false;
  }
};

// Entries of a team order packed six bits each, first position highest: ascending keys are the
// walk's order of trying them.
constexpr int KEY_MOST_PLACES = 6;

// Which orders CollectPassers gives: all of them, sorted into walk order, or the first and the last of
// each set.
enum class Passers { Sorted, Ends };

inline uint64_t OrderKey(const int* order, int g, uint64_t set) {
  uint64_t key = 0;
  for (int place = 0; place < g; ++place) key = key << 6 | static_cast<uint64_t>(order[place] - 1);
  return key << PasserList::SET_BITS | set;
}

inline float OrderTotal(const float* rating, const int* order, int g) {
  float sum = 0.0f;
  for (int place = 0; place < g; ++place) sum = sum + rating[order[place]];
  return sum;
}

// The order after this one of the same members, in walk order or against it; false past the last.
inline bool StepOrder(int* order, int g, bool backward) {
  return backward ? std::prev_permutation(order, order + g) : std::next_permutation(order, order + g);
}

// From this order on, in walk order or against it, the first order of the same members that passes
// the difference test, tested as the walk tests it: true with the order and its total.
bool SeekPassingOrder(EndingBounds& bounds, const float* rating, int* order, bool backward, float high, float low,
                      float limit, float& total) {
  const int g = bounds.groupSize;
  do {
    ++bounds.replaySteps;
    total = OrderTotal(rating, order, g);
    if (PassesDifference(total, high, low, limit)) return true;
  } while (StepOrder(order, g, backward));
  return false;
}

// The orders of one team that pass the difference test, from its member sets: the sets whose exact
// sum lies inside the window (chosen over the unplaced ratings in ascending order, where the least and
// the most the open places can add are sums of neighbours), then the orders of such a set tested as
// the walk tests them, as many as the kind of list asks for.
void CollectPassers(WalkState& state, uint64_t freeSet, float high, float low, float limit, const Window& window,
                    Passers kind, PasserList& passers) {
  const bool endsOnly = kind == Passers::Ends;
  EndingBounds& bounds = state.ending;
  const int g = bounds.groupSize;
  const float* rating = state.chooser.ratings.data();
  int entries[64];
  double sums[65];
  int count = 0;
  sums[0] = 0;
  for (int entry : bounds.byRating)
    if ((freeSet >> (entry - 1)) & 1) {
      entries[count] = entry;
      sums[count + 1] = sums[count] + bounds.rating[static_cast<size_t>(entry)];
      ++count;
    }
  passers.keys.clear();
  passers.sets.clear();
  auto passes = [&](float total) { return PassesDifference(total, high, low, limit); };
  auto emit = [&](uint64_t members) {
    int order[KEY_MOST_PLACES];
    int k = 0;
    for (uint64_t bits = members; bits != 0; bits &= bits - 1) order[k++] = std::countr_zero(bits) + 1;
    const auto set = static_cast<uint64_t>(passers.sets.size());
    auto keyOf = [&] { return OrderKey(order, g, set); };
    auto total = [&] { return OrderTotal(rating, order, g); };
    if (state.exactSums) {
      const float sum = total();
      if (!passes(sum)) return;
      passers.sets.push_back({members, sum});
      if (endsOnly) {
        passers.keys.push_back(keyOf());
        std::reverse(order, order + g);
        passers.keys.push_back(keyOf());
        return;
      }
      do {
        ++bounds.replaySteps;
        passers.keys.push_back(keyOf());
      } while (std::next_permutation(order, order + g));
      return;
    }
    // Inexact sums: each order is tested, and kept with the total the walk computes for it; for the
    // ends only the first passing order from either side.
    if (endsOnly) {
      int reversed[KEY_MOST_PLACES];
      std::reverse_copy(order, order + g, reversed);
      for (int* at : {order, reversed}) {
        float sum = 0;
        if (!SeekPassingOrder(bounds, rating, at, at == reversed, high, low, limit, sum)) continue;
        passers.keys.push_back(OrderKey(at, g, passers.sets.size()));
        passers.sets.push_back({members, sum});
      }
      return;
    }
    do {
      ++bounds.replaySteps;
      const float sum = total();
      if (passes(sum)) {
        const auto index = static_cast<uint64_t>(passers.sets.size());
        passers.sets.push_back({members, sum});
        passers.keys.push_back(OrderKey(order, g, index));
      }
    } while (std::next_permutation(order, order + g));
  };
  // Chooses the member at the given place from index from on, the exact sum so far given.
  auto choose = [&](auto& self, int place, int from, double sum, uint64_t members) -> void {
    if (place == g) {
      if (sum > window.low && sum < window.high) emit(members);
      return;
    }
    const int open = g - place - 1;
    for (int index = from; index <= count - open - 1; ++index) {
      if (++bounds.replaySteps > bounds.replayBudget) return;  // the replay is undone anyway
      const double with = sum + (sums[index + 1] - sums[index]);
      if (with + (sums[index + 1 + open] - sums[index + 1]) >= window.high) return;
      if (with + (sums[count] - sums[count - open]) <= window.low) continue;
      self(self, place + 1, index + 1, with, members | (uint64_t{1} << (entries[index] - 1)));
    }
  };
  choose(choose, 0, 0, 0.0, 0);
  if (kind == Passers::Sorted) std::sort(passers.keys.begin(), passers.keys.end());
}

// The first and the last passing order of a team whose ending admits no second team (found false
// when there is none).
struct Ends {
  bool found = false;
  uint64_t first = 0;
  uint64_t last = 0;
};

Ends CollectEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

Ends PassingEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  EndingBounds& bounds = state.ending;
  const uint64_t highLow = HighLowBits(high, low);
  const auto limitBits = std::bit_cast<uint32_t>(limit);
  EndingBounds::EndsSlot& slot = bounds.ends[SubtreeHash(freeSet, highLow, limitBits) & (bounds.ends.size() - 1)];
  if (slot.used && slot.freeSet == freeSet && slot.highLow == highLow && slot.limit == limitBits)
    return {slot.found, slot.first, slot.last};
  const Ends ends = CollectEnds(state, limit, level, freeSet, high, low);
  // A collection cut short by the budget is incomplete: not remembered.
  if (bounds.replaySteps <= bounds.replayBudget) slot = {freeSet, highLow, limitBits, true, ends.found, ends.first, ends.last};
  return ends;
}

Ends CollectEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  EndingBounds& bounds = state.ending;
  PasserList& passers = bounds.passers[static_cast<size_t>(level)];
  CollectPassers(state, freeSet, high, low, limit, TeamWindow(bounds, high, low, limit), Passers::Ends, passers);
  if (passers.size() == 0) return {};
  const auto [least, most] = std::minmax_element(passers.keys.begin(), passers.keys.end());
  const auto setMask = (uint64_t{1} << PasserList::SET_BITS) - 1;
  return {true, passers.sets[*least & setMask].members, passers.sets[*most & setMask].members};
}

// The last two teams below a refuted boundary, with the passing orders of the first of them in
// bounds.passers[level], in walk order. An order is accepted when its members differ from those of the
// passing order before it (the first: from the inherited list); below an accepted order only the first
// and the last passing order of the last team matter. So the comparisons the subtree shows and the
// lists it leaves come from the ends of the list alone.
void ReplayLastTwo(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  EndingBounds& bounds = state.ending;
  const PasserList& passers = bounds.passers[static_cast<size_t>(level)];
  uint64_t* lastMask = state.lastMask.data();
  if (passers.size() == 0) return;
  const uint64_t inherited = lastMask[level];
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
    if (bounds.replaySteps > bounds.replayBudget) return;
    if (!ends.found) continue;
    if (recording) NoteComparison(state.memo, level + 1, ends.first, ends.first == lastMask[level + 1]);
    firstBelow = k;
    break;
  }
  if (firstBelow < passers.size()) {
    for (size_t k = passers.size(); k-- > firstBelow;) {
      if (!accepted(k)) continue;
      const Ends ends = below(k);
      if (bounds.replaySteps > bounds.replayBudget) return;
      if (!ends.found) continue;
      lastMask[level + 1] = ends.last;
      break;
    }
  }
  lastMask[level] = passers.at(passers.size() - 1).members;
}

void ReplayLevel(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  EndingBounds& bounds = state.ending;
  if (level >= bounds.teamCount) return;  // the last team never passes: that would be a new best split
  TeamOrders orders{state.chooser.ratings.data(), bounds.groupSize, high, low, limit, TeamWindow(bounds, high, low, limit),
                    bounds.teamError, {}, {}, false, &bounds.replaySteps, bounds.replayBudget};
  const bool bySets = bounds.groupSize <= KEY_MOST_PLACES;
  if (!bySets) RestSums(bounds, freeSet, bounds.groupSize, orders.least, orders.most);
  uint64_t* lastMask = state.lastMask.data();
  PasserList& passers = bounds.passers[static_cast<size_t>(level)];
  // When no two teams fit the window, no team below this one passes, and only the first and the last
  // passing order here matter: the first is compared with the inherited list, the last is left behind.
  if (level == bounds.teamCount - 1 || EndingRefuted(bounds, freeSet, 2, orders.window)) {
    uint64_t first = 0;
    uint64_t last = 0;
    if (bySets) {
      const Ends ends = PassingEnds(state, limit, level, freeSet, high, low);
      if (!ends.found) return;
      first = ends.first;
      last = ends.last;
    } else {
      auto take = [&](uint64_t members, float) {
        last = members;
        return true;
      };
      if (!orders.Each(take, 0, freeSet, 0.0f, 0) || bounds.replaySteps > bounds.replayBudget) return;
      first = last;
      orders.descending = true;
      orders.Each(take, 0, freeSet, 0.0f, 0);
    }
    if (bounds.replaySteps > bounds.replayBudget) return;
    if (state.memo.activeFrames != 0) NoteComparison(state.memo, level, first, first == lastMask[level]);
    lastMask[level] = last;
    return;
  }
  auto walkBelow = [&](uint64_t members, float total) {
    const bool equal = members == lastMask[level];
    if (state.memo.activeFrames != 0) NoteComparison(state.memo, level, members, equal);
    if (equal) return false;
    lastMask[level] = members;
    // Below this team, as in the walk: a remembered subtree is replayed, and one replayed here is remembered.
    const int next = level + 1;
    const uint64_t rest = freeSet & ~members;
    const float nextHigh = total > high ? total : high;
    const float nextLow = total < low ? total : low;
    SubtreeMemo& memo = state.memo;
    if (next <= memo.topLevel && ReplaySubtree(memo, lastMask, next, rest, nextHigh, nextLow)) return false;
    ReplayLevel(state, limit, next, rest, nextHigh, nextLow);
    if (state.ending.replaySteps > bounds.replayBudget) return true;
    if ((memo.activeFrames >> next) & 1) RememberSubtree(memo, lastMask, next, rest, nextHigh, nextLow);
    return false;
  };
  if (!bySets) {
    orders.Each(walkBelow, 0, freeSet, 0.0f, 0);
    return;
  }
  CollectPassers(state, freeSet, high, low, limit, orders.window, Passers::Sorted, passers);
  if (bounds.replaySteps > bounds.replayBudget) return;
  if (level == bounds.teamCount - 2) return ReplayLastTwo(state, limit, level, freeSet, high, low);
  for (size_t k = 0; k < passers.size(); ++k)
    if (walkBelow(passers.at(k).members, passers.at(k).total)) return;
}

// One passing order of a team in a reading, with what the teams down to it leave.
struct ReadOrder {
  uint64_t key = 0;
  uint64_t members = 0;
  uint64_t rest = 0;
  float high = 0;
  float low = 0;
};

// The passing orders of one block (the teams above it fixed) in the direction of reading, one at a
// time, made as the walk makes them: position by position, candidates in ascending entry order (or
// descending against walk order), partial totals that cannot reach the window skipped.
class BlockCursor {
 public:
  void Open(WalkState& state, float limit, uint64_t rest, float high, float low, bool backward) {
    EndingBounds& bounds = state.ending;
    bounds_ = &bounds;
    rating_ = state.chooser.ratings.data();
    groupSize_ = bounds.groupSize;
    rest_ = rest;
    high_ = high;
    low_ = low;
    limit_ = limit;
    backward_ = backward;
    window_ = TeamWindow(bounds, high, low, limit);
    RestSums(bounds, rest, groupSize_, least_, most_);
    ahead_ = false;
    place_ = 0;
    used_ = 0;
    partial_[0] = 0.0f;
    chosen_[0] = backward ? 65 : 0;
  }

  // Against walk order, from the order the walk tries just before the order of key.
  void OpenBefore(WalkState& state, float limit, uint64_t rest, float high, float low, uint64_t key) {
    Open(state, limit, rest, high, low, true);
    uint64_t packed = key >> PasserList::SET_BITS;
    for (int place = groupSize_ - 1; place >= 0; --place, packed >>= 6) chosen_[place] = static_cast<int>(packed & 63) + 1;
    for (int place = 0; place + 1 < groupSize_; ++place) {
      used_ |= uint64_t{1} << (chosen_[place] - 1);
      partial_[place + 1] = partial_[place] + rating_[chosen_[place]];
    }
    place_ = groupSize_ - 1;
  }

  bool Take(ReadOrder& out) {
    if (ahead_) {
      ahead_ = false;
      out = next_;
      return true;
    }
    return Pull(out);
  }

  // The order the next Take gives, without taking it.
  bool Peek(ReadOrder& out) {
    if (!ahead_) ahead_ = Pull(next_);
    out = next_;
    return ahead_;
  }

 private:
  // The entries that may follow the given one at a place: above it in walk order, below it against.
  uint64_t After(int entry) const {
    if (backward_) return entry >= 65 ? ~uint64_t{0} : entry <= 1 ? 0 : (uint64_t{1} << (entry - 1)) - 1;
    return entry >= 64 ? 0 : ~uint64_t{0} << entry;
  }

  bool Pull(ReadOrder& out) {
    for (;;) {
      ++bounds_->replaySteps;
      const int place = place_;
      const uint64_t candidates = rest_ & ~used_ & After(chosen_[place]);
      if (candidates == 0) {
        if (place == 0) {
          chosen_[0] = backward_ ? 0 : 64;  // nothing follows: every later Pull ends here at once
          return false;
        }
        place_ = place - 1;
        used_ &= ~(uint64_t{1} << (chosen_[place - 1] - 1));
        continue;
      }
      const int entry = backward_ ? 64 - std::countl_zero(candidates) : std::countr_zero(candidates) + 1;
      chosen_[place] = entry;
      const float sum = partial_[place] + rating_[entry];
      const int open = groupSize_ - place - 1;
      const double reach = static_cast<double>(sum);
      if (reach + most_[open] + bounds_->teamError <= window_.low || reach + least_[open] - bounds_->teamError >= window_.high)
        continue;
      if (open > 0) {
        used_ |= uint64_t{1} << (entry - 1);
        partial_[place + 1] = sum;
        place_ = place + 1;
        chosen_[place + 1] = backward_ ? 65 : 0;
        continue;
      }
      if (!PassesDifference(sum, high_, low_, limit_)) continue;
      out.key = OrderKey(chosen_, groupSize_, 0);
      out.members = used_ | (uint64_t{1} << (entry - 1));
      out.rest = rest_ & ~out.members;
      out.high = sum > high_ ? sum : high_;
      out.low = sum < low_ ? sum : low_;
      return true;
    }
  }

  EndingBounds* bounds_ = nullptr;
  const float* rating_ = nullptr;
  int groupSize_ = 0;
  uint64_t rest_ = 0;
  float high_ = 0;
  float low_ = 0;
  float limit_ = 0;
  bool backward_ = false;
  Window window_;
  double least_[KEY_MOST_PLACES + 1] = {};
  double most_[KEY_MOST_PLACES + 1] = {};
  int place_ = 0;
  uint64_t used_ = 0;
  int chosen_[KEY_MOST_PLACES] = {};
  float partial_[KEY_MOST_PLACES] = {};
  bool ahead_ = false;
  ReadOrder next_;
};

// The reading of a refuted subtree by search: the last passing order the walk reaches at a level is
// found against walk order, the first one in walk order, each search going down only into orders that
// leave room for a passing team at every level down to the one sought. Whether an order is accepted
// depends on the passing order reached before it at its level: the one before it in its block, or for
// the first of a block the last one reached before the block, which is the same kind of search
// begun at the order above.
class SubtreeSearch {
 public:
  static constexpr int MOST_LEVELS = 34;  // team numbers up to 33, as the reading from the ends

  SubtreeSearch(WalkState& state, float limit, int top, uint64_t freeSet, float high, float low)
      : state_(state), bounds_(state.ending), limit_(limit), top_(top) {
    root_.rest = freeSet;
    root_.high = high;
    root_.low = low;
    for (int k = 0; k < MOST_LEVELS; ++k) inherited_[k] = k < static_cast<int>(state.lastMask.size()) ? state.lastMask[static_cast<size_t>(k)] : 0;
  }

  bool GaveUp() const { return bounds_.replaySteps > bounds_.replayBudget; }

  // The members of the last passing order the walk reaches at level target; false when it reaches none.
  bool Last(int target, uint64_t& members) {
    BlockCursor cursor;
    cursor.Open(state_, limit_, root_.rest, root_.high, root_.low, true);
    return SearchBackward(target, top_, cursor, members);
  }

  // The same for the first one it reaches.
  bool First(int target, uint64_t& members) {
    BlockCursor cursor;
    cursor.Open(state_, limit_, root_.rest, root_.high, root_.low, false);
    return SearchForward(target, top_, cursor, members);
  }

 private:
  const ReadOrder& Above(int level) const { return level == top_ ? root_ : path_[level - 1]; }

  // Whether a passing order follows at each of the levels below the order down to target (the
  // members lists aside): the room test first, then a search for one such chain.
  bool Reaches(const ReadOrder& order, int teams) {
    if (teams == 0) return true;
    const uint64_t highLow = HighLowBits(order.high, order.low);
    const auto limitBits = std::bit_cast<uint32_t>(limit_);
    const size_t hash = SubtreeHash(order.rest, highLow, limitBits + (uint64_t(teams) << 32));
    auto known = [&](const EndingBounds::RoomSlot& slot) {
      return slot.teams == teams && slot.freeSet == order.rest && slot.highLow == highLow && slot.limit == limitBits;
    };
    EndingBounds::RoomSlot& room = bounds_.room[hash & (bounds_.room.size() - 1)];
    ++bounds_.replaySteps;
    if (!known(room)) {
      bounds_.nodes = 0;
      const bool refuted = EndingRefuted(bounds_, order.rest, teams, TeamWindow(bounds_, order.high, order.low, limit_));
      bounds_.replaySteps += bounds_.nodes;
      room = {order.rest, highLow, limitBits, teams, !refuted};
    }
    if (!room.room || teams == 1) return room.room;
    EndingBounds::RoomSlot& chain = bounds_.chains[hash & (bounds_.chains.size() - 1)];
    if (known(chain)) return chain.room;
    BlockCursor cursor;
    cursor.Open(state_, limit_, order.rest, order.high, order.low, false);
    ReadOrder next;
    bool found = false;
    while (!found && cursor.Take(next)) {
      if (GaveUp()) return true;  // no verdict: as if there were one
      found = Reaches(next, teams - 1);
    }
    if (GaveUp()) return true;
    chain = {order.rest, highLow, limitBits, teams, found};
    return found;
  }

  // Whether the order, reached at level with the order reached before it in its block (if any), is
  // accepted: its members differ from those of that one, or, first in its block, from the last
  // reached before the block (the inherited list when there is none).
  bool Accepted(int level, const ReadOrder& order, bool hasBefore, const ReadOrder& before) {
    if (hasBefore) return order.members != before.members;
    uint64_t previous = inherited_[level];
    if (level > top_) {
      uint64_t found = 0;
      if (LastBefore(level, level - 1, found)) previous = found;
    }
    return order.members != previous;
  }

  // The last order reached at level target before the order path_[at] (target > at), searching the
  // orders before it in its block, then those before the orders above it.
  bool LastBefore(int target, int at, uint64_t& members) {
    for (int level = at; level >= top_; --level) {
      if (GaveUp()) return false;
      const ReadOrder& above = Above(level);
      BlockCursor cursor;
      cursor.OpenBefore(state_, limit_, above.rest, above.high, above.low, path_[level].key);
      // The search below rewrites path_ from level on; what it held is put back before going up.
      ReadOrder kept[MOST_LEVELS];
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
    ReadOrder order;
    while (cursor.Take(order)) {
      if (GaveUp()) return false;
      if (level == target) {
        members = order.members;
        return true;
      }
      if (!Reaches(order, target - level)) continue;
      ReadOrder before;
      const bool hasBefore = cursor.Peek(before);
      path_[level] = order;
      if (!Accepted(level, order, hasBefore, before)) continue;
      path_[level] = order;
      if (level + 1 == target) {
        const Ends ends = PassingEnds(state_, limit_, target, order.rest, order.high, order.low);
        if (ends.found) {
          members = ends.last;
          return true;
        }
        continue;
      }
      BlockCursor below;
      below.Open(state_, limit_, order.rest, order.high, order.low, true);
      if (SearchBackward(target, level + 1, below, members)) return true;
    }
    return false;
  }

  bool SearchForward(int target, int level, BlockCursor& cursor, uint64_t& members) {
    ReadOrder order;
    ReadOrder before;
    bool hasBefore = false;
    while (cursor.Take(order)) {
      if (GaveUp()) return false;
      if (level == target) {
        members = order.members;
        return true;
      }
      path_[level] = order;
      if (Reaches(order, target - level) && Accepted(level, order, hasBefore, before)) {
        path_[level] = order;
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
  EndingBounds& bounds_;
  float limit_;
  int top_;
  ReadOrder root_;
  ReadOrder path_[MOST_LEVELS];
  uint64_t inherited_[MOST_LEVELS];
};

// The refuted subtree at level read by search instead of replayed: the comparisons with the inherited
// lists first (when a subtree is being recorded), then the lists left behind. False when the search
// outgrew its budget; nothing has been changed then but the recordings, which the caller undoes.
bool ReadRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  EndingBounds& bounds = state.ending;
  if (bounds.groupSize > KEY_MOST_PLACES || bounds.teamCount > 33 || level >= bounds.teamCount) return false;
  // When not even teams teams below the boundary fit the window, no order passes from level + teams - 1
  // on: the reading stops above that level and need not search it to its end.
  int deepest = bounds.teamCount - 1;
  const Window window = TeamWindow(bounds, high, low, limit);
  for (int teams = 1; level + teams - 1 < deepest; ++teams)
    if (EndingRefuted(bounds, freeSet, teams, window)) {
      deepest = level + teams - 2;
      break;
    }
  if (deepest < level) return true;  // not one team passes: nothing is compared or written
  uint64_t* lastMask = state.lastMask.data();
  SubtreeSearch search(state, limit, level, freeSet, high, low);
  if (state.memo.activeFrames != 0) {
    for (int k = level; k <= deepest; ++k) {
      uint64_t first = 0;
      const bool found = search.First(k, first);
      if (search.GaveUp()) return false;
      if (!found) break;
      NoteComparison(state.memo, k, first, first == lastMask[k]);
    }
  }
  // A level that no order reaches has none reached below it either.
  uint64_t left[SubtreeSearch::MOST_LEVELS];
  int reached = level - 1;
  for (int k = level; k <= deepest; ++k) {
    const bool found = search.Last(k, left[k]);
    if (search.GaveUp()) return false;
    if (!found) break;
    reached = k;
  }
  for (int k = level; k <= reached; ++k) lastMask[k] = left[k];
  return true;
}

}  // namespace

namespace {

// Puts back the member lists from team first on and the recordings saved by ReplayRefutedEnding.
void Undo(WalkState& state, size_t first, uint64_t outerFrames) {
  EndingBounds& bounds = state.ending;
  SubtreeMemo& memo = state.memo;
  const size_t teams = state.lastMask.size();
  std::copy(bounds.savedMasks.begin(), bounds.savedMasks.end(), state.lastMask.begin() + static_cast<ptrdiff_t>(first));
  memo.activeFrames = outerFrames;
  size_t k = 0;
  for (uint64_t bits = outerFrames; bits != 0; bits &= bits - 1) {
    SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(std::countr_zero(bits))];
    frame.seen = bounds.savedFrames[k++];
    frame.equal = bounds.savedFrames[k++];
    std::copy(bounds.savedFrames.begin() + static_cast<ptrdiff_t>(k), bounds.savedFrames.begin() + static_cast<ptrdiff_t>(k + teams - first),
              frame.compared.begin() + static_cast<ptrdiff_t>(first));
    k += teams - first;
  }
}

}  // namespace

bool ReplayRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low,
                         uint64_t& steps) {
  // What the replay changes, kept to undo it: the member lists from this team on and the recordings
  // of the subtrees around it.
  EndingBounds& bounds = state.ending;
  SubtreeMemo& memo = state.memo;
  const auto first = static_cast<size_t>(level);
  bounds.savedMasks.assign(state.lastMask.begin() + static_cast<ptrdiff_t>(first), state.lastMask.end());
  bounds.savedFrames.clear();
  const uint64_t outerFrames = memo.activeFrames;
  for (uint64_t bits = outerFrames; bits != 0; bits &= bits - 1) {
    const SubtreeMemo::Frame& frame = memo.frames[static_cast<size_t>(std::countr_zero(bits))];
    bounds.savedFrames.push_back(frame.seen);
    bounds.savedFrames.push_back(frame.equal);
    bounds.savedFrames.insert(bounds.savedFrames.end(), frame.compared.begin() + static_cast<ptrdiff_t>(first), frame.compared.end());
  }
  // The search first; when it gives up, the replay, which finds the subtrees below in the memo; when
  // that gives up too, the walk.
  const uint64_t replayBudget = bounds.replayBudget;
  const bool small = std::popcount(freeSet) < EndingBounds::SMALL_SUBTREE;
  bounds.replayBudget = small ? bounds.smallSearchBudget : bounds.searchBudget;
  bounds.replaySteps = 0;
  const bool read = ReadRefutedEnding(state, limit, level, freeSet, high, low);
  bounds.replayBudget = replayBudget;
  steps += bounds.replaySteps;
  if (read) return true;
  Undo(state, first, outerFrames);
  bounds.replaySteps = 0;
  ReplayLevel(state, limit, level, freeSet, high, low);
  steps += bounds.replaySteps;
  if (bounds.replaySteps <= bounds.replayBudget) return true;
  Undo(state, first, outerFrames);
  return false;
}

}  // namespace korvala
