// The whole team search on rosters of the benchmark's kind: whole, half and tenth ratings, and the
// general walk of large rosters on the same players.
#include <benchmark/benchmark.h>

#include <vector>

#include "teamsearch/split_search.h"
#include "teams/team_run.h"

namespace korvala {
namespace {

// Ratings in starting order.
const std::vector<float> WHOLE_14 = {33, 5, 29, 5, 28, 7, 26, 16, 21, 24, 4, 29, 5, 34};
const std::vector<float> TENTH_12 = {36, 9, 33, 10, 30, 11.4f, 26, 25, 9.8f, 33, 5.4f, 35};

void RunToTheEnd(benchmark::State& state, const std::vector<float>& ratings, int groupSize, bool allWhole,
                 bool rulesOnlyWalk) {
  SearchOptions options;
  options.pollStride = 4096;
  options.rulesOnlyWalk = rulesOnlyWalk;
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

BENCHMARK(WholeTeamsOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(TenthTeamsOfThree)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeTeamsOfThreeGeneralWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvala
