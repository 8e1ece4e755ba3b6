// The ending refutation: window edges rounded outward, sum and extreme cuts, and an exact search over
// the free set.
#include "teamsearch/internal/ending_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "teamsearch/internal/fill_witness.h"
#include "teamsearch/internal/free_sums.h"
#include "teamsearch/internal/pair_fold.h"
#include "teamsearch/internal/subtree_memo.h"
#include "teamsearch/internal/rounding.h"
#include "teamsearch/internal/team_difference.h"

namespace korvala {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
// The table of questions known to fail: small for small rosters, which ask few, and which are run
// often enough that setting up a large table would show.
constexpr int MOST_FAILED_SLOTS_BITS = 16;
// Teams at the window's edge have their orders tested up to this size (720 orders).
constexpr int EDGE_MOST_PLACES = 6;
// A failed question is looked for in its slot and the three after it.
constexpr int FAILED_WAYS = 4;

// The cuts below add up values and compare them with windows of the same kind: the ratings, in
// which the window of a team is given, or with decimal steps the whole numbers of steps. The unit is
// what every sum of values is a multiple of: the rating unit with exact sums, 1 in steps, else 0.
double CutUnit(const RatingView& view) { return view.unit != 0 ? view.unit : view.scale != 0 ? 1.0 : 0.0; }

// A window of exact sums of ratings as a window of the sums of their steps: an exact sum lies within
// stepRounding of step times its steps, so those lie strictly inside the window widened by that and
// multiplied by 10^d, each edge rounded outward.
Window InCutValues(const RatingView& view, Window window) {
  if (view.scale == 0) return window;
  return {ProductDown(SumDown(window.low, -view.stepRounding), view.scale),
          ProductUp(SumUp(window.high, view.stepRounding), view.scale)};
}

// The open interval that the sum of k team totals lies in when each lies in the window. With a unit
// the window's edges lie half a unit outside its first and last multiple of the unit (see
// RefuteInValues), and k totals lie between k times those multiples; without, k times the edges.
Window SumOfTeams(const Window& window, double unit, int k) {
  if (unit == 0) return {k * window.low, k * window.high};
  return {k * (window.low + unit / 2) - unit / 2, k * (window.high - unit / 2) + unit / 2};
}

// The unplaced entries' values in ascending order into values; gives their number. Found through
// their places in byRating (the cuts run for up to 64 players), which ascend with the values.
int Gather(CutState& cuts, uint64_t freeSet) {
  const RatingView& view = cuts.view;
  uint64_t places = 0;
  for (uint64_t bits = freeSet; bits != 0; bits &= bits - 1)
    places |= view.ratingPlace[static_cast<size_t>(std::countr_zero(bits)) + 1];
  const double* steps = view.scale != 0 ? view.steps.data() : nullptr;
  int count = 0;
  for (; places != 0; places &= places - 1) {
    const int entry = view.byRating[static_cast<size_t>(std::countr_zero(places))];
    const auto at = static_cast<size_t>(entry);
    cuts.valueEntry[static_cast<size_t>(count)] = entry;
    cuts.values[static_cast<size_t>(count++)] = steps != nullptr ? steps[at] : static_cast<double>(view.rating[at]);
  }
  return count;
}

// The sums of values, in the window of the edge's teams, that pass or fail by the rounding of their
// single-precision totals: outside near, the orders of a team are tested as the walk tests them.
// With exact sums none: a passing sum passes in every order. Only a matter of speed: a team counted
// that the walk would not accept makes a refutation no less sound.
Window NearWindow(const RatingView& view, const Edge* edge) {
  if (edge == nullptr || view.teamError == 0) return {-INFINITE, INFINITE};
  const Window window = InCutValues(view, TeamWindow(view, edge->high, edge->low, edge->limit));
  const double margin = view.scale != 0 ? 2 * view.stepError * view.scale : 2 * view.teamError;
  return {window.low + margin, window.high - margin};
}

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

// FirstPassingInTable for k members, 1 to EDGE_MOST_PLACES.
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

// A bound from both ends of the free values, which the sum bounds and a search that takes the lowest
// value first see only late. The highest values of which no two can share a team (two of them with
// the g - 2 lowest others reach the window's high edge) each need a team of their own, with g - 1
// members from below them; at most spare of them are left over. The lowest such teams, the lowest of
// them in teams with the lowest others, must still fit below the high edge, and there must be teams
// enough. The same from the lowest values up, against the low edge. values: n of them, ascending,
// with exact sums; the window's edges are those every team must lie strictly inside.
bool ExtremesRefute(const double* values, uint64_t mask, int g, int teams, int spare, const Window& window) {
  const int n = std::popcount(mask);
  if (g < 3 || n < 2) return false;
  // The m highest, from rank n - m on: those in teams are at least the ones from n - m to n - spare - 1
  // with the lowest (g - 1) of the others each.
  {
    const double lowestOthers = LeastOf(values, mask, g - 2);
    uint64_t above = mask;   // the values not yet taken from the top
    uint64_t below = mask;   // the values not yet taken as partners from the bottom
    double before = 0;       // the value taken last from the top
    double inTeamsSum = 0;   // of the ones from rank n - m to n - spare - 1
    double partnersSum = 0;  // of the (g - 1) inTeams lowest
    for (int m = 1; m <= n; ++m) {
      const int top = 63 - std::countl_zero(above);
      above &= ~(uint64_t{1} << top);
      const double value = values[top];
      if (m >= 2 && value + before + lowestOthers < window.high) break;
      before = value;
      const int inTeams = m - spare;
      if (inTeams <= 0) continue;
      if (inTeams > teams || (g - 1) * inTeams > n - m) return true;
      inTeamsSum += value;
      for (int k = 0; k < g - 1; ++k, below &= below - 1) partnersSum += values[std::countr_zero(below)];
      const double least = inTeamsSum + partnersSum;
      const double edges = inTeams * window.high;
      if (least >= edges + DoubleSlack(std::fabs(least) + std::fabs(edges))) return true;
    }
  }
  // The m lowest, up to rank m - 1, against the low edge.
  const double highestOthers = MostOf(values, mask, g - 2);
  uint64_t rest = mask;     // the values not yet taken from the bottom
  uint64_t highest = mask;  // the values not yet taken as partners from the top
  double before = 0;
  double inTeamsSum = 0;
  double partnersSum = 0;
  for (int m = 1; m <= n; ++m) {
    const int bottom = std::countr_zero(rest);
    rest &= rest - 1;
    const double value = values[bottom];
    if (m >= 2 && !(value + before + highestOthers <= window.low)) break;
    before = value;
    const int inTeams = m - spare;
    if (inTeams <= 0) continue;
    if (inTeams > teams || (g - 1) * inTeams > n - m) return true;
    inTeamsSum += value;
    for (int k = 0; k < g - 1; ++k) {
      const int top = 63 - std::countl_zero(highest);
      partnersSum += values[top];
      highest &= ~(uint64_t{1} << top);
    }
    const double most = inTeamsSum + partnersSum;
    const double edges = inTeams * window.low;
    if (most <= edges - DoubleSlack(std::fabs(most) + std::fabs(edges))) return true;
  }
  return false;
}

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

// The exact search: can the values in mask (indices into cuts.values, ascending) give teams teams
// inside the window with spare values left over? The lowest value is either left over or in a team
// with groupSize - 1 higher ones; what failed is remembered by the ratings left (see CutState).
class ExactFill {
 public:
  ExactFill(CutState& cuts, Window window, const Edge* edge, uint64_t budget)
      : cuts_(cuts),
        window_(window),
        near_(cuts.view.groupSize <= EDGE_MOST_PLACES ? NearWindow(cuts.view, edge) : Window{-INFINITE, INFINITE}),
        edge_(edge),
        values_(cuts.values.data()),
        budget_(budget),
        unit_(CutUnit(cuts.view)),
        questionBits_(QuestionBits(window, edge)) {
    gaveUp_ = cuts_.steps.stopped;  // asked to stop: no verdict
  }

  // Whether the values in mask fill teams teams with spare left over; all and size are their sum and
  // the sum of their sizes.
  bool Start(uint64_t mask, int teams, int spare, double all, double size) {
    teams_ = teams;
    return Fill(mask, teams >= 2 ? Places(mask) : 0, teams, spare, all, size);
  }

  bool GaveUp() const { return gaveUp_; }
  // After a fill found (without giving up): the least and the most sum of the teams it found.
  Window Found() const { return found_; }
  // And the teams themselves, into kept.
  void KeepFill(FoundTeams& kept) const {
    for (int k = 1; k <= teams_; ++k) {
      uint64_t members = 0;
      for (uint64_t bits = chosen_[k]; bits != 0; bits &= bits - 1)
        members |= uint64_t{1} << (cuts_.valueEntry[static_cast<size_t>(std::countr_zero(bits))] - 1);
      kept.Keep(members, sums_[k]);
    }
  }
  uint64_t Steps() const { return steps_; }

 private:
  // Start with places, the places in byRating of the values in mask, of equal ratings the lowest (see
  // Places), where teams >= 2: the last team is not remembered (it is found or not at once), and its
  // places are not kept. all and size are kept as the mask shrinks: the sums of values are exact.
  bool Fill(uint64_t mask, uint64_t places, int teams, int spare, double all, double size) {
    if (gaveUp_) return true;
    if (teams == 0) {
      // The teams found: the sums of the path that led here.
      found_ = {INFINITE, -INFINITE};
      for (int k = 1; k <= teams_; ++k) found_ = {std::min(found_.low, sums_[k]), std::max(found_.high, sums_[k])};
      return true;
    }
    const bool remembered = teams >= 2;
    const uint64_t teamsSpare = uint64_t(teams) << 8 | uint64_t(spare) | uint64_t{1} << 32;
    if (remembered && KnownToFail(places, teamsSpare)) return false;
    if (remembered && ExtremesRefuteIn(mask, teams, spare)) {
      RememberFailure(places, teamsSpare);
      return false;
    }
    const int lowest = std::countr_zero(mask);
    const uint64_t lowestBit = uint64_t{1} << lowest;
    const uint64_t rest = mask & ~lowestBit;
    places_[teams] = places;
    all_[teams] = all;
    size_[teams] = size;
    const double value = values_[lowest];
    bool found = Partners(mask, rest, cuts_.view.groupSize - 1, value, lowestBit, teams, spare,
                          TeamWindowHere(mask, teams, spare, all, size));
    if (!found && spare > 0)
      found = Fill(rest, remembered ? Drop(places, lowest) : 0, teams, spare - 1, all - value, size - std::fabs(value));
    if (!found && remembered && !gaveUp_) RememberFailure(places, teamsSpare);
    return found;
  }

  // ExtremesRefute over the values in mask.
  bool ExtremesRefuteIn(uint64_t mask, int teams, int spare) const {
    return ExtremesRefute(values_, mask, cuts_.view.groupSize, teams, spare, window_);
  }

  // The places of the values in mask in byRating, of each run of equal ratings the lowest places
  // (equal ratings are alike to the search); and the run of each value, for Drop.
  uint64_t Places(uint64_t mask) {
    const std::vector<uint64_t>& runs = cuts_.view.equalRuns;
    uint64_t inRuns = 0;
    for (uint64_t run : runs) inRuns |= run;
    uint64_t raw = 0;
    size_t run = 0;  // the runs ascend by place, as the values do
    for (uint64_t bits = mask; bits != 0; bits &= bits - 1) {
      const int k = std::countr_zero(bits);
      const uint64_t place = cuts_.view.ratingPlace[static_cast<size_t>(cuts_.valueEntry[static_cast<size_t>(k)])];
      raw |= place;
      run_[k] = place;
      if ((place & inRuns) == 0) continue;
      while (runs[run] < place) ++run;  // a run wholly below the place
      run_[k] = runs[run];
    }
    for (uint64_t each : runs) {
      const int held = std::popcount(raw & each);
      raw = (raw & ~each) | ((each & -each) * ((uint64_t{1} << held) - 1));
    }
    return raw;
  }

  // Chooses places more members of the team from the values in available (all above the members so
  // far, whose sum is given); a complete team inside the window goes on with the other teams. Equal
  // values in one place give the same outcome, so only the first of them is tried. Each call is a step.
  bool Partners(uint64_t mask, uint64_t available, int places, double sum, uint64_t chosen, int teams, int spare,
                const Window& window) {
    if (Step()) return true;
    if (places == 0) return Complete(mask, sum, chosen, teams, spare, window);
    int first = -1;
    if (places == 1) return LastMember(mask, available, sum, chosen, teams, spare, window, first);
    if (available == 0) return false;
    // A member whose team cannot reach above the window's low edge, even with the highest places - 1
    // values above it, is passed over: the lowest of them at once (see SkipBelowWindow).
    const int rest = places - 1;
    double tried = std::numeric_limits<double>::quiet_NaN();
    for (uint64_t bits = SkipBelowWindow(available, rest, sum, window.low); bits != 0; bits &= bits - 1) {
      const int index = std::countr_zero(bits);
      const double value = values_[index];
      if (value == tried) continue;
      tried = value;
      const uint64_t above = bits & (bits - 1);
      // The least the team can reach with this member and places - 1 values above it.
      if (sum + (value + LeastOf(values_, above, rest)) >= window.high) return false;
      const uint64_t with = chosen | (uint64_t{1} << index);
      if (rest == 1) {  // as Partners would for the last place, with the first candidate of the one before
        if (Step() || LastMember(mask, above, sum + value, with, teams, spare, window, first)) return true;
      } else if (Partners(mask, above, rest, sum + value, with, teams, spare, window)) {
        return true;
      }
    }
    return false;
  }

  // Partners for the last place, with the step of each complete team taken here: the same steps, one
  // call fewer for each team. first is the index of the first value above the window's low edge
  // with the sum of the member before in this place, or -1 for none before (see LastAbove).
  bool LastMember(uint64_t mask, uint64_t available, double sum, uint64_t chosen, int teams, int spare,
                  const Window& window, int& first) {
    if (available == 0) return false;
    const int from = std::countr_zero(available);
    const int to = 64 - std::countl_zero(available);
    first = first < 0 ? FirstAbove(values_, from, to, sum, 0.0, window.low)
                      : LastAbove(values_, from, std::min(first, to), sum, 0.0, window.low);
    double tried = std::numeric_limits<double>::quiet_NaN();
    for (uint64_t bits = first >= 64 ? 0 : available & (~uint64_t{0} << first); bits != 0; bits &= bits - 1) {
      const int index = std::countr_zero(bits);
      const double value = values_[index];
      if (value == tried) continue;
      tried = value;
      const double total = sum + value;
      if (total >= window.high) return false;
      if (Step()) return true;
      if (Complete(mask, total, chosen | (uint64_t{1} << index), teams, spare, window)) return true;
    }
    return false;
  }

  // One step of the search, with a look for a stop every STOP_LOOK_STEPS; true once it gives up.
  bool Step() {
    if (++steps_ > budget_) gaveUp_ = true;
    if (++cuts_.steps.exactSinceLook >= StepBudget::STOP_LOOK_STEPS) {
      cuts_.steps.exactSinceLook = 0;
      if (StopWanted(cuts_.steps)) gaveUp_ = true;
    }
    return gaveUp_;
  }

  // A complete team of the members chosen: inside the window (and at its edge with an order that
  // passes), it goes on with the other teams.
  bool Complete(uint64_t mask, double sum, uint64_t chosen, int teams, int spare, const Window& window) {
    if (!(sum > window.low && sum < window.high)) return false;
    if (NearEdge(sum) && !SomeOrderPasses(chosen)) return false;
    sums_[teams] = sum;
    chosen_[teams] = chosen;
    double sizes = 0;
    uint64_t places = teams > 2 ? places_[teams] : 0;  // kept only where the next team is remembered
    for (uint64_t bits = chosen; bits != 0; bits &= bits - 1) {
      sizes += std::fabs(values_[std::countr_zero(bits)]);
      if (teams > 2) places = Drop(places, std::countr_zero(bits));
    }
    return Fill(mask & ~chosen, places, teams - 1, spare, all_[teams] - sum, size_[teams] - sizes);
  }

  // The candidates of available from the first whose team can reach above low with the rest highest
  // values above it. While a member has rest values above it, the highest rest of them are those of
  // available, so that reach grows with the member's value: the members below the first to pass are
  // passed over by the test of each, and the ones from it on all pass it. A member with fewer than
  // rest values above it ends the choice at the least-reach test (+infinity), and so does any later
  // one: skipping members up to it changes nothing. Neither does skipping a member at which the
  // least-reach test would end the choice: it ends it as well at every later member, whose value and
  // least reach are no lower. Equal values pass or fail alike, so the first kept has a value of its own.
  uint64_t SkipBelowWindow(uint64_t available, int rest, double sum, double low) const {
    const double most = MostOf(values_, available, rest);
    const int first =
        FirstAbove(values_, std::countr_zero(available), 64 - std::countl_zero(available), sum, most, low);
    return first >= 64 ? 0 : available & (~uint64_t{0} << first);
  }

  // An exact sum this near the window's edge passes or fails by the rounding of the team total, so
  // there the orders of the members are tested as the walk tests them, against the teams above (any
  // team below them meets those and more); for teams of up to EDGE_MOST_PLACES, whose orders are few.
  // (near_ holds every sum without an edge or for larger teams.)
  bool NearEdge(double sum) const { return !(sum > near_.low && sum < near_.high); }
  // As FirstPassingOrder from the members in ascending entry order, each order tried a step (see
  // FirstPassingInTable).
  bool SomeOrderPasses(uint64_t chosen) {
    int order[EDGE_MOST_PLACES];
    int k = 0;
    for (uint64_t bits = chosen; bits != 0; bits &= bits - 1)
      order[k++] = cuts_.valueEntry[static_cast<size_t>(std::countr_zero(bits))];
    std::sort(order, order + k);
    float rating[EDGE_MOST_PLACES];
    for (int place = 0; place < k; ++place) rating[place] = cuts_.view.rating[static_cast<size_t>(order[place])];
    size_t tried = 0;
    const bool passes = FirstPassingOf(rating, k, *edge_, tried);  // k is at most EDGE_MOST_PLACES (see NearEdge)
    steps_ += tried;
    return passes;
  }

  // The window of the next team, narrowed by the others: the teams - 1 after it lie inside the window
  // too, and together they take all values in mask but spare of them. Widened by a bound on the
  // rounding of the sums in double precision.
  Window TeamWindowHere(uint64_t mask, int teams, int spare, double all, double size) const {
    if (teams < 2) return window_;
    const double smallest = LeastOf(values_, mask, spare);  // the spare lowest values
    const double largest = MostOf(values_, mask, spare);    // the spare highest values
    const Window others = SumOfTeams(window_, unit_, teams - 1);
    const double slack = DoubleSlack(size + std::fabs(others.low) + std::fabs(others.high));
    Window team = window_;
    team.low = std::max(team.low, all - largest - others.high - slack);
    team.high = std::min(team.high, all - smallest - others.low + slack);
    return team;
  }

  // Places (see Places) without the value at index: its run holds one value fewer, so the highest of
  // the lowest places it held goes. They lie next to each other, so that is the one whose next place
  // down is also held or is the run's first.
  uint64_t Drop(uint64_t places, int index) const {
    const uint64_t held = places & run_[index];
    return places ^ (held & ~(held >> 1));
  }

  bool Same(const FailedQuestion& failed, uint64_t places, uint64_t teamsSpare) const {
    return failed.places == places && failed.teamsSpare == teamsSpare && failed.low == window_.low &&
           failed.high == window_.high && failed.edgeKnown == (edge_ != nullptr) &&
           (edge_ == nullptr || failed.edge == *edge_);
  }
  // The window and the edge of the question in the hash of each of its failures. The edge counts
  // too: in whole steps many edges share a window, and their questions would all fall into the same
  // few slots.
  static uint64_t QuestionBits(const Window& window, const Edge* edge) {
    uint64_t windowBits = std::bit_cast<uint64_t>(window.low) ^ std::bit_cast<uint64_t>(window.high) * 3;
    if (edge != nullptr)
      windowBits ^= (uint64_t{std::bit_cast<uint32_t>(edge->high)} << 32 | std::bit_cast<uint32_t>(edge->low)) * 5 +
                    std::bit_cast<uint32_t>(edge->limit);
    return windowBits;
  }
  size_t Hash(uint64_t places, uint64_t teamsSpare) const { return SubtreeHash(places, questionBits_, teamsSpare); }
  bool KnownToFail(uint64_t places, uint64_t teamsSpare) const {
    return cuts_.caches.failed.FindTagged(Hash(places, teamsSpare), FAILED_WAYS, [&](const FailedQuestion& slot) {
      return Same(slot, places, teamsSpare);
    }) != nullptr;
  }
  // Into a free slot of the ways, or over the first.
  void RememberFailure(uint64_t places, uint64_t teamsSpare) {
    FailedQuestion& slot = cuts_.caches.failed.PlaceTagged(Hash(places, teamsSpare), FAILED_WAYS);
    slot = {places, teamsSpare, window_.low, window_.high, edge_ != nullptr, edge_ != nullptr ? *edge_ : Edge{}};
  }

  CutState& cuts_;
  Window window_;
  Window near_;
  const Edge* edge_;
  const double* values_;
  uint64_t budget_;
  double unit_;
  uint64_t questionBits_;  // the window and the edge, for Hash
  uint64_t steps_ = 0;
  bool gaveUp_ = false;
  // Set up per question, each entry written before it is read: by Places (run_, for the values of a
  // question of two teams or more), by Fill before its team is chosen (places_, all_, size_), and on
  // the path of a fill before it is found (sums_, chosen_, read only for the fill found).
  uint64_t run_[64];         // by index into values: the places of its run of equal ratings, or its own
  uint64_t places_[64];      // by teams still to fill: the places of the values Fill was given
  double all_[64];           // and their sum
  double size_[64];          // and the sum of their sizes
  double sums_[64];          // by teams still to fill: the sum of the team chosen
  uint64_t chosen_[64];      // and its members (indices into values)
  int teams_ = 0;            // the teams of the first fill
  Window found_;
};

// Whether teams found before, with a short exact search for the ones they leave open, fill the ending
// below the edge's teams, with exact sums (see FoundTeams::Choose; the new teams lie in the band from
// most - spread to most as well). Such a fill shows that the ending is not refuted; found gets the
// least and the most of its sums, which lie within the spread of the teams above, so that no band is
// tried either. The values of the question are gathered again after the short search.
constexpr uint64_t MOST_REPAIR_STEPS = 2000;

bool BandTerms(const RatingView& view, const Edge& edge, double& high, double& low, double& spread);

bool ShownByFoundTeams(CutState& cuts, uint64_t freeSet, int teams, const Edge& edge, uint64_t& steps, Window& found) {
  // In decimal steps, a team counts only inside the margin within which every order of it passes.
  Window window = TeamWindow(cuts.view, edge.high, edge.low, edge.limit);
  FoundTeams::Choice choice;
  if (cuts.view.scale == 0) {
    choice = cuts.foundTeams.Choose(cuts.view, freeSet, teams, edge.high, edge.low, edge.limit);
  } else {
    double high = 0;
    double low = 0;
    double spread = 0;
    if (!BandTerms(cuts.view, edge, high, low, spread)) return false;
    window = NearWindow(cuts.view, &edge);
    choice = cuts.foundTeams.ChooseIn(freeSet, teams, window.low, window.high, high, low, spread);
  }
  found = {choice.least, choice.most};
  if (choice.chosen == teams) return true;
  if (choice.chosen == 0) return false;
  const double halfUnit = CutUnit(cuts.view) / 2;
  const Window band{std::max(window.low, choice.most - choice.spread - halfUnit),
                    std::min(window.high, choice.most + halfUnit)};
  const int rest = teams - choice.chosen;
  const int count = Gather(cuts, choice.open);
  const int need = rest * cuts.view.groupSize;
  bool fits = false;
  if (count >= need) {
    ExactFill fill(cuts, band, nullptr, MOST_REPAIR_STEPS);
    const uint64_t all = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    double sum = 0;
    double size = 0;
    for (int k = 0; k < count; ++k) {
      sum += cuts.values[static_cast<size_t>(k)];
      size += std::fabs(cuts.values[static_cast<size_t>(k)]);
    }
    fits = fill.Start(all, rest, count - need, sum, size) && !fill.GaveUp();
    steps += fill.Steps();
    if (fits) {
      fill.KeepFill(cuts.foundTeams);
      found = {std::min(found.low, fill.Found().low), std::max(found.high, fill.Found().high)};
    }
  }
  Gather(cuts, freeSet);
  return fits;
}

}  // namespace

void SetUpCutState(CutState& cuts, std::span<const float> ratings, int groupSize) {
  cuts.view = MakeRatingView(ratings, groupSize);
  cuts.foundTeams = {};
  const int playerCount = cuts.view.playerCount;
  cuts.values.assign(static_cast<size_t>(playerCount) + 1, 0.0);
  cuts.valueEntry.assign(static_cast<size_t>(playerCount) + 1, 0);
  cuts.caches.failed.SetUp(std::clamp(playerCount / 2 + 2, 10, MOST_FAILED_SLOTS_BITS));
  cuts.passers.assign(static_cast<size_t>(cuts.view.teamCount) + 1, {});
  cuts.caches.ends.SetUp(14);
  cuts.caches.room.SetUp(14);
  cuts.caches.chains.SetUp(14);
}

Window TeamWindow(const RatingView& view, float high, float low, float limit) {
  Window window{SumDown(static_cast<double>(high), -static_cast<double>(limit)),
                SumUp(static_cast<double>(low), static_cast<double>(limit))};
  if (view.teamError != 0) {
    window.low = SumDown(window.low, -view.teamError);
    window.high = SumUp(window.high, view.teamError);
  }
  return window;
}

void RestSums(const RatingView& view, uint64_t freeSet, int places, double* least, double* most) {
  least[0] = 0;
  most[0] = 0;
  int count = 0;
  for (auto it = view.byRating.begin(); it != view.byRating.end() && count < places; ++it)
    if ((freeSet >> (*it - 1)) & 1) {
      least[count + 1] = least[count] + view.Value(*it);
      ++count;
    }
  for (int q = count + 1; q <= places; ++q) least[q] = INFINITE;
  count = 0;
  for (auto it = view.byRating.rbegin(); it != view.byRating.rend() && count < places; ++it)
    if ((freeSet >> (*it - 1)) & 1) {
      most[count + 1] = most[count] + view.Value(*it);
      ++count;
    }
  for (int q = count + 1; q <= places; ++q) most[q] = -INFINITE;
}

