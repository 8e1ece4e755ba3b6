// The exact ending search over the free set.
#include "teamsearch/walk/exact_fill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "teamsearch/walk/cut_values.h"
#include "teamsearch/walk/edge_teams.h"
#include "teamsearch/walk/extremes_bound.h"
#include "teamsearch/walk/fill_witness.h"
#include "teamsearch/walk/free_sums.h"
#include "teamsearch/walk/rounding.h"
#include "teamsearch/walk/subtree_memo.h"

namespace korvala {

namespace {

// A failed question is looked for in its slot and the three after it.
constexpr int FAILED_WAYS = 4;

// The exact search: can the values in mask (indices into cuts.values, ascending) give teams teams
// inside the window with spare values left over? The lowest value is either left over or in a team
// with groupSize - 1 higher ones, tried in that order; what failed is remembered by the ratings left
// (see CutState).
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
    const double value = values_[lowest];
    // Where values may be left over, the lowest is left over first: in a team it needs the highest
    // others, which the teams after it need as well, so that room for fewer teams than the values
    // could fill is found sooner this way; a refutation tries both ways either way.
    bool found = spare > 0 && Fill(rest, remembered ? Drop(places, lowest) : 0, teams, spare - 1, all - value,
                                   size - std::fabs(value));
    if (!found && !gaveUp_) {
      // Set here, after the search with the value left over, which sets them for the same teams.
      places_[teams] = places;
      all_[teams] = all;
      size_[teams] = size;
      found = Partners(mask, rest, cuts_.view.groupSize - 1, value, lowestBit, teams, spare,
                       TeamWindowHere(mask, teams, spare, all, size));
    }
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
  // FirstPassingOf). The search meets the same team with many others: remembered by its members and
  // the edge, with the steps it costs.
  bool SomeOrderPasses(uint64_t chosen) {
    int order[EDGE_MOST_PLACES];
    int k = 0;
    uint64_t members = 0;
    for (uint64_t bits = chosen; bits != 0; bits &= bits - 1) {
      const int entry = cuts_.valueEntry[static_cast<size_t>(std::countr_zero(bits))];
      order[k++] = entry;
      members |= uint64_t{1} << (entry - 1);
    }
    const Edge& edge = *edge_;
    EdgeTeamSlot& known = cuts_.caches.edgeTeams.Home(
        SubtreeHash(members, HighLowBits(edge.high, edge.low), std::bit_cast<uint32_t>(edge.limit)));
    if (known.members != members || !(known.edge == edge)) {
      std::sort(order, order + k);
      float rating[EDGE_MOST_PLACES];
      for (int place = 0; place < k; ++place) rating[place] = cuts_.view.rating[static_cast<size_t>(order[place])];
      size_t tried = 0;
      const bool passes = FirstPassingOf(rating, k, edge, tried);  // k is at most EDGE_MOST_PLACES (see NearEdge)
      known = {members, edge, static_cast<uint32_t>(tried), passes};
    }
    steps_ += known.tried;
    return known.passes;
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
  uint64_t run_[64];     // by index into values: the places of its run of equal ratings, or its own
  uint64_t places_[64];  // by teams still to fill: the places of the values Fill was given
  double all_[64];       // and their sum
  double size_[64];      // and the sum of their sizes
  double sums_[64];      // by teams still to fill: the sum of the team chosen
  uint64_t chosen_[64];  // and its members (indices into values)
  int teams_ = 0;        // the teams of the first fill
  Window found_;
};

}  // namespace

FillOutcome SearchFill(CutState& cuts, uint64_t mask, int teams, int spare, const Window& window, const Edge* edge,
                       uint64_t budget, bool keep) {
  const double* values = cuts.values.data();
  ExactFill fill(cuts, window, edge, budget);
  double sum = 0;
  double size = 0;
  for (uint64_t bits = mask; bits != 0; bits &= bits - 1) {
    sum += values[std::countr_zero(bits)];
    size += std::fabs(values[std::countr_zero(bits)]);
  }
  FillOutcome outcome;
  outcome.fits = fill.Start(mask, teams, spare, sum, size) && !fill.GaveUp();
  outcome.gaveUp = fill.GaveUp();
  outcome.steps = fill.Steps();
  if (outcome.fits) {
    outcome.found = fill.Found();
    if (keep) fill.KeepFill(cuts.foundTeams);
  }
  return outcome;
}

}  // namespace korvala
