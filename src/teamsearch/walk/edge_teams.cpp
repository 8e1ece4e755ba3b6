// Teams at the window's edge: their orders as the walk tries them, and the edge steps no team passes at.
#include "teamsearch/walk/edge_teams.h"

#include <algorithm>
#include <vector>

#include "teamsearch/walk/cut_values.h"
#include "teamsearch/walk/team_difference.h"

namespace korvala {

namespace {

// The orders of k members (0 to k - 1) in the order the walk tries them, from the ascending one: each
// order's members, and the first place at which it differs from the order before it.
struct OrderTable {
  std::vector<uint8_t> member;
  std::vector<uint8_t> from;
};
const OrderTable& OrdersInWalkOrder(int k) {
  static const std::vector<OrderTable> tables = [] {
    std::vector<OrderTable> made(EDGE_MOST_PLACES + 1);
    for (int members = 1; members <= EDGE_MOST_PLACES; ++members) {
      std::vector<int> order(static_cast<size_t>(members));
      for (int place = 0; place < members; ++place) order[static_cast<size_t>(place)] = place;
      std::vector<int> before;
      do {
        int from = 0;
        while (!before.empty() && before[static_cast<size_t>(from)] == order[static_cast<size_t>(from)]) ++from;
        made[static_cast<size_t>(members)].from.push_back(static_cast<uint8_t>(from));
        for (int member : order) made[static_cast<size_t>(members)].member.push_back(static_cast<uint8_t>(member));
        before = order;
      } while (StepOrder(order.data(), members, false));
    }
    return made;
  }();
  return tables[static_cast<size_t>(k)];
}

// Whether an order of K members with these ratings (by place, in ascending entry order) passes
// against the edge, the orders tried as the walk tries them (see OrdersInWalkOrder); tried counts
// them up to the first that passes. Each total is added as the walk adds it, place by place from
// 0; an order keeps the partial totals it shares with the one before it.
template <int K>
bool FirstPassingInTable(const float* rating, const Edge& edge, size_t& tried) {
  static_assert(K >= 1 && K <= 6);
  const OrderTable& orders = OrdersInWalkOrder(K);
  const uint8_t* member = orders.member.data();
  float partial[7] = {0.0f};  // of the first q places
  for (size_t n = 0; n < orders.from.size(); ++n, member += K) {
    switch (orders.from[n]) {
      case 0: partial[1] = partial[0] + rating[member[0]]; [[fallthrough]];
      case 1:
        if constexpr (K > 1) partial[2] = partial[1] + rating[member[1]];
        [[fallthrough]];
      case 2:
        if constexpr (K > 2) partial[3] = partial[2] + rating[member[2]];
        [[fallthrough]];
      case 3:
        if constexpr (K > 3) partial[4] = partial[3] + rating[member[3]];
        [[fallthrough]];
      case 4:
        if constexpr (K > 4) partial[5] = partial[4] + rating[member[4]];
        [[fallthrough]];
      default:
        if constexpr (K > 5) partial[6] = partial[5] + rating[member[5]];
    }
    if (PassesDifference(partial[K], edge.high, edge.low, edge.limit)) {
      tried = n + 1;
      return true;
    }
  }
  tried = orders.from.size();
  return false;
}

}  // namespace

bool FirstPassingOf(const float* rating, int k, const Edge& edge, size_t& tried) {
  switch (k) {
    case 1: return FirstPassingInTable<1>(rating, edge, tried);
    case 2: return FirstPassingInTable<2>(rating, edge, tried);
    case 3: return FirstPassingInTable<3>(rating, edge, tried);
    case 4: return FirstPassingInTable<4>(rating, edge, tried);
    case 5: return FirstPassingInTable<5>(rating, edge, tried);
    default: return FirstPassingInTable<6>(rating, edge, tried);
  }
}

namespace {

// Whether some team of g of the gathered values (count of them, ascending) whose sum is exactly sum,
// a whole number of steps at the window's edge, has an order that passes against the edge, as the
// walk adds it up; tried counts the choices made and the orders tried. Equal ratings give the same
// outcome, so of a run of them only the first is tried in each place (equal steps need not be equal
// ratings). Gives true as well when the tries would exceed most, which then leaves the edge as it was.
class EdgeSumTeams {
 public:
  EdgeSumTeams(const CutState& cuts, int count, const Edge& edge, uint64_t most)
      : cuts_(cuts), values_(cuts.values.data()), count_(count), edge_(edge), most_(most) {}

  bool SomePasses(double sum) { return Choose(0, cuts_.view.groupSize, sum); }
  uint64_t Tried() const { return tried_; }

 private:
  // Chooses places more members from index from on, whose values add up to rest.
  bool Choose(int from, int places, double rest) {
    if (++tried_ > most_) return true;
    if (places == 2) return ChoosePair(from, rest);
    // The member here is at least rest less the most the other places can add (the last values), and
    // the least that places values from it on add grows with it.
    double others = 0;
    for (int q = 1; q < places; ++q) others += values_[count_ - q];
    const int first = static_cast<int>(std::lower_bound(values_ + from, values_ + count_, rest - others) - values_);
    for (int k = first; k + places <= count_; ++k) {
      if (k > first && SameRating(k, k - 1)) continue;
      double least = 0;
      for (int q = 0; q < places; ++q) least += values_[k + q];
      if (least > rest) return false;
      member_[places - 1] = k;
      if (Choose(k + 1, places - 1, rest - values_[k])) return true;
    }
    return false;
  }

  // The last two places, from index from on: the pairs that add up to rest, found from both ends at
  // once; where a pair does, every pair of the two runs of equal values at its ends does too.
  bool ChoosePair(int from, double rest) {
    int low = from;
    int high = count_ - 1;
    while (low < high) {
      ++tried_;
      const double sum = values_[low] + values_[high];
      if (sum < rest) {
        ++low;
      } else if (sum > rest) {
        --high;
      } else {
        int lowEnd = low;  // the runs low..lowEnd and highStart..high
        while (lowEnd + 1 <= high && values_[lowEnd + 1] == values_[low]) ++lowEnd;
        int highStart = high;
        while (highStart - 1 >= low && values_[highStart - 1] == values_[high]) --highStart;
        for (int a = low; a <= lowEnd; ++a) {
          if (a > low && SameRating(a, a - 1)) continue;
          for (int b = std::max(highStart, a + 1); b <= high; ++b) {
            if (b > std::max(highStart, a + 1) && SameRating(b, b - 1)) continue;
            member_[1] = a;
            member_[0] = b;
            if (Passes()) return true;
          }
        }
        if (values_[low] == values_[high]) return false;  // one run: every pair of it was tried
        low = lowEnd + 1;
        high = highStart - 1;
      }
    }
    return false;
  }

  bool SameRating(int k, int before) const {
    const std::vector<float>& rating = cuts_.view.rating;
    const std::vector<int>& entry = cuts_.valueEntry;
    return rating[static_cast<size_t>(entry[static_cast<size_t>(k)])] ==
           rating[static_cast<size_t>(entry[static_cast<size_t>(before)])];
  }

  bool Passes() {
    const int g = cuts_.view.groupSize;
    float rating[EDGE_MOST_PLACES];
    for (int place = 0; place < g; ++place)
      rating[place] = cuts_.view.rating[static_cast<size_t>(cuts_.valueEntry[static_cast<size_t>(member_[place])])];
    size_t orders = 0;
    const bool passes = FirstPassingOf(rating, g, edge_, orders);  // larger teams have no edge
    tried_ += orders;  // each order tried counts as a choice: teams of 6 have 720
    return passes;
  }

  const CutState& cuts_;
  const double* values_;
  int count_;
  Edge edge_;
  uint64_t most_;
  uint64_t tried_ = 0;
  int member_[EDGE_MOST_PLACES] = {};
};

// The choices and orders tried before the narrowing gives up and leaves the edge as it was.
constexpr uint64_t EDGE_SUM_MOST_TRIED = 200000;

}  // namespace

bool NarrowedPastEdgeSteps(const CutState& cuts, int count, const Edge& edge, Window& window, uint64_t& tried) {
  const Window near = NearWindow(cuts.view, &edge);
  EdgeSumTeams edgeTeams(cuts, count, edge, EDGE_SUM_MOST_TRIED);
  Window narrowed = window;
  while (narrowed.low + 0.5 <= near.low && narrowed.low + 1 < narrowed.high &&
         !edgeTeams.SomePasses(narrowed.low + 0.5))
    narrowed.low += 1;
  while (narrowed.high - 0.5 >= near.high && narrowed.low + 1 < narrowed.high &&
         !edgeTeams.SomePasses(narrowed.high - 0.5))
    narrowed.high -= 1;
  tried = edgeTeams.Tried();
  const bool changed = narrowed.low != window.low || narrowed.high != window.high;
  window = narrowed;
  return changed;
}

}  // namespace korvala
