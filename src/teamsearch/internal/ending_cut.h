// Refuting the ending below a team boundary at once: the unplaced entries cannot fill the remaining
// teams with every total strictly inside the window that the teams above leave open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvala {

struct WalkState;

// The open interval of exact sums of members that a team total can come from when the difference with
// the teams above, high and low, is to stay below the limit: (high - limit, low + limit), widened by
// the rounding of a single-precision team total and of the window's own edges.
struct Window {
  double low = 0;
  double high = 0;
};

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

struct EndingBounds {
  int groupSize = 0;
  int teamCount = 0;
  // The most a team total, added in single precision in any order, can differ from the exact sum of
  // its members; 0 when every such sum is exact.
  double teamError = 0;
  // With exact sums, the unit that every team total is a multiple of; 0 otherwise.
  double unit = 0;
  std::vector<int> byRating;    // the entries in ascending order of rating
  std::vector<double> rating;   // by entry number
  // One question at a time: the unplaced ratings in ascending order.
  std::vector<double> values;
  std::vector<int> valueEntry;  // the entry of each of those values
  // The teams above the boundary the question is about, when it is known.
  struct Edge {
    bool known = false;
    float high = 0;
    float low = 0;
    float limit = 0;
  };
  Edge edge;
  // Questions of the exact search known to fail, by the ratings left (places in byRating, of equal
  // ratings the lowest places), teams and spare ones, and the window and edge of the question: the
  // searches of one subtree ask the same ones again and again.
  std::vector<uint64_t> ratingPlace;  // by entry: its place in byRating, as a bit
  std::vector<uint64_t> equalRuns;    // the places of two or more equal ratings, one mask per run
  struct Failed {
    uint64_t places = 0;
    uint64_t teamsSpare = 0;  // 0: unused
    double low = 0;
    double high = 0;
    Edge edge;
  };
  std::vector<Failed> failed;
  uint64_t nodes = 0;   // steps of the last refutation
  bool gaveUp = false;  // the last refutation gave no verdict
  uint64_t exactSinceLook = 0;  // steps of exact searches since the last look for a stop
  // The replay of one refuted subtree: past replayBudget steps it is undone and the walk goes on
  // instead. The walk's due polls wait for it, so it is kept short (about a millisecond).
  uint64_t replayBudget = 25000;
  // Before the replay, the refuted subtree is searched from its ends for the orders that fix the
  // lists (the first and the last passing order reached at each team number), within searchBudget
  // steps below a boundary with many unplaced entries and smallSearchBudget below one with few, where
  // the replay, which finds the subtrees below in the memo, is the quicker. The search may take a
  // second or more, so it asks stopAsked every STOP_LOOK_STEPS steps (about a millisecond) whether the
  // user wants the walk stopped, and gives up at once if so.
  static constexpr int SMALL_SUBTREE = 15;  // unplaced entries below the boundary, fewer than this
  static constexpr uint64_t STOP_LOOK_STEPS = 16384;
  uint64_t searchBudget = 100000000;
  uint64_t smallSearchBudget = 2000;
  const std::function<bool()>* stopAsked = nullptr;
  uint64_t replaySteps = 0;
  uint64_t nextStopLook = STOP_LOOK_STEPS;
  bool stopped = false;  // asked to stop: every search gives up until the walk comes back to its caller
  std::vector<uint64_t> savedMasks;
  std::vector<uint64_t> savedFrames;
  std::vector<PasserList> passers;  // by team number
  // The first and the last passing order of a team below which nothing passes, by the unplaced
  // entries, high, low and limit: a reading asks for the same ones again for every order of the team
  // above.
  struct EndsSlot {
    uint64_t freeSet = 0;
    uint64_t highLow = 0;
    uint32_t limit = 0;
    bool used = false;
    bool found = false;
    uint64_t first = 0;
    uint64_t last = 0;
  };
  std::vector<EndsSlot> ends;
  // Whether the unplaced entries leave room for so many passing teams, by the unplaced entries, high,
  // low, limit and teams: a search asks again for every order of the same members.
  struct RoomSlot {
    uint64_t freeSet = 0;
    uint64_t highLow = 0;
    uint32_t limit = 0;
    int teams = 0;
    bool room = false;
  };
  std::vector<RoomSlot> room;
  // The same for a chain of passing orders, one per team, found by search.
  std::vector<RoomSlot> chains;
};

// Whether the user wants the walk stopped (stopAsked said so, now or before in this call of the walk):
// then every search, replay and exact ending search gives up at once.
bool StopWanted(EndingBounds& bounds);
// Whether a search or replay has spent its budget; every STOP_LOOK_STEPS steps it also asks whether
// the user wants the walk stopped, and if so gives up at once.
void LookForStop(EndingBounds& bounds);
inline bool OutOfSteps(EndingBounds& bounds) {
  if (bounds.replaySteps >= bounds.nextStopLook) LookForStop(bounds);
  return bounds.replaySteps > bounds.replayBudget || bounds.stopped;
}
// A search or replay begins: no steps yet.
inline void StartSteps(EndingBounds& bounds) {
  bounds.replaySteps = 0;
  bounds.nextStopLook = EndingBounds::STOP_LOOK_STEPS;
}

void SetUpEndingBounds(EndingBounds& bounds, const std::vector<float>& ratings, int groupSize, int teamCount,
                       bool exactSums);

Window TeamWindow(const EndingBounds& bounds, float high, float low, float limit);

// What q of the unplaced entries add up to at least (least[q]) and at most (most[q]), q = 0 to places.
void RestSums(const EndingBounds& bounds, uint64_t freeSet, int places, double* least, double* most);

// True when it is sure that no choice of teams members from the unplaced entries (groupSize each, the
// rest left over) gives every team an exact sum inside the window. Sum and extreme bounds first, then
// an exact search over the free set where it is affordable; when in doubt, false.
// With bounds only, just the sum and extreme bounds. The exact search gives up sooner at a walk's
// boundary (Exact), where it is asked at every passing order, than in the search of a refuted subtree
// (Thorough), where each verdict saves many more steps.
enum class Refutation { Exact, Thorough, BoundsOnly };
bool EndingRefuted(EndingBounds& bounds, uint64_t freeSet, int teams, Window window,
                   Refutation refutation = Refutation::Exact);

// The same below a boundary whose teams above have the totals high and low, in the window they leave
// open; a team whose exact sum lies near the window's edge counts only when an order of its members
// passes the difference test with them as the walk computes it. With exact sums, also refuted when
// the teams cannot lie within the limit of each other as well (in every band of the window).
bool EndingRefutedBelow(EndingBounds& bounds, uint64_t freeSet, int teams, float high, float low, float limit,
                        Refutation refutation = Refutation::Exact);

// The walk below a boundary whose ending is refuted, at team number level with the unplaced entries
// and the high and low of the teams above: it reaches no new best split, so all it does is write the
// member lists of the teams from level on (and show its comparisons to the subtrees being recorded).
// Does that, exactly as the walk would, without walking the positions, and gives true; steps grows by
// the work done. A replay too long for one uninterrupted step is undone (false): walk it instead;
// so is one cut short by a stop (then bounds.stopped is set).
bool ReplayRefutedEnding(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low,
                         uint64_t& steps);

}  // namespace korvala
