// The passing orders of one team below fixed teams, as the search and the replay of a refuted
// subtree need them: keys in the walk's order of trying, member sets, the first and last order, and
// the orders one at a time.
#pragma once

#include <cstdint>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

struct WalkState;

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

// The orders of one team that pass the difference test with the teams above (high and low), from its
// member sets inside the window, as many as the kind of list asks for.
void CollectPassers(WalkState& state, uint64_t freeSet, float high, float low, float limit, const Window& window,
                    Passers kind, PasserList& passers);

// The first and the last passing order of a team whose ending admits no second team (found false
// when there is none).
struct Ends {
  bool found = false;
  uint64_t first = 0;
  uint64_t last = 0;
};


// The first and the last passing order of team level with the unplaced entries and the teams above,
// remembered by unplaced entries, high, low and limit: a search asks for the same ones again for
// every order of the team above. Uses cuts.passers[level] for the collection.
Ends PassingEnds(WalkState& state, float limit, int level, uint64_t freeSet, float high, float low);

// The entries (as entry bits, any of them, placed or not) whose rating, added to the partial total sum
// in single precision, the in-team reach cut keeps with open places that add least to most: exactly
// those for which OutOfReach is false. Up to 64 players.
uint64_t InReach(const RatingView& view, float sum, const Window& window, double least, double most);

// One passing order of a team in a search, with what the teams down to it leave.
struct BlockOrder {
  uint64_t key = 0;
  uint64_t members = 0;
  uint64_t rest = 0;
  float high = 0;
  float low = 0;
  float total = 0;  // of the order itself
};

// The passing orders of one block (the teams above it fixed) in the direction of the search, one at a
// time, made as the walk makes them: position by position, candidates in ascending entry order (or
// descending against walk order), partial totals that cannot reach the window skipped. Past the
// step budget of the cuts it offers no more orders.
class BlockCursor {
 public:
  void Open(WalkState& state, float limit, uint64_t rest, float high, float low, bool backward);
  // Against walk order, from the order the walk tries just before the order of key (teams of up to
  // KEY_MOST_PLACES, whose orders have keys).
  void OpenBefore(WalkState& state, float limit, uint64_t rest, float high, float low, uint64_t key);

  bool Take(BlockOrder& out) {
    if (ahead_) {
      ahead_ = false;
      out = next_;
      return true;
    }
    return Pull(out);
  }

  // Take, but giving up (paused, the cursor still usable) after so many steps without a passing order.
  bool TakeWithin(BlockOrder& out, uint64_t steps, bool& paused) {
    pauseAt_ = cuts_->steps.count + steps;
    paused_ = false;
    const bool taken = Take(out);
    pauseAt_ = ~uint64_t{0};
    paused = paused_;
    return taken;
  }

  // The order the next Take gives, without taking it.
  bool Peek(BlockOrder& out) {
    if (!ahead_) ahead_ = Pull(next_);
    out = next_;
    return ahead_;
  }

 private:
  static constexpr int MOST_PLACES = 32;  // a team of a roster of up to 64 players

  bool Pull(BlockOrder& out);
  void Enter(int place);
  // The turns of Pull that begin below it need no look: no pause, no look for a stop, within budget.
  uint64_t QuietBelow() const;
  // Finds which entries the reach cut keeps at the place (at its first rejection there).
  void Learn(int place);
  // Of the turns of the skipped candidates at the place (the first one's being this turn, at count), as
  // many as are quiet: chooses the last of those and gives the count after them.
  uint64_t SkipQuietly(int place, uint64_t skipped, uint64_t count, uint64_t quiet);
  // At a candidate the reach cut rejects: skips to the first candidate it keeps, counting the turns of
  // those between, and gives it when its own turn is quiet too (else 0, the turns left to Pull), with
  // the count after them.
  struct Skipped {
    int entry;
    uint64_t count;
  };
  Skipped SkipRun(int place, uint64_t candidates, uint64_t count, uint64_t quiet);

  CutState* cuts_ = nullptr;
  const float* rating_ = nullptr;
  int groupSize_ = 0;
  uint64_t rest_ = 0;
  float high_ = 0;
  float low_ = 0;
  float limit_ = 0;
  bool backward_ = false;
  Window window_;
  // The arrays are set by Open and as places are entered, and left unset before: a cursor is made
  // for every block. What the open places add at least and at most (RestSums), by their number.
  double least_[MOST_PLACES + 1];
  double most_[MOST_PLACES + 1];
  int place_ = 0;
  uint64_t used_ = 0;
  // By place: the entry chosen there, the partial total before it, the entries the reach cut keeps
  // after that total (found at its first rejection there, every entry until then), and the entries
  // before it packed as in OrderKey.
  int chosen_[MOST_PLACES];
  float partial_[MOST_PLACES];
  uint64_t reach_[MOST_PLACES];
  uint64_t keys_[MOST_PLACES];
  bool ahead_ = false;
  BlockOrder next_;
  uint64_t pauseAt_ = ~uint64_t{0};
  bool paused_ = false;
  // The runs found lately, by place and partial total: a block's partial totals come back often. They
  // are kept in the cursor itself, which lives for one block, without the allocations of a KeyedSlots
  // table; a slot is read only while its bit in runsHeld_ says it holds a run of this block.
  struct Run {
    uint32_t total;  // the bits of the partial total
    int place;
    uint64_t reach;
  };
  static constexpr int RUN_SLOT_BITS = 6;
  uint64_t runsHeld_ = 0;         // a bit per slot
  Run runs_[1 << RUN_SLOT_BITS];  // left unset, and last: a cursor is made for every block
};

}  // namespace korvala
