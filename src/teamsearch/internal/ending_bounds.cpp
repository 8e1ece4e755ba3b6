// The ending refutation: window edges rounded outward, sum and extreme bounds, and an exact search over
// the free set.
#include "teamsearch/internal/ending_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "teamsearch/internal/subtree_memo.h"
#include "teamsearch/internal/rounding.h"
#include "teamsearch/internal/team_difference.h"

namespace korvala {

namespace {

constexpr double INFINITE = std::numeric_limits<double>::infinity();
// The exact search is tried over this many free entries at most, and gives up (no verdict) after so
// many steps, by the kind of refutation: a few milliseconds at most (it looks for a stop meanwhile).
constexpr int EXACT_MOST_FREE = 40;
constexpr uint64_t EXACT_STEP_BUDGET = 300000;
constexpr uint64_t THOROUGH_STEP_BUDGET = 1000000;
// The table of questions known to fail: small for small rosters, which ask few, and which are run
// often enough that setting up a large table would show.
constexpr int MOST_FAILED_SLOTS_BITS = 16;
// Teams at the window's edge have their orders tested up to this size (720 orders).
constexpr int EDGE_MOST_PLACES = 6;

// The open interval that the sum of k team totals lies in when each lies in the window. With exact
// sums the window's edges lie half a unit outside its first and last multiple of the unit (see
// EndingRefuted), and k totals lie between k times those multiples; without, k times the edges.
Window SumOfTeams(const Window& window, double unit, int k) {
  if (unit == 0) return {k * window.low, k * window.high};
  return {k * (window.low + unit / 2) - unit / 2, k * (window.high - unit / 2) + unit / 2};
}

// The unplaced ratings in ascending order into values; gives their number.
int Gather(EndingBounds& bounds, uint64_t freeSet) {
  int count = 0;
  for (int entry : bounds.byRating)
    if ((freeSet >> (entry - 1)) & 1) {
      bounds.valueEntry[static_cast<size_t>(count)] = entry;
      bounds.values[static_cast<size_t>(count++)] = bounds.rating[static_cast<size_t>(entry)];
    }
  return count;
}

// The exact search: can the values in mask (indices into bounds.values, ascending) give teams teams
// inside the window with spare values left over? The lowest value is either left over or in a team
// with groupSize - 1 higher ones; what failed is remembered by the ratings left (see EndingBounds).
class ExactFill {
 public:
  ExactFill(EndingBounds& bounds, Window window, uint64_t budget, int count)
      : bounds_(bounds), window_(window), values_(bounds.values.data()), budget_(budget) {
    bounds_.gaveUp = bounds_.stopped;  // asked to stop: no verdict
    for (int k = 0; k < count; ++k) place_[k] = bounds.ratingPlace[static_cast<size_t>(bounds.valueEntry[static_cast<size_t>(k)])];
  }

  // Whether the values in mask fill teams teams with spare left over; raw holds their places in
  // byRating. The last team is not remembered: it is found or not at once.
  bool Fill(uint64_t mask, uint64_t raw, int teams, int spare) {
    if (teams == 0 || bounds_.gaveUp) return true;
    const bool remembered = teams >= 2;
    const uint64_t places = remembered ? Canonical(raw) : 0;
    const uint64_t teamsSpare = uint64_t(teams) << 8 | uint64_t(spare) | uint64_t{1} << 32;
    if (remembered && KnownToFail(places, teamsSpare)) return false;
    const int lowest = std::countr_zero(mask);
    const uint64_t lowestBit = uint64_t{1} << lowest;
    const uint64_t rest = mask & ~lowestBit;
    raw_[teams] = raw;
    bool found = Partners(mask, rest, bounds_.groupSize - 1, values_[lowest], lowestBit,
                          teams, spare, TeamWindowHere(mask, teams, spare));
    if (!found && spare > 0) found = Fill(rest, raw & ~place_[lowest], teams, spare - 1);
    if (!found && remembered && !bounds_.gaveUp) RememberFailure(places, teamsSpare);
    return found;
  }

  uint64_t RawPlaces(uint64_t mask) const {
    uint64_t raw = 0;
    for (uint64_t bits = mask; bits != 0; bits &= bits - 1) raw |= place_[std::countr_zero(bits)];
    return raw;
  }

 private:
  // Chooses places more members of the team from the values in available (all above the members so
  // far, whose sum is given); a complete team inside the window goes on with the other teams. Equal
  // values in one place give the same outcome, so only the first of them is tried.
  bool Partners(uint64_t mask, uint64_t available, int places, double sum, uint64_t chosen, int teams, int spare,
                const Window& window) {
    if (++bounds_.nodes > budget_) bounds_.gaveUp = true;
    if (++bounds_.exactSinceLook >= EndingBounds::STOP_LOOK_STEPS) {
      bounds_.exactSinceLook = 0;
      if (StopWanted(bounds_)) bounds_.gaveUp = true;
    }
    if (bounds_.gaveUp) return true;
    if (places == 0) {
      if (!(sum > window.low && sum < window.high)) return false;
      if (NearEdge(sum) && !SomeOrderPasses(chosen)) return false;
      return Fill(mask & ~chosen, raw_[teams] & ~RawPlaces(chosen), teams - 1, spare);
    }
    double tried = std::numeric_limits<double>::quiet_NaN();
    for (uint64_t bits = available; bits != 0; bits &= bits - 1) {
      const int index = std::countr_zero(bits);
      const double value = values_[index];
      if (value == tried) continue;
      tried = value;
      const uint64_t above = bits & (bits - 1);
      // The least the team can reach with this member: the next places - 1 values above it.
      double least = value;
      int counted = 0;
      for (uint64_t more = above; more != 0 && counted < places - 1; more &= more - 1, ++counted)
        least += values_[std::countr_zero(more)];
      if (counted < places - 1 || sum + least >= window.high) return false;
      // The most: the places - 1 largest values above it.
      double most = value;
      counted = 0;
      for (uint64_t more = above; more != 0 && counted < places - 1; ++counted) {
        const int top = 63 - std::countl_zero(more);
        most += values_[top];
        more &= ~(uint64_t{1} << top);
      }
      if (sum + most <= window.low) continue;
      if (Partners(mask, above, places - 1, sum + value, chosen | (uint64_t{1} << index), teams, spare, window))
        return true;
    }
    return false;
  }

  // An exact sum this near the window's edge passes or fails by the rounding of the team total, so
  // there the orders of the members are tested as the walk tests them, against the teams above (any
  // team below them meets those and more); for teams of up to EDGE_MOST_PLACES, whose orders are few.
  bool NearEdge(double sum) const {
    return bounds_.edge.known && bounds_.teamError > 0 && bounds_.groupSize <= EDGE_MOST_PLACES &&
           (sum < window_.low + 2 * bounds_.teamError || sum > window_.high - 2 * bounds_.teamError);
  }
  bool SomeOrderPasses(uint64_t chosen) {
    int order[EDGE_MOST_PLACES];
    int k = 0;
    for (uint64_t bits = chosen; bits != 0; bits &= bits - 1)
      order[k++] = bounds_.valueEntry[static_cast<size_t>(std::countr_zero(bits))];
    std::sort(order, order + k);
    do {
      ++bounds_.nodes;  // each order tried counts as a step of the search
      float total = 0.0f;
      for (int place = 0; place < k; ++place) total = total + static_cast<float>(bounds_.rating[static_cast<size_t>(order[place])]);
      if (PassesDifference(total, bounds_.edge.high, bounds_.edge.low, bounds_.edge.limit)) return true;
    } while (std::next_permutation(order, order + k));
    return false;
  }

  // The window of the next team, narrowed by the others: the teams - 1 after it lie inside the window
  // too, and together they take all values in mask but spare of them. Widened by a bound on the
  // rounding of the sums in double precision.
  Window TeamWindowHere(uint64_t mask, int teams, int spare) const {
    if (teams < 2) return window_;
    double all = 0;
    double smallest = 0;  // the spare lowest values
    double largest = 0;   // the spare highest values
    int k = 0;
    const int count = std::popcount(mask);
    double size = 0;
    for (uint64_t bits = mask; bits != 0; bits &= bits - 1, ++k) {
      const double value = values_[std::countr_zero(bits)];
      all += value;
      size += std::fabs(value);
      if (k < spare) smallest += value;
      if (k >= count - spare) largest += value;
    }
    const Window others = SumOfTeams(window_, bounds_.unit, teams - 1);
    const double slack = DoubleSlack(size + std::fabs(others.low) + std::fabs(others.high));
    Window team = window_;
    team.low = std::max(team.low, all - largest - others.high - slack);
    team.high = std::min(team.high, all - smallest - others.low + slack);
    return team;
  }

  // Places in byRating, of each run of equal ratings the lowest: equal ratings are alike to the search.
  uint64_t Canonical(uint64_t places) const {
    for (uint64_t run : bounds_.equalRuns) {
      const int held = std::popcount(places & run);
      places = (places & ~run) | ((run & -run) * ((uint64_t{1} << held) - 1));
    }
    return places;
  }

  bool Same(const EndingBounds::Failed& failed, uint64_t places, uint64_t teamsSpare) const {
    const EndingBounds::Edge& edge = bounds_.edge;
    return failed.places == places && failed.teamsSpare == teamsSpare && failed.low == window_.low &&
           failed.high == window_.high && failed.edge.known == edge.known && failed.edge.high == edge.high &&
           failed.edge.low == edge.low && failed.edge.limit == edge.limit;
  }
  size_t Hash(uint64_t places, uint64_t teamsSpare) const {
    const uint64_t windowBits = std::bit_cast<uint64_t>(window_.low) ^ std::bit_cast<uint64_t>(window_.high) * 3;
    return SubtreeHash(places, windowBits, teamsSpare) & (bounds_.failed.size() - 1);
  }
  bool KnownToFail(uint64_t places, uint64_t teamsSpare) const {
    for (size_t k = 0, slot = Hash(places, teamsSpare); k < 4; ++k, slot = (slot + 1) & (bounds_.failed.size() - 1))
      if (Same(bounds_.failed[slot], places, teamsSpare)) return true;
    return false;
  }
  // Into a free slot of the four, or over the first.
  void RememberFailure(uint64_t places, uint64_t teamsSpare) {
    const size_t first = Hash(places, teamsSpare);
    size_t at = first;
    for (size_t k = 0, slot = first; k < 4; ++k, slot = (slot + 1) & (bounds_.failed.size() - 1))
      if (bounds_.failed[slot].teamsSpare == 0) {
        at = slot;
        break;
      }
    bounds_.failed[at] = {places, teamsSpare, window_.low, window_.high, bounds_.edge};
  }

  EndingBounds& bounds_;
  Window window_;
  const double* values_;
  uint64_t budget_;
  uint64_t place_[64] = {};  // by index into values: its place in byRating, as a bit
  uint64_t raw_[64] = {};    // by teams still to fill: the places of the values Fill was given
};

}  // namespace

void SetUpEndingBounds(EndingBounds& bounds, const std::vector<float>& ratings, int groupSize, int teamCount,
                       bool exactSums) {
  bounds.groupSize = groupSize;
  bounds.teamCount = teamCount;
  const int playerCount = static_cast<int>(ratings.size()) - 1;
  bounds.rating.assign(ratings.begin(), ratings.end());
  bounds.byRating.clear();
  for (int entry = 1; entry <= playerCount; ++entry) bounds.byRating.push_back(entry);
  std::sort(bounds.byRating.begin(), bounds.byRating.end(),
            [&](int a, int b) { return ratings[static_cast<size_t>(a)] < ratings[static_cast<size_t>(b)]; });
  std::vector<double> sizes;
  for (int entry = 1; entry <= playerCount; ++entry) sizes.push_back(std::fabs(bounds.rating[static_cast<size_t>(entry)]));
  std::sort(sizes.rbegin(), sizes.rend());
  double largest = 0;
  for (int k = 0; k < groupSize && k < playerCount; ++k) largest += sizes[static_cast<size_t>(k)];
  bounds.teamError = exactSums ? 0.0 : TeamRoundingBound(groupSize, largest);
  bounds.unit = exactSums ? SumUnit(ratings) : 0.0;
  bounds.values.assign(static_cast<size_t>(playerCount) + 1, 0.0);
  bounds.valueEntry.assign(static_cast<size_t>(playerCount) + 1, 0);
  bounds.ratingPlace.assign(static_cast<size_t>(playerCount) + 1, 0);
  bounds.equalRuns.clear();
  for (int place = 0; place < playerCount;) {
    int end = place + 1;
    const float rating = ratings[static_cast<size_t>(bounds.byRating[static_cast<size_t>(place)])];
    while (end < playerCount && ratings[static_cast<size_t>(bounds.byRating[static_cast<size_t>(end)])] == rating) ++end;
    for (int k = place; k < end && k < 64; ++k) bounds.ratingPlace[static_cast<size_t>(bounds.byRating[static_cast<size_t>(k)])] = uint64_t{1} << k;
    if (end - place > 1 && end <= 64) bounds.equalRuns.push_back((~uint64_t{0} >> (64 - (end - place))) << place);
    place = end;
  }
  bounds.failed.assign(size_t{1} << std::clamp(playerCount / 2 + 2, 10, MOST_FAILED_SLOTS_BITS), {});
  bounds.passers.assign(static_cast<size_t>(teamCount) + 1, {});
  bounds.ends.assign(size_t{1} << 14, {});
  bounds.room.assign(size_t{1} << 14, {});
  bounds.chains.assign(size_t{1} << 14, {});
}

bool StopWanted(EndingBounds& bounds) {
  if (!bounds.stopped && bounds.stopAsked != nullptr && (*bounds.stopAsked)()) bounds.stopped = true;
  return bounds.stopped;
}

void LookForStop(EndingBounds& bounds) {
  bounds.nextStopLook = bounds.replaySteps + EndingBounds::STOP_LOOK_STEPS;
  StopWanted(bounds);
}

Window TeamWindow(const EndingBounds& bounds, float high, float low, float limit) {
  Window window{SumDown(static_cast<double>(high), -static_cast<double>(limit)),
                SumUp(static_cast<double>(low), static_cast<double>(limit))};
  if (bounds.teamError != 0) {
    window.low = SumDown(window.low, -bounds.teamError);
    window.high = SumUp(window.high, bounds.teamError);
  }
  return window;
}

void RestSums(const EndingBounds& bounds, uint64_t freeSet, int places, double* least, double* most) {
  least[0] = 0;
  most[0] = 0;
  int count = 0;
  for (auto it = bounds.byRating.begin(); it != bounds.byRating.end() && count < places; ++it)
    if ((freeSet >> (*it - 1)) & 1) {
      least[count + 1] = least[count] + bounds.rating[static_cast<size_t>(*it)];
      ++count;
    }
  for (int q = count + 1; q <= places; ++q) least[q] = INFINITE;
  count = 0;
  for (auto it = bounds.byRating.rbegin(); it != bounds.byRating.rend() && count < places; ++it)
    if ((freeSet >> (*it - 1)) & 1) {
      most[count + 1] = most[count] + bounds.rating[static_cast<size_t>(*it)];
      ++count;
    }
  for (int q = count + 1; q <= places; ++q) most[q] = -INFINITE;
}

bool EndingRefuted(EndingBounds& bounds, uint64_t freeSet, int teams, Window window, Refutation refutation) {
  bounds.nodes = 0;
  bounds.gaveUp = false;
  if (bounds.unit != 0) {
    // Every total is a multiple of the unit: keep the multiples inside the window, the edges half a
    // unit outside the first and the last of them, so that sums of several totals are bounded by them.
    const double unit = bounds.unit;
    const double first = (std::floor(window.low / unit) + 1) * unit;
    const double last = (std::ceil(window.high / unit) - 1) * unit;
    window = {first - unit / 2, last + unit / 2};
  }
  if (!(window.low < window.high)) return true;
  const int g = bounds.groupSize;
  const int count = Gather(bounds, freeSet);
  const int need = teams * g;
  if (count < need) return false;
  const double* values = bounds.values.data();
  // All the team totals lie inside the window, so their sum lies inside teams times it.
  double leastSum = 0;
  double mostSum = 0;
  for (int k = 0; k < need; ++k) {
    leastSum += values[k];
    mostSum += values[count - 1 - k];
  }
  const Window all = SumOfTeams(window, bounds.unit, teams);
  const double teamsHigh = all.high;
  const double teamsLow = all.low;
  const double slack = DoubleSlack(std::fabs(leastSum) + std::fabs(mostSum) + std::fabs(teamsHigh) + std::fabs(teamsLow));
  if (leastSum >= teamsHigh + slack || mostSum <= teamsLow - slack) return true;
  // A value that fits no team even with the lowest or highest others must be left over.
  double lowest = 0;
  double highest = 0;
  for (int k = 0; k < g; ++k) {
    lowest += values[k];
    highest += values[count - 1 - k];
  }
  int spare = count - need;
  uint64_t kept = 0;
  for (int k = 0; k < count; ++k) {
    const double withLowest = k < g ? lowest : lowest - values[g - 1] + values[k];
    const double withHighest = k >= count - g ? highest : highest - values[count - g] + values[k];
    if (withLowest >= window.high || withHighest <= window.low) {
      if (--spare < 0) return true;
    } else {
      kept |= uint64_t{1} << k;
    }
  }
  if (refutation == Refutation::BoundsOnly || count > EXACT_MOST_FREE) return false;
  ExactFill fill(bounds, window, refutation == Refutation::Thorough ? THOROUGH_STEP_BUDGET : EXACT_STEP_BUDGET, count);
  return !fill.Fill(kept, fill.RawPlaces(kept), teams, spare) && !bounds.gaveUp;
}

namespace {

// With exact sums, the totals of all teams of a split the walk shows, those above included, lie in one
// band from some m to m + spread (the largest multiple of the unit below the limit), with m from
// high - spread to low. The window holds all those bands; each alone is narrower by the room the
// teams above leave, so the ending is refuted too when every band refutes it. Tried in at most
// MOST_BANDS groups of neighbouring bands, and only where the bands are few enough to count exactly.
constexpr int MOST_BANDS = 8;
constexpr double MOST_BAND_STEPS = 4096;

bool RefutedInBands(EndingBounds& bounds, uint64_t freeSet, int teams, float high, float low, float limit,
                    Refutation refutation) {
  const double unit = bounds.unit;
  // The totals above are sums of ratings, so multiples of the unit; the bands count on it.
  if (std::fmod(static_cast<double>(high), unit) != 0 || std::fmod(static_cast<double>(low), unit) != 0) return false;
  const double spread = (std::ceil(static_cast<double>(limit) / unit) - 1) * unit;
  const double first = static_cast<double>(high) - spread;
  const double steps = (static_cast<double>(low) - first) / unit + 1;
  if (steps < 2 || steps > MOST_BAND_STEPS) return false;  // one band is the window itself
  const int bands = static_cast<int>(std::min<double>(steps, MOST_BANDS));
  uint64_t nodes = bounds.nodes;
  bool refuted = true;
  for (int band = 0; band < bands && refuted; ++band) {
    const double from = first + std::floor(band * steps / bands) * unit;
    const double to = first + (std::floor((band + 1) * steps / bands) - 1) * unit + spread;
    refuted = EndingRefuted(bounds, freeSet, teams, Window{from - unit / 2, to + unit / 2}, refutation) && !bounds.gaveUp;
    nodes += bounds.nodes;
  }
  bounds.nodes = nodes;
  return refuted;
}

}  // namespace

bool EndingRefutedBelow(EndingBounds& bounds, uint64_t freeSet, int teams, float high, float low, float limit,
                        Refutation refutation) {
  bounds.edge = {true, high, low, limit};
  bool refuted = EndingRefuted(bounds, freeSet, teams, TeamWindow(bounds, high, low, limit), refutation);
  if (!refuted && !bounds.gaveUp && bounds.unit != 0 && refutation != Refutation::BoundsOnly)
    refuted = RefutedInBands(bounds, freeSet, teams, high, low, limit, refutation);
  bounds.edge.known = false;
  return refuted;
}

}  // namespace korvala