namespace {

// The sum and extreme bounds of RefuteInValues over the gathered values: refuted, or the values that
// may be in a team (kept) and how many of the others are left over (spare).
bool RefutedByBounds(const CutState& cuts, int count, int teams, const Window& window, uint64_t& kept, int& spare) {
  const double unit = CutUnit(cuts.view);
  const int g = cuts.view.groupSize;
  const int need = teams * g;
  const double* values = cuts.values.data();
  // All the team totals lie inside the window, so their sum lies inside teams times it.
  const double leastSum = LeastOfFirst(values, need);
  const double mostSum = MostOfFirst(values, count, need);
  const Window sumOfTeams = SumOfTeams(window, unit, teams);
  const double teamsHigh = sumOfTeams.high;
  const double teamsLow = sumOfTeams.low;
  const double slack = DoubleSlack(std::fabs(leastSum) + std::fabs(mostSum) + std::fabs(teamsHigh) + std::fabs(teamsLow));
  if (leastSum >= teamsHigh + slack || mostSum <= teamsLow - slack) return true;
  // A value that fits no team even with the lowest or highest others must be left over.
  const double lowest = LeastOfFirst(values, g);
  const double highest = MostOfFirst(values, count, g);
  spare = count - need;
  kept = 0;
  for (int k = 0; k < count; ++k) {
    const double withLowest = k < g ? lowest : lowest - values[g - 1] + values[k];
    const double withHighest = k >= count - g ? highest : highest - values[count - g] + values[k];
    if (withLowest >= window.high || withHighest <= window.low) {
      if (--spare < 0) return true;
    } else {
      kept |= uint64_t{1} << k;
    }
  }
  return ExtremesRefute(values, kept, g, teams, spare, window);
}

// A new limit is the difference of a split shown, so in decimal steps the window's edges fall on
// whole steps where a team's single-precision total decides, and most often no order passes there
// (an equal difference is not below the limit). A step at the edge that no team of the free values
// with that sum passes at is no part of the window: the window is narrowed past it, each side as
// far as the near-edge margin reaches. Few teams have one sum, so finding them costs far less than
// the exact search spends on the wider window. True when it narrowed; tried counts the choices made.
constexpr uint64_t EDGE_SUM_MOST_TRIED = 200000;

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

// The exact search over the gathered values in kept; a fill found gives found its sums and, with
// keep, its teams to the kept teams.
Verdict SearchExactly(CutState& cuts, uint64_t kept, int teams, int spare, const Window& window, const Edge* edge,
                      uint64_t steps, Window* found, bool keep) {
  const double* values = cuts.values.data();
  ExactFill fill(cuts, window, edge, steps);
  double keptSum = 0;
  double keptSize = 0;
  for (uint64_t bits = kept; bits != 0; bits &= bits - 1) {
    keptSum += values[std::countr_zero(bits)];
    keptSize += std::fabs(values[std::countr_zero(bits)]);
  }
  const bool fits = fill.Start(kept, teams, spare, keptSum, keptSize);
  if (fits && !fill.GaveUp() && found != nullptr) *found = fill.Found();
  if (fits && !fill.GaveUp() && keep) fill.KeepFill(cuts.foundTeams);
  return {!fits && !fill.GaveUp(), fill.GaveUp(), fill.Steps()};
}

// Finding the teams at the window's edge steps costs more than a small question's whole search: below
// EDGE_AT_ONCE_FREE free entries the search has EDGE_FIRST_STEPS steps first, over the whole window.
constexpr uint64_t EDGE_FIRST_STEPS = 5000;
constexpr int EDGE_AT_ONCE_FREE = 28;

// RefuteEnding with the window in cut values (see CutUnit).
Verdict RefuteInValues(CutState& cuts, uint64_t freeSet, int teams, Window window, const Edge* edge,
                       uint64_t exactSteps, Window* found = nullptr, bool wide = false) {
  constexpr Verdict REFUTED{true, false, 0};
  constexpr Verdict OPEN{false, false, 0};
  const double unit = CutUnit(cuts.view);
  if (unit != 0) {
    // Every sum is a multiple of the unit: keep the multiples inside the window, the edges half a
    // unit outside the first and the last of them, so that sums of several totals are bounded by them.
    const double first = (std::floor(window.low / unit) + 1) * unit;
    const double last = (std::ceil(window.high / unit) - 1) * unit;
    window = {first - unit / 2, last + unit / 2};
  }
  if (!(window.low < window.high)) return REFUTED;
  const int g = cuts.view.groupSize;
  const int count = Gather(cuts, freeSet);
  const int need = teams * g;
  if (count < need) return OPEN;
  // Teams of two need no search: folding the sorted values decides at once (see pair_fold.h).
  if (g == 2) return RefutePairs(cuts, count, teams, window, edge);
  uint64_t kept = 0;
  int spare = 0;
  if (RefutedByBounds(cuts, count, teams, window, kept, spare)) return REFUTED;
  if (exactSteps == BOUNDS_ONLY || (count > EXACT_MOST_FREE && !wide)) return OPEN;
  // Below the edge's teams in the window they leave (found asked for), teams found before may show a
  // fill at once.
  const bool useKept = found != nullptr && edge != nullptr && unit != 0;
  uint64_t shownSteps = 0;
  Window shown;
  if (useKept && ShownByFoundTeams(cuts, freeSet, teams, *edge, shownSteps, shown)) {
    *found = shown;
    return {false, false, shownSteps + 1};
  }
  // In decimal steps, a large question, or one that the search does not settle at once, has the edge
  // steps at which no team passes left out first, and the bounds asked again (for one team the search
  // itself tries no more than the teams at the edge).
  if (teams >= 2 && edge != nullptr && cuts.view.scale != 0 && cuts.view.teamError != 0 && g <= EDGE_MOST_PLACES &&
      exactSteps > EDGE_FIRST_STEPS) {
    if (count < EDGE_AT_ONCE_FREE) {
      const Verdict first = SearchExactly(cuts, kept, teams, spare, window, edge, EDGE_FIRST_STEPS, found, useKept);
      shownSteps += first.steps;
      if (!first.gaveUp || cuts.steps.stopped) return {first.refuted, first.gaveUp, shownSteps};
    }
    uint64_t tried = 0;
    const bool narrowed = NarrowedPastEdgeSteps(cuts, count, *edge, window, tried);
    shownSteps += tried;
    if (narrowed && RefutedByBounds(cuts, count, teams, window, kept, spare)) return {true, false, shownSteps};
  }
  const Verdict verdict = SearchExactly(cuts, kept, teams, spare, window, edge, exactSteps, found, useKept);
  return {verdict.refuted, verdict.gaveUp, shownSteps + verdict.steps};
}

}  // namespace

Verdict RefuteEnding(CutState& cuts, uint64_t freeSet, int teams, Window window, const Edge* edge,
                     uint64_t exactSteps) {
  return RefuteInValues(cuts, freeSet, teams, InCutValues(cuts.view, window), edge, exactSteps);
}

namespace {

// With a unit, the totals of all teams of a split the walk shows, those above included, are sums of
// values from some m to m + spread (the most two totals of a split can lie apart), with m from high -
// spread to low. The window holds all those bands; each alone is narrower by the room the teams above
// leave, so the ending is refuted too when every band refutes it. Tried in at most MOST_BANDS groups
// of neighbouring bands, and only where the bands are few enough to count exactly.
constexpr int MOST_BANDS = 8;
constexpr double MOST_BAND_STEPS = 4096;

// The highest and the lowest total above and the spread, in cut values; false when not known.
// With exact sums the totals are the sums of the ratings, so multiples of the unit, and two of them
// lie apart by a multiple of it below the limit. In steps a total lies within stepError, at most a
// quarter step, of step times its decimal sum, which is then its nearest whole number of steps; two
// totals whose single-precision difference is below the limit lie apart exactly by less than it (the
// rounding of a difference keeps it at or above the float limit when it is), so their decimal sums
// by less than (limit + 2 stepError) 10^d steps.
bool BandTerms(const RatingView& view, const Edge& edge, double& high, double& low, double& spread) {
  high = static_cast<double>(edge.high);
  low = static_cast<double>(edge.low);
  if (view.unit != 0) {
    if (std::fmod(high, view.unit) != 0 || std::fmod(low, view.unit) != 0) return false;
    spread = (std::ceil(static_cast<double>(edge.limit) / view.unit) - 1) * view.unit;
    return true;
  }
  const double scaledHigh = high * view.scale;
  const double scaledLow = low * view.scale;
  high = std::nearbyint(scaledHigh);
  low = std::nearbyint(scaledLow);
  // Totals of teams come that near; anything else is no total above (and there is nothing to count on).
  if (!(std::fabs(scaledHigh - high) <= 0.375 && std::fabs(scaledLow - low) <= 0.375)) return false;
  spread = std::ceil(ProductUp(SumUp(static_cast<double>(edge.limit), 2 * view.stepError), view.scale)) - 1;
  return true;
}

// found: the least and the most sum of teams that the window alone let through, when known. When those
// teams lie within the spread of each other and of the teams above, they lie in one band: not refuted.
Verdict RefutedInBands(CutState& cuts, uint64_t freeSet, int teams, const Edge& edge, uint64_t exactSteps,
                       const Window& found) {
  const double unit = CutUnit(cuts.view);
  double high = 0;
  double low = 0;
  double spread = 0;
  if (!BandTerms(cuts.view, edge, high, low, spread)) return {};
  if (std::max(found.high, high) - std::min(found.low, low) <= spread) return {};
  const double first = high - spread;
  const double steps = (low - first) / unit + 1;
  if (steps < 2 || steps > MOST_BAND_STEPS) return {};  // one band is the window itself
  const int bands = static_cast<int>(std::min<double>(steps, MOST_BANDS));
  // Each band inside the window too, which knows the totals above better than to a step.
  const Window window = InCutValues(cuts.view, TeamWindow(cuts.view, edge.high, edge.low, edge.limit));
  Verdict verdict{true, false, 0};
  for (int band = 0; band < bands && verdict.refuted; ++band) {
    const double from = first + std::floor(band * steps / bands) * unit;
    const double to = first + (std::floor((band + 1) * steps / bands) - 1) * unit + spread;
    const Window inside{std::max(from - unit / 2, window.low), std::min(to + unit / 2, window.high)};
    const Verdict inBand = RefuteInValues(cuts, freeSet, teams, inside, &edge, exactSteps);
    verdict = {inBand.refuted, inBand.gaveUp, verdict.steps + inBand.steps};
  }
  return verdict;
}

}  // namespace

Verdict RefuteEndingBelow(CutState& cuts, uint64_t freeSet, int teams, float high, float low, float limit,
                          uint64_t exactSteps, bool wide) {
  const Edge edge{high, low, limit};
  Window found{-INFINITE, INFINITE};  // nothing known of the teams let through
  Verdict verdict = RefuteInValues(cuts, freeSet, teams, InCutValues(cuts.view, TeamWindow(cuts.view, high, low, limit)),
                                   &edge, exactSteps, &found, wide);
  // Pairs are judged in their band already (see pair_fold.h).
  if (!verdict.refuted && !verdict.gaveUp && CutUnit(cuts.view) != 0 && exactSteps != BOUNDS_ONLY &&
      cuts.view.groupSize != 2) {
    const Verdict inBands = RefutedInBands(cuts, freeSet, teams, edge, exactSteps, found);
    verdict = {inBands.refuted, inBands.gaveUp, verdict.steps + inBands.steps};
  }
  return verdict;
}

}  // namespace korvala
