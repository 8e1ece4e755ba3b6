// The passing orders of one team: member sets inside the window, their orders tested as the walk
// tests them, and the first and the last of them remembered.
#include "teamsearch/walk/team_passers.h"

#include <algorithm>
#include <bit>

#include "teamsearch/walk/team_difference.h"
#include "teamsearch/walk/walk_state.h"

namespace korvala {

namespace {

Ends CollectEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

}  // namespace

namespace {

// The orders of one team that pass the difference test, from its member sets: the sets whose exact
// sum lies inside the window (chosen over the unplaced ratings in ascending order, where the least and
// the most the open places can add are sums of neighbours), then the orders of such a set tested as
// the walk tests them, as many as the kind of list asks for.
class PasserCollector {
 public:
  PasserCollector(CutState& cuts, uint64_t freeSet, float high, float low, float limit, const Window& window,
                  Passers kind, PasserList& passers)
      : cuts_(cuts), rating_(cuts.view.rating.data()), g_(cuts.view.groupSize), high_(high), low_(low),
        limit_(limit), window_(window), endsOnly_(kind == Passers::Ends), passers_(passers) {
    sums_[0] = 0;
    for (int entry : cuts.view.byRating)
      if ((freeSet >> (entry - 1)) & 1) {
        entries_[count_] = entry;
        sums_[count_ + 1] = sums_[count_] + cuts.view.Value(entry);
        ++count_;
      }
    lowestFrom_[count_] = 65;
    highestFrom_[count_] = 0;
    for (int index = count_ - 1; index >= 0; --index) {
      lowestFrom_[index] = std::min(lowestFrom_[index + 1], entries_[index]);
      highestFrom_[index] = std::max(highestFrom_[index + 1], entries_[index]);
    }
    passers.keys.clear();
    passers.sets.clear();
  }

  // Chooses the member at the given place from index from on, the exact sum so far given.
  void ChooseMember(int place, int from, double sum, uint64_t members) {
    if (place == g_) {
      if (sum > window_.low && sum < window_.high) Emit(members);
      return;
    }
    if (endsOnly_ && found_ && CannotBeAnEnd(from, members)) return;
    const int openPlaces = g_ - place - 1;
    for (int index = from; index <= count_ - openPlaces - 1; ++index) {
      ++cuts_.steps.count;
      if (OutOfSteps(cuts_.steps)) return;  // the replay is undone anyway
      const double with = sum + (sums_[index + 1] - sums_[index]);
      if (with + (sums_[index + 1 + openPlaces] - sums_[index + 1]) >= window_.high) return;
      if (with + (sums_[count_] - sums_[count_ - openPlaces]) <= window_.low) continue;
      ChooseMember(place + 1, index + 1, with, members | (uint64_t{1} << (entries_[index] - 1)));
    }
  }

 private:
  bool Passes(float total) const { return PassesDifference(total, high_, low_, limit_); }

  // For the ends only: whether no set made of these members and more from index from on can give an
  // order before the first one kept or after the last one. A set's orders begin, in walk order, with
  // its lowest entry at the first place at the earliest and its highest at the latest; so a set whose
  // lowest entry comes after the first place of the first order kept, and whose highest comes before
  // the first place of the last one, has no end among its orders.
  bool CannotBeAnEnd(int from, uint64_t members) const {
    const int shift = PasserList::SET_BITS + 6 * (g_ - 1);
    const int firstLeads = static_cast<int>(firstKey_ >> shift) + 1;
    const int lastLeads = static_cast<int>(lastKey_ >> shift) + 1;
    const int lowest = std::min(members != 0 ? std::countr_zero(members) + 1 : 65, lowestFrom_[from]);
    const int highest = std::max(members != 0 ? 64 - std::countl_zero(members) : 0, highestFrom_[from]);
    return lowest > firstLeads && highest < lastLeads;
  }

  // An order kept for the ends, as the first and the last so far.
  void NoteEnd(uint64_t key) {
    firstKey_ = found_ ? std::min(firstKey_, key) : key;
    lastKey_ = found_ ? std::max(lastKey_, key) : key;
    found_ = true;
  }

  // The orders of one member set inside the window that go into the list.
  void Emit(uint64_t members) {
    int order[KEY_MOST_PLACES];
    int k = 0;
    for (uint64_t bits = members; bits != 0; bits &= bits - 1) order[k++] = std::countr_zero(bits) + 1;
    if (cuts_.view.exactSums) return EmitExact(order, members);
    // Inexact sums: each order is tested, and kept with the total the walk computes for it; for the
    // ends only the first passing order from either side.
    if (endsOnly_) {
      // No order of the set comes before its ascending order in walk order, nor after its descending
      // one: where those cannot pass the ends found so far, its orders need no test on that side.
      int reversed[KEY_MOST_PLACES];
      std::reverse_copy(order, order + g_, reversed);
      for (int* at : {order, reversed}) {
        const bool backward = at == reversed;
        const uint64_t bound = OrderKey(at, g_, 0);
        if (found_ && (backward ? bound <= lastKey_ : bound >= firstKey_)) continue;
        float sum = 0;
        if (!FirstPassingOrder(rating_, at, g_, backward, high_, low_, limit_, sum, cuts_.steps.count)) continue;
        Keep(at, members, sum);
      }
      return;
    }
    do {
      ++cuts_.steps.count;
      const float sum = OrderTotal(rating_, order, g_);
      if (Passes(sum)) Keep(order, members, sum);
    } while (std::next_permutation(order, order + g_));
  }

  // Exact sums: every order of the set gives the same total, so the set passes or fails as a whole.
  void EmitExact(int* order, uint64_t members) {
    const float sum = OrderTotal(rating_, order, g_);
    if (!Passes(sum)) return;
    const auto set = static_cast<uint64_t>(passers_.sets.size());
    passers_.sets.push_back({members, sum});
    if (endsOnly_) {
      NoteEnd(OrderKey(order, g_, 0));
      passers_.keys.push_back(OrderKey(order, g_, set));
      std::reverse(order, order + g_);
      NoteEnd(OrderKey(order, g_, 0));
      passers_.keys.push_back(OrderKey(order, g_, set));
      return;
    }
    do {
      ++cuts_.steps.count;
      passers_.keys.push_back(OrderKey(order, g_, set));
    } while (std::next_permutation(order, order + g_));
  }

  void Keep(const int* order, uint64_t members, float total) {
    const uint64_t key = OrderKey(order, g_, 0);
    NoteEnd(key);
    passers_.keys.push_back(key | passers_.sets.size());
    passers_.sets.push_back({members, total});
  }

  CutState& cuts_;
  const float* rating_;
  int g_;
  float high_;
  float low_;
  float limit_;
  Window window_;
  bool endsOnly_;
  PasserList& passers_;
  int entries_[64] = {};
  double sums_[65] = {};
  int count_ = 0;
  // Of the unplaced entries from each index on in rating order, the lowest and the highest entry.
  int lowestFrom_[65] = {};
  int highestFrom_[65] = {};
  // The first and the last order kept so far, as keys without their set.
  bool found_ = false;
  uint64_t firstKey_ = 0;
  uint64_t lastKey_ = 0;
};

}  // namespace

void CollectPassers(WalkState& state, uint64_t freeSet, float high, float low, float limit, const Window& window,
                    Passers kind, PasserList& passers) {
  PasserCollector collector(state.cuts, freeSet, high, low, limit, window, kind, passers);
  collector.ChooseMember(0, 0, 0.0, 0);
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

namespace {

// The place in rating order from first on where the test, true up to some place, turns false: from
// the place near a guess of the rating where it turns, by the test itself, either way (the guess only
// saves work: any guess gives the same place).
template <class Test>
size_t Turn(const RatingView& view, size_t first, double guess, Test test) {
  const float* ascending = view.ascending.data();
  const size_t count = view.ascending.size();
  size_t place = std::max(first, view.PlaceNear(guess));
  while (place > first && !test(ascending[place - 1])) --place;
  while (place < count && test(ascending[place])) ++place;
  return place;
}

}  // namespace

uint64_t InReach(const RatingView& view, float sum, const Window& window, double least, double most) {
  if (!(window.low < window.high)) return 0;
  // The rounded total is monotone in the rating, and each side of the reach test monotone in the
  // total: the entries it keeps are a run in rating order, bounded by each side of OutOfReach in turn,
  // written as it writes them. The guesses solve each side for the rating in exact sums.
  const double error = view.teamError;
  const double partial = sum;
  auto tooLow = [&](float rating) { return static_cast<double>(sum + rating) + most + error <= window.low; };
  auto notTooHigh = [&](float rating) { return !(static_cast<double>(sum + rating) + least - error >= window.high); };
  const size_t first = Turn(view, 0, window.low - most - error - partial, tooLow);
  const size_t last = Turn(view, first, window.high - least + error - partial, notTooHigh);
  return view.RatedBetween(first, last);
}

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
  keys_[0] = 0;
  reach_[0] = ~uint64_t{0};
  runsHeld_ = 0;
}

void BlockCursor::OpenBefore(WalkState& state, float limit, uint64_t rest, float high, float low, uint64_t key) {
  Open(state, limit, rest, high, low, true);
  uint64_t packed = key >> PasserList::SET_BITS;
  for (int place = groupSize_ - 1; place >= 0; --place, packed >>= 6) chosen_[place] = static_cast<int>(packed & 63) + 1;
  for (int place = 0; place + 1 < groupSize_; ++place) {
    used_ |= uint64_t{1} << (chosen_[place] - 1);
    partial_[place + 1] = partial_[place] + rating_[chosen_[place]];
    Enter(place + 1);
  }
  place_ = groupSize_ - 1;
}

void BlockCursor::Enter(int place) {
  reach_[place] = ~uint64_t{0};
  keys_[place] = keys_[place - 1] << 6 | static_cast<uint64_t>(chosen_[place - 1] - 1);
}

uint64_t BlockCursor::QuietBelow() const {
  const StepBudget& steps = cuts_->steps;
  return steps.stopped ? 0 : std::min(pauseAt_, std::min(steps.nextLook - 1, steps.budget));
}

void BlockCursor::Learn(int place) {
  const auto total = std::bit_cast<uint32_t>(partial_[place]);
  const auto slot = static_cast<int>(((total + static_cast<uint32_t>(place)) * 0x9E3779B1u) >> (32 - RUN_SLOT_BITS));
  Run& run = runs_[slot];
  if (((runsHeld_ >> slot) & 1) != 0 && run.total == total && run.place == place) {
    reach_[place] = run.reach;
    return;
  }
  const int openPlaces = groupSize_ - place - 1;
  reach_[place] = InReach(cuts_->view, partial_[place], window_, least_[openPlaces], most_[openPlaces]);
  run = {total, place, reach_[place]};
  runsHeld_ |= uint64_t{1} << slot;
}

uint64_t BlockCursor::SkipQuietly(int place, uint64_t skipped, uint64_t count, uint64_t quiet) {
  const auto turns = std::min(static_cast<uint64_t>(std::popcount(skipped)), quiet - count + 1);
  for (uint64_t k = 1; k < turns; ++k)
    skipped &= backward_ ? ~(uint64_t{1} << (63 - std::countl_zero(skipped))) : skipped - 1;
  chosen_[place] = backward_ ? 64 - std::countl_zero(skipped) : std::countr_zero(skipped) + 1;
  return count + turns - 1;
}

// The candidates from the rejected one (the first of candidates) up to the first one that the cut
// keeps (all, when it keeps none) would each cost a turn and be rejected: counted at once when their
// turns and the kept one's are quiet, else as many as are quiet.
inline BlockCursor::Skipped BlockCursor::SkipRun(int place, uint64_t candidates, uint64_t count, uint64_t quiet) {
  const uint64_t kept = candidates & reach_[place];
  const uint64_t skipped = kept == 0   ? candidates
                           : backward_ ? candidates & (~uint64_t{0} << (63 - std::countl_zero(kept)) << 1)
                                       : candidates & ((kept & (~kept + 1)) - 1);
  if (skipped == 0) return {0, count};  // kept, yet rejected: cannot be, the run is exact; its turn ends here
  const auto skips = static_cast<uint64_t>((skipped & (skipped - 1)) == 0 ? 1 : std::popcount(skipped));
  if (kept == 0 && count + skips <= quiet + 1) {
    chosen_[place] = backward_ ? std::countr_zero(skipped) + 1 : 64 - std::countl_zero(skipped);
    return {0, count + skips - 1};
  }
  if (kept == 0 || count + skips > quiet) {
    return {0, SkipQuietly(place, skipped, count, quiet)};
  }
  const int entry = backward_ ? 64 - std::countl_zero(kept) : std::countr_zero(kept) + 1;
  chosen_[place] = entry;
  return {entry, count + skips};
}

bool BlockCursor::Pull(BlockOrder& out) {
  // The entries that may follow the given one at a place: above it in walk order, below it against.
  auto after = [&](int entry) {
    if (backward_) return entry >= 65 ? ~uint64_t{0} : entry <= 1 ? 0 : (uint64_t{1} << (entry - 1)) - 1;
    return entry >= 64 ? 0 : ~uint64_t{0} << entry;
  };
  StepBudget& steps = cuts_->steps;
  uint64_t count = steps.count;  // written back before every look and return
  uint64_t quiet = QuietBelow();
  for (;;) {
    // Each turn is a step; one that begins at quiet or above is checked.
    if (count < quiet) {
      ++count;
    } else {
      if (count >= pauseAt_) {
        steps.count = count;
        paused_ = true;
        return false;
      }
      steps.count = ++count;
      if (OutOfSteps(steps)) return false;
      quiet = QuietBelow();
    }
    const int place = place_;
    const uint64_t candidates = rest_ & ~used_ & after(chosen_[place]);
    if (candidates == 0) {
      if (place == 0) {
        steps.count = count;
        chosen_[0] = backward_ ? 0 : 64;  // nothing follows: every later Pull ends here at once
        return false;
      }
      place_ = place - 1;
      used_ &= ~(uint64_t{1} << (chosen_[place - 1] - 1));
      continue;
    }
    int entry = backward_ ? 64 - std::countl_zero(candidates) : std::countr_zero(candidates) + 1;
    chosen_[place] = entry;
    float sum = partial_[place] + rating_[entry];
    const int openPlaces = groupSize_ - place - 1;
    const bool inRun = ((reach_[place] >> (entry - 1)) & 1) != 0;
    if (!inRun || OutOfReach(sum, window_, least_[openPlaces], most_[openPlaces], cuts_->view.teamError)) {
      if (inRun) Learn(place);  // the first rejection at the place
      const Skipped skip = SkipRun(place, candidates, count, quiet);
      count = skip.count;
      if (skip.entry == 0) continue;
      entry = skip.entry;
      sum = partial_[place] + rating_[entry];
      if (OutOfReach(sum, window_, least_[openPlaces], most_[openPlaces], cuts_->view.teamError)) continue;  // as above
    }
    if (openPlaces > 0) {
      used_ |= uint64_t{1} << (entry - 1);
      partial_[place + 1] = sum;
      place_ = place + 1;
      chosen_[place + 1] = backward_ ? 65 : 0;
      Enter(place + 1);
      continue;
    }
    if (!PassesDifference(sum, high_, low_, limit_)) continue;
    steps.count = count;
    out.key = groupSize_ <= KEY_MOST_PLACES
                  ? (keys_[place] << 6 | static_cast<uint64_t>(entry - 1)) << PasserList::SET_BITS
                  : 0;
    out.members = used_ | (uint64_t{1} << (entry - 1));
    out.rest = rest_ & ~out.members;
    out.total = sum;
    out.high = sum > high_ ? sum : high_;
    out.low = sum < low_ ? sum : low_;
    return true;
  }
}

}  // namespace korvala
