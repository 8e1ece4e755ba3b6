// The whole team search on rosters of the benchmark's kind: whole, half and tenth ratings, and the
// general walk of large rosters on the same players; and the balancing search to its proof on a club
// night of 45 players and on 2000.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "program/roster.h"
#include "teamsearch/split_search.h"
#include "teams/team_run.h"

namespace korvala {
namespace {

// Ratings in starting order.
const std::vector<float> WHOLE_14 = {33, 5, 29, 5, 28, 7, 26, 16, 21, 24, 4, 29, 5, 34};
const std::vector<float> TENTH_12 = {36, 9, 33, 10, 30, 11.4f, 26, 25, 9.8f, 33, 5.4f, 35};

// Handicaps of 0 to 36 in tenths, the same on every run, in the team builder's starting order.
std::vector<float> Tenths(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<PlayerRecord> players;
  for (int k = 0; k < count; ++k) players.push_back({"P", static_cast<float>(random() % 361) / 10.0f});
  Roster roster;
  roster.ReplaceRoster(players);
  PrepareTeamOrder(roster);
  std::vector<float> ratings;
  for (const PlayerRecord& player : roster.Players()) ratings.push_back(player.rating);
  return ratings;
}
const std::vector<float> CLUB_45 = Tenths(45, 45);
const std::vector<float> LARGE_2000 = Tenths(2000, 2000);

void RunToTheEnd(benchmark::State& state, const std::vector<float>& ratings, int groupSize, bool allWhole,
                 bool rulesOnlyWalk, uint64_t stallWork = SearchOptions{}.stallWork) {
  SearchOptions options;
  options.pollStride = 4096;
  options.rulesOnlyWalk = rulesOnlyWalk;
  options.stallWork = stallWork;
  for (auto _ : state) {
    SplitSearch search = StartSplitSearch(ratings, groupSize, allWhole, NO_MAXIMUM, options);
    int splits = 0;
    for (SearchStatus status; (status = FindNextBestSplit(search)) != SearchStatus::Finished;)
      if (status == SearchStatus::NewBest) ++splits;
    benchmark::DoNotOptimize(splits);
  }
}

void WholeTeamsOfThree(benchmark::State& state) { RunToTheEnd(state, WHOLE_14, 3, true, false); }
void TenthTeamsOfThree(benchmark::State& state) { RunToTheEnd(state, TENTH_12, 3, false, false); }
void WholeTeamsOfThreeGeneralWalk(benchmark::State& state) { RunToTheEnd(state, WHOLE_14, 3, true, true); }

// The search with the balancing search from the start (no stall) until a split of at most `enough`.
void RunUntilWithin(benchmark::State& state, const std::vector<float>& ratings, int groupSize, float enough) {
  SearchOptions options;
  options.pollStride = 4096;
  options.stallWork = 0;
  for (auto _ : state) {
    SplitSearch search = StartSplitSearch(ratings, groupSize, false, NO_MAXIMUM, options);
    while (FindNextBestSplit(search) != SearchStatus::Finished && !(search.differenceLimit <= enough)) {
    }
    benchmark::DoNotOptimize(search.differenceLimit);
  }
}

// The balancing search from the start: to its proof on teams of three of 45 players, and on 2000
// players in teams of five (where no proof is given) to a difference of one rating step.
void ClubNightBalanced(benchmark::State& state) { RunToTheEnd(state, CLUB_45, 3, false, false, 0); }
void LargeRosterBalanced(benchmark::State& state) { RunUntilWithin(state, LARGE_2000, 5, 0.11f); }

BENCHMARK(WholeTeamsOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(ClubNightBalanced)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeRosterBalanced)->Unit(benchmark::kMillisecond);
BENCHMARK(TenthTeamsOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeTeamsOfThreeGeneralWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvala
