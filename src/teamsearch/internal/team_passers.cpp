// The passing orders of one team: member sets inside the window, their orders tested as the walk
// tests them, and the first and the last of them remembered.
#include "teamsearch/internal/team_passers.h"

#include <algorithm>
#include <bit>

#include "teamsearch/internal/team_difference.h"
#include "teamsearch/internal/walk_state.h"

namespace korvala {

namespace {

Ends CollectEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

}  // namespace

// The orders of one team that pass the difference test, from its member sets: the sets whose exact
// sum lies inside the window (chosen over the unplaced ratings in ascending order, where the least and
// the most the open places can add are sums of neighbours), then the orders of such a set tested as
// the walk tests them, as many as the kind of list asks for.
void CollectPassers(WalkState& state, uint64_t freeSet, float high, float low, float limit, const Window& window,
                    Passers kind, PasserList& passers) {
  const bool endsOnly = kind == Passers::Ends;
  CutState& cuts = state.cuts;
  const int g = cuts.view.groupSize;
  const float* rating = cuts.view.rating.data();
  int entries[64];
  double sums[65];
  int count = 0;
  sums[0] = 0;
  for (int entry : cuts.view.byRating)
    if ((freeSet >> (entry - 1)) & 1) {
      entries[count] = entry;
      sums[count + 1] = sums[count] + cuts.view.rating[static_cast<size_t>(entry)];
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
    if (cuts.view.exactSums) {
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
        ++cuts.steps.count;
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
        if (!FirstPassingOrder(rating, at, g, at == reversed, high, low, limit, sum, cuts.steps.count)) continue;
        passers.keys.push_back(OrderKey(at, g, passers.sets.size()));
        passers.sets.push_back({members, sum});
      }
      return;
    }
    do {
      ++cuts.steps.count;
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
      ++cuts.steps.count;
      if (OutOfSteps(cuts.steps)) return;  // the replay is undone anyway
      const double with = sum + (sums[index + 1] - sums[index]);
      if (with + (sums[index + 1 + open] - sums[index + 1]) >= window.high) return;
      if (with + (sums[count] - sums[count - open]) <= window.low) continue;
      self(self, place + 1, index + 1, with, members | (uint64_t{1} << (entries[index] - 1)));
    }
  };
  choose(choose, 0, 0, 0.0, 0);
  if (kind == Passers::Sorted) std::sort(passers.keys.begin(), passers.keys.end());
}

Ends PassingEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  CutState& cuts = state.cuts;
  const uint64_t highLow = HighLowBits(high, low);
  const auto limitBits = std::bit_cast<uint32_t>(limit);
  EndsSlot& slot = cuts.caches.ends.Home(SubtreeHash(freeSet, highLow, limitBits));
  if (slot.used && slot.freeSet == freeSet && slot.highLow == highLow && slot.limit == limitBits)
    return {slot.found, slot.first, slot.last};
  const Ends ends = CollectEnds(state, limit, level, freeSet, high, low);
  // A collection cut short by the budget is incomplete: not remembered.
  if (!OutOfSteps(cuts.steps)) slot = {freeSet, highLow, limitBits, true, ends.found, ends.first, ends.last};
  return ends;
}

namespace {

Ends CollectEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low) {
  CutState& cuts = state.cuts;
  PasserList& passers = cuts.passers[static_cast<size_t>(level)];
  CollectPassers(state, freeSet, high, low, limit, TeamWindow(cuts.view, high, low, limit), Passers::Ends, passers);
  if (passers.size() == 0) return {};
  const auto [least, most] = std::minmax_element(passers.keys.begin(), passers.keys.end());
  const auto setMask = (uint64_t{1} << PasserList::SET_BITS) - 1;
  return {true, passers.sets[*least & setMask].members, passers.sets[*most & setMask].members};
}

}  // namespace

void BlockCursor::Open(WalkState& state, float limit, uint64_t rest, float high, float low, bool backward) {
  CutState& cuts = state.cuts;
  cuts_ = &cuts;
  rating_ = cuts.view.rating.data();
  groupSize_ = cuts.view.groupSize;
  rest_ = rest;
  high_ = high;
  low_ = low;
  limit_ = limit;
  backward_ = backward;
  window_ = TeamWindow(cuts.view, high, low, limit);
  RestSums(cuts.view, rest, groupSize_, least_, most_);
  ahead_ = false;
  place_ = 0;
  used_ = 0;
  partial_[0] = 0.0f;
  chosen_[0] = backward ? 65 : 0;
}

void BlockCursor::OpenBefore(WalkState& state, float limit, uint64_t rest, float high, float low, uint64_t key) {
  Open(state, limit, rest, high, low, true);
  uint64_t packed = key >> PasserList::SET_BITS;
  for (int place = groupSize_ - 1; place >= 0; --place, packed >>= 6) chosen_[place] = static_cast<int>(packed & 63) + 1;
  for (int place = 0; place + 1 < groupSize_; ++place) {
    used_ |= uint64_t{1} << (chosen_[place] - 1);
    partial_[place + 1] = partial_[place] + rating_[chosen_[place]];
  }
  place_ = groupSize_ - 1;
}

bool BlockCursor::Pull(BlockOrder& out) {
  // The entries that may follow the given one at a place: above it in walk order, below it against.
  auto after = [&](int entry) {
    if (backward_) return entry >= 65 ? ~uint64_t{0} : entry <= 1 ? 0 : (uint64_t{1} << (entry - 1)) - 1;
    return entry >= 64 ? 0 : ~uint64_t{0} << entry;
  };
  for (;;) {
    if (cuts_->steps.count >= pauseAt_) {
      paused_ = true;
      return false;
    }
    ++cuts_->steps.count;
    if (OutOfSteps(cuts_->steps)) return false;
    const int place = place_;
    const uint64_t candidates = rest_ & ~used_ & after(chosen_[place]);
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
    if (reach + most_[open] + cuts_->view.teamError <= window_.low || reach + least_[open] - cuts_->view.teamError >= window_.high)
      continue;
    if (open > 0) {
      used_ |= uint64_t{1} << (entry - 1);
      partial_[place + 1] = sum;
      place_ = place + 1;
      chosen_[place + 1] = backward_ ? 65 : 0;
      continue;
    }
    if (!PassesDifference(sum, high_, low_, limit_)) continue;
    out.key = groupSize_ <= KEY_MOST_PLACES ? OrderKey(chosen_, groupSize_, 0) : 0;
    out.members = used_ | (uint64_t{1} << (entry - 1));
    out.rest = rest_ & ~out.members;
    out.total = sum;
    out.high = sum > high_ ? sum : high_;
    out.low = sum < low_ ? sum : low_;
    return true;
  }
}

}  // namespace korvala
