// Laying out a balancing search's division as a split, with member orders whose totals pass.
#include "teamsearch/balance/split_layout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "teamsearch/walk/team_difference.h"

namespace korvala {

namespace {

// Orders of one team tried for another total, at most: all orders of up to 7 members.
constexpr int MOST_ORDERS = 5040;

// Each distinct total of a team's orders, with one order that gives it.
std::map<float, std::vector<int>> TotalsOfOrders(const BalanceValues& values, std::vector<int> members) {
  std::map<float, std::vector<int>> totals;
  std::sort(members.begin(), members.end());
  int tried = 0;
  do {
    totals.emplace(OrderTotal(values.rating.data(), members.data(), static_cast<int>(members.size())), members);
  } while (++tried < MOST_ORDERS && std::next_permutation(members.begin(), members.end()));
  return totals;
}

// The choice of one total per team whose largest minus smallest is least: a sweep over all totals in
// ascending order, holding the latest of each team.
void ChooseClosestOrders(const BalanceValues& values, std::vector<std::vector<int>>& teams) {
  struct Choice {
    float total;
    size_t team;
    const std::vector<int>* order;
  };
  std::vector<std::map<float, std::vector<int>>> options;
  for (const std::vector<int>& team : teams) options.push_back(TotalsOfOrders(values, team));
  std::vector<Choice> all;
  for (size_t team = 0; team < options.size(); ++team)
    for (const auto& [total, order] : options[team]) all.push_back({total, team, &order});
  std::sort(all.begin(), all.end(), [](const Choice& a, const Choice& b) { return a.total < b.total; });
  std::vector<size_t> latest(teams.size(), all.size());
  size_t covered = 0;
  float best = INFINITY;
  std::vector<size_t> bestChoice;
  for (size_t at = 0; at < all.size(); ++at) {
    if (latest[all[at].team] == all.size()) ++covered;
    latest[all[at].team] = at;
    if (covered < teams.size()) continue;
    float low = INFINITY;
    for (size_t pick : latest) low = std::min(low, all[pick].total);
    if (all[at].total - low < best) {
      best = all[at].total - low;
      bestChoice = latest;
    }
  }
  for (size_t team = 0; team < teams.size(); ++team) teams[team] = *all[bestChoice[team]].order;
}

}  // namespace

void AddUpSplit(const BalanceValues& values, BalanceSplit& split) {
  const auto g = static_cast<size_t>(values.groupSize);
  split.totals.assign(static_cast<size_t>(values.teamCount), 0.0f);
  float high = -INFINITY;
  float low = INFINITY;
  for (size_t team = 0; team < split.totals.size(); ++team) {
    const float total = OrderTotal(values.rating.data(), split.order.data() + team * g, values.groupSize);
    split.totals[team] = total;
    high = std::max(high, total);
    low = std::min(low, total);
  }
  split.difference = high - low;
}

BalanceSplit LayOutSplit(const BalanceValues& values, std::vector<std::vector<int>> teams, std::vector<int> rest,
                         float limit, bool exactlyEqual) {
  for (std::vector<int>& team : teams) std::sort(team.begin(), team.end());
  std::sort(teams.begin(), teams.end());
  std::sort(rest.begin(), rest.end());
  auto lay = [&] {
    BalanceSplit split;
    for (const std::vector<int>& team : teams) split.order.insert(split.order.end(), team.begin(), team.end());
    split.order.insert(split.order.end(), rest.begin(), rest.end());
    AddUpSplit(values, split);
    return split;
  };
  BalanceSplit split = lay();
  if (split.difference < limit && (!exactlyEqual || split.difference == 0)) return split;
  ChooseClosestOrders(values, teams);
  BalanceSplit reordered = lay();
  return reordered.difference < split.difference ? reordered : split;
}

}  // namespace korvala
