// The last team of the fast walk chosen from its member sets instead of walked position by position.
#pragma once

#include <cstdint>
#include <vector>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

struct LastTeamChooser {
  int groupSize = 0;
  std::vector<int> freeEntries;
  std::vector<int> members;
  std::vector<int> best;  // the chosen team, in position order
  std::vector<double> least;  // per free index: what q of the entries from there on add at least
  std::vector<double> most;   // and at most
};

void SetUpLastTeamChooser(LastTeamChooser& chooser, int playerCount, int groupSize);

// The first sequence of the walk over the last team's positions, from the unplaced entries, whose
// difference with high and low passes the limit: in chooser.best with its total. The member list of
// the last team never cuts (an accepted last team ends the pass), so the first passing sequence is the
// answer; with exact sums it is the first member set in lexicographic order, ascending. Gives false
// when there is none; points counts the member sets looked at. Sets whose exact sum lies outside the
// window cannot pass and are skipped.
bool ChooseLastTeam(LastTeamChooser& chooser, const RatingView& view, uint64_t freeSet, float high, float low, float limit, Window window,
                    uint64_t& points, float& total);

// The choice is one uninterrupted step, so it is taken only where it stays short: few member sets,
// and with inexact sums few orders of one set.
bool LastTeamBySetsPays(int groupSize, int freeCount, bool exactSums);

}  // namespace korvala
