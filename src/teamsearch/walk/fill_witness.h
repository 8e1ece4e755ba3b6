// Teams that the exact ending search found inside a window, kept to answer the next questions at
// once: the searches of a refuted subtree ask about ending after ending that differ from the one
// before in a single team above, and mostly some of the teams found for the others fill them too.
#pragma once

#include <cstdint>

#include "teamsearch/walk/rating_view.h"

namespace korvala {

class FoundTeams {
 public:
  static constexpr int SIZE = 64;
  struct Team {
    uint64_t members = 0;  // entry e as bit e - 1
    double sum = 0;        // exact sum of the members' ratings
  };

  // Keeps the team (not again when kept already), over the oldest one when all places are taken.
  void Keep(uint64_t members, double sum);

  // Kept teams that fill part of the ending below teams with the totals high and low at limit, with
  // exact sums: unplaced, disjoint, each inside the window, and all of them together with the teams
  // above within one band, from most - spread up to most, as the totals of a split within the limit
  // are. Chosen greedily, newest first, at most teams of them.
  struct Choice {
    int chosen = 0;
    uint64_t open = 0;  // the unplaced entries they leave
    double least = 0;   // the lowest of their totals and those above
    double most = 0;    // the highest
    double spread = 0;  // the largest multiple of the unit below the limit
  };
  Choice Choose(const RatingView& view, uint64_t freeSet, int teams, float high, float low, float limit) const;
  // The same in any values the teams' sums are kept in: the open interval a team's sum must lie in
  // (from inside to outside), the highest and the lowest total above and the spread of a band in
  // those values.
  Choice ChooseIn(uint64_t freeSet, int teams, double inside, double outside, double high, double low,
                  double spread) const;

  int Count() const { return count_; }

 private:
  Team teams_[SIZE];
  int count_ = 0;
  int next_ = 0;
};

}  // namespace korvala
