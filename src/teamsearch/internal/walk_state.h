// The state the walk keeps between two calls of FindNextBestSplit: the sequence being built and the
// bookkeeping of its cuts.
#pragma once

#include <cstdint>
#include <vector>

#include "teamsearch/internal/ending_cut.h"
#include "teamsearch/internal/last_team_choice.h"
#include "teamsearch/internal/subtree_memo.h"

namespace korvala {

struct WalkState {
  std::vector<float> ratings;    // by entry number, 1 to playerCount (index 0 unused)
  // The rules-only walk (rosters over 64 players, or asked for), and whether the fast walk cuts.
  bool rulesOnly = false;
  bool endingCuts = false;
  std::vector<int> order;        // entry at each position of the sequence being built
  std::vector<float> partial;    // team total up to each position, added in position order
  std::vector<float> high;       // largest of the totals of teams 1 to t
  std::vector<float> low;        // smallest of the totals of teams 1 to t
  std::vector<float> totals;     // total of each team of the sequence being built
  std::vector<uint64_t> teamMembers;  // members of the team being built, up to each position (small rosters)
  std::vector<uint64_t> lastMembers;    // the last accepted member list of each team number (small rosters)
  std::vector<int> lastTeam;         // the same as sorted entry lists, groupSize per team (large rosters)
  std::vector<int> scratch;
  std::vector<int> teamEnd;          // at each position: the team it completes, or 0
  std::vector<char> teamFirst;       // at each position: true for the first position of a team
  std::vector<int> teamOfPosition;   // at each position: the team it belongs to, 0 for the left-over ones
  std::vector<int> placesLeft;       // at each position: the places of its team still open after it
  std::vector<uint64_t> freeWords;   // unplaced entries, bit e-1 for entry e
  int depth = 0;
  bool restartDue = true;
  // Every sum of ratings and every difference of two such sums is exact in single precision, so all
  // orders of the same members give the same total.
  bool exactSums = false;
  // The last team is chosen from its member sets instead of walked position by position.
  bool lastTeamBySets = false;
  uint64_t nextPoll = 0;
  SubtreeMemo memo;
  LastTeamChooser chooser;
  EndingBounds ending;
  // Per team number from 2 on, set when the team before it is accepted: the window its exact sum must
  // lie in, and what q of the entries unplaced then add up to at least and at most (groupSize + 1
  // values per team), which bound the team's open places.
  std::vector<Window> window;
  std::vector<double> restLeast;
  std::vector<double> restMost;
};

}  // namespace korvala
