// Refuting the ending below a team boundary at once: the unplaced entries cannot fill the remaining
// teams with every total strictly inside the window that the teams above leave open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "teamsearch/walk/fill_witness.h"
#include "teamsearch/walk/keyed_slots.h"
#include "teamsearch/walk/rating_view.h"
#include "teamsearch/walk/step_budget.h"

namespace korvala {

struct WalkState;

// The open interval of exact sums of members that a team total can come from when the difference with
// the teams above, high and low, is to stay below the limit: (high - limit, low + limit), widened by
// the rounding of a single-precision team total and of the window's own edges.
struct Window {
  double low = 0;
  double high = 0;
};

// The in-team reach cut. A team whose positions are filled up to a partial total of sum (added in
// single precision), with open places still to fill whose exact sums add at least least and at most
// most: when not even those can bring its total into the window, no order of it passes its boundary.
// The window is one of exact sums; the partial total differs from its exact sum by less than the
// rounding bound of a whole team total, teamError, hence the margin.
inline bool OutOfReach(float sum, const Window& window, double least, double most, double teamError) {
  const auto reach = static_cast<double>(sum);
  return !(window.low < window.high) || reach + most + teamError <= window.low || reach + least - teamError >= window.high;
}

// The passing orders of one team in a replay: a key per order (its entries packed in walk order above
// the index of its member set) and the member sets with their totals.
struct PasserList {
  struct Set {
    uint64_t members = 0;
    float total = 0;
  };
  static constexpr int SET_BITS = 24;
  std::vector<uint64_t> keys;
  std::vector<Set> sets;
  size_t size() const { return keys.size(); }
  const Set& at(size_t k) const { return sets[keys[k] & ((uint64_t{1} << SET_BITS) - 1)]; }
};

// The teams above a boundary, when a question is about the ending below it: a team whose exact sum
// lies near the window's edge counts only when an order of its members passes the difference test
// with them, as the walk computes it.
struct Edge {
  float high = 0;
  float low = 0;
  float limit = 0;
  friend bool operator==(const Edge&, const Edge&) = default;
};

// A question of the exact ending search known to fail: the ratings left (places in byRating, of equal
// ratings the lowest places), teams and spare ones, and the window and edge of the question.
struct FailedQuestion {
  uint64_t places = 0;
  uint64_t teamsSpare = 0;  // 0: a free slot
  double low = 0;
  double high = 0;
  bool edgeKnown = false;
  Edge edge;
};
// The first and the last passing order of a team below which nothing passes, by the unplaced entries,
// high, low and limit.
struct EndsSlot {
  uint64_t freeSet = 0;
  uint64_t highLow = 0;
  uint32_t limit = 0;
  bool used = false;
  bool found = false;
  uint64_t first = 0;
  uint64_t last = 0;
};
// Whether the unplaced entries leave room for so many passing teams (or hold a chain of so many
// passing orders), by the unplaced entries, high, low, limit and teams.
struct RoomSlot {
  uint64_t freeSet = 0;
  uint64_t highLow = 0;
  uint32_t limit = 0;
  int teams = 0;
  bool room = false;
};

// Whether an order of a team near the window's edge passes against the edge, and how many orders
// were tried up to the first that passes (or all of them), by the members and the edge.
struct EdgeTeamSlot {
  uint64_t members = 0;  // 0: a free slot
  Edge edge;
  uint32_t tried = 0;
  bool passes = false;
};

// Answers remembered across questions: the searches of one refuted subtree ask the same ones again
// and again, for every order of the same members.
struct EndingCaches {
  KeyedSlots<FailedQuestion> failed;  // the exact ending search
  KeyedSlots<EndsSlot> ends;          // the subtree search and the replay
  KeyedSlots<RoomSlot> room;          // the subtree search: room for k teams (the exact ending search)
  KeyedSlots<RoomSlot> chains;        // the subtree search: a chain of k passing orders (by search)
  KeyedSlots<EdgeTeamSlot> edgeTeams;  // the exact ending search: the orders of a team at the edge
};

// What a replay changes, kept to undo it: the member lists from its team on and the recordings of
// the subtrees around it.
struct ReplayUndo {
  size_t first = 0;
  uint64_t frames = 0;
  std::vector<uint64_t> lists;
  std::vector<uint64_t> recordings;
};

// The state of the fast walk's cuts: the ratings they read, the steps of the long step in progress,
// what they remember, and their work space.
struct CutState {
  RatingView view;
  StepBudget steps;
  EndingCaches caches;
  FoundTeams foundTeams;  // teams of the fills the exact ending search found lately
  ReplayUndo undo;
  // One question at a time: the unplaced ratings in ascending order, and the entry of each.
  std::vector<double> values;
  std::vector<int> valueEntry;
  std::vector<PasserList> passers;  // by team number: the passing orders of that team in a replay
};

void SetUpCutState(CutState& cuts, std::span<const float> ratings, int groupSize);

Window TeamWindow(const RatingView& view, float high, float low, float limit);

// What q of the unplaced entries add up to at least (least[q]) and at most (most[q]), q = 0 to places.
void RestSums(const RatingView& view, uint64_t freeSet, int places, double* least, double* most);

// What a refutation found: refuted is a sure verdict; gaveUp says that the exact search ran out of
// steps or was asked to stop, so that there is no verdict; steps counts its work.
struct Verdict {
  bool refuted = false;
  bool gaveUp = false;
  uint64_t steps = 0;
};

// The exact ending search's step budgets: at a walk's boundary, where it is asked at every passing
// order, and in the search of a refuted subtree, where each verdict saves many more steps. 0: the sum
// and extreme bounds alone.
constexpr uint64_t AT_BOUNDARY_EXACT_STEPS = 300000;
constexpr uint64_t IN_SEARCH_EXACT_STEPS = 1000000;
constexpr uint64_t BOUNDS_ONLY = 0;

// Whether no choice of teams teams from the unplaced entries (groupSize each, the rest left over)
// gives every team an exact sum inside the window. Sum and extreme bounds first, then an exact search
// over the free set where it is affordable; when in doubt, not refuted. With an edge, teams near the
// window's edge count only when one of their orders passes against it.
Verdict RefuteEnding(CutState& cuts, uint64_t freeSet, int teams, Window window, const Edge* edge, uint64_t exactSteps);
inline bool EndingRefuted(CutState& cuts, uint64_t freeSet, int teams, Window window,
                          uint64_t exactSteps = AT_BOUNDARY_EXACT_STEPS) {
  return RefuteEnding(cuts, freeSet, teams, window, nullptr, exactSteps).refuted;
}

// The same below a boundary whose teams above have the totals high and low, in the window they leave
// open, with them as the edge. With exact sums, also refuted when the teams cannot lie within the
// limit of each other as well (in every band of the window). The exact search runs over at most
// EXACT_MOST_FREE free entries, or with wide over all 64.
constexpr int EXACT_MOST_FREE = 40;
Verdict RefuteEndingBelow(CutState& cuts, uint64_t freeSet, int teams, float high, float low, float limit,
                          uint64_t exactSteps, bool wide = false);
inline bool EndingRefutedBelow(CutState& cuts, uint64_t freeSet, int teams, float high, float low, float limit,
                               uint64_t exactSteps = AT_BOUNDARY_EXACT_STEPS) {
  return RefuteEndingBelow(cuts, freeSet, teams, high, low, limit, exactSteps).refuted;
}

// The walk below a boundary whose ending is refuted, at team number level with the unplaced entries
// and the high and low of the teams above: it reaches no new best split, so all it does is write the
// member lists of the teams from level on (and show its comparisons to the subtrees being recorded).
// Does that, exactly as the walk would, without walking the positions, and gives true; steps grows by
// the work done. A replay too long for one uninterrupted step is undone (false): walk it instead;
// so is one cut short by a stop (then state.cuts.steps.stopped is set).
// Before: the teams above level are accepted, with high and low; the ending below is refuted at limit.
// After, true: lastMembers from level on and the recordings of the subtrees around it are exactly what
// walking the subtree would have left. After, false: both are exactly as before the call.
bool ReplayRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low,
                         uint64_t& steps);

}  // namespace korvala
