// The ending refutation: the window in cut values, the sum and extreme bounds, the exact search
// where it is affordable, and the bands.
#include <algorithm>
#include <cmath>

#include "teamsearch/walk/cut_values.h"
#include "teamsearch/walk/edge_teams.h"
#include "teamsearch/walk/ending_cut.h"
#include "teamsearch/walk/exact_fill.h"
#include "teamsearch/walk/extremes_bound.h"
#include "teamsearch/walk/fill_witness.h"
#include "teamsearch/walk/free_sums.h"
#include "teamsearch/walk/pair_fold.h"
#include "teamsearch/walk/rounding.h"

namespace korvala {

namespace {

// The table of questions known to fail: small for small rosters, which ask few, and which are run
// often enough that setting up a large table would show.
constexpr int MOST_FAILED_SLOTS_BITS = 16;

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
    const uint64_t all = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    const FillOutcome fill = SearchFill(cuts, all, rest, count - need, band, nullptr, MOST_REPAIR_STEPS, true);
    fits = fill.fits;
    steps += fill.steps;
    if (fits) found = {std::min(found.low, fill.found.low), std::max(found.high, fill.found.high)};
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
  cuts.caches.edgeTeams.SetUp(12);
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
  const double slack =
      DoubleSlack(std::fabs(leastSum) + std::fabs(mostSum) + std::fabs(teamsHigh) + std::fabs(teamsLow));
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

// The exact search over the gathered values in kept; a fill found gives found its sums and, with
// keep, its teams to the kept teams.
Verdict SearchExactly(CutState& cuts, uint64_t kept, int teams, int spare, const Window& window, const Edge* edge,
                      uint64_t steps, Window* found, bool keep) {
  const FillOutcome fill = SearchFill(cuts, kept, teams, spare, window, edge, steps, keep);
  if (fill.fits && found != nullptr) *found = fill.found;
  return {!fill.fits && !fill.gaveUp, fill.gaveUp, fill.steps};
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
  Verdict verdict =
      RefuteInValues(cuts, freeSet, teams, InCutValues(cuts.view, TeamWindow(cuts.view, high, low, limit)), &edge,
                     exactSteps, &found, wide);
  // Pairs are judged in their band already (see pair_fold.h).
  if (!verdict.refuted && !verdict.gaveUp && CutUnit(cuts.view) != 0 && exactSteps != BOUNDS_ONLY &&
      cuts.view.groupSize != 2) {
    const Verdict inBands = RefutedInBands(cuts, freeSet, teams, edge, exactSteps, found);
    verdict = {inBands.refuted, inBands.gaveUp, verdict.steps + inBands.steps};
  }
  return verdict;
}

}  // namespace korvala