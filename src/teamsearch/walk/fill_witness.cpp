// The kept teams of the exact ending search, and the test of a new question against them.
#include "teamsearch/walk/fill_witness.h"

#include <algorithm>
#include <cmath>

#include "teamsearch/walk/ending_cut.h"

namespace korvala {

void FoundTeams::Keep(uint64_t members, double sum) {
  for (int k = 0; k < count_; ++k)
    if (teams_[k].members == members) return;
  teams_[next_] = {members, sum};
  next_ = (next_ + 1) % SIZE;
  count_ = std::min(count_ + 1, SIZE);
}

FoundTeams::Choice FoundTeams::Choose(const RatingView& view, uint64_t freeSet, int teams, float high, float low,
                                      float limit) const {
  // Without exact sums there are no bands, and a total near the window's edge depends on its order.
  if (view.unit == 0 || view.scale != 0) return {};
  const double spread = (std::ceil(static_cast<double>(limit) / view.unit) - 1) * view.unit;
  const Window window = TeamWindow(view, high, low, limit);
  return ChooseIn(freeSet, teams, window.low, window.high, high, low, spread);
}

FoundTeams::Choice FoundTeams::ChooseIn(uint64_t freeSet, int teams, double inside, double outside, double high,
                                        double low, double spread) const {
  Choice choice;
  choice.spread = spread;
  choice.most = std::max(high, low);
  choice.least = std::min(high, low);
  choice.open = freeSet;
  for (int k = 1; k <= count_ && choice.chosen < teams; ++k) {
    const Team& team = teams_[(next_ + SIZE - k) % SIZE];
    if ((team.members & ~choice.open) != 0 || !(team.sum > inside && team.sum < outside)) continue;
    const double most = std::max(choice.most, team.sum);
    if (most - std::min(choice.least, team.sum) > choice.spread) continue;
    choice.most = most;
    choice.least = std::min(choice.least, team.sum);
    choice.open &= ~team.members;
    ++choice.chosen;
  }
  return choice;
}

}  // namespace korvala
