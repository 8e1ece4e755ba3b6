// The sort of a full roster and the listing of it, on screen and with a printed copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "listing/listing.h"
#include "listing/sort.h"
#include "program/program.h"

namespace korvala {
namespace {

// A full roster with many ties: ratings in steps of a half from -10 to 40, names of 3 to 30 characters.
Roster FullRoster() {
  std::mt19937 random(2000);
  Roster roster;
  for (int k = 0; k < MAX_PLAYERS; ++k) {
    const std::string name = "Player " + std::to_string(k) + std::string(random() % 24, 'x');
    roster.SetRating(roster.AppendPlayer(name), static_cast<float>(static_cast<int>(random() % 101) - 20) / 2.0f);
  }
  return roster;
}

void BM_SortRosterByRating(benchmark::State& state) {
  const Roster unsorted = FullRoster();
  Roster roster;
  for (auto _ : state) {
    state.PauseTiming();
    roster = unsorted;
    state.ResumeTiming();
    SortRosterByRating(roster);
    benchmark::DoNotOptimize(roster.Players().data());
  }
}
BENCHMARK(BM_SortRosterByRating)->Unit(benchmark::kMicrosecond);

void BM_SortAscendingKeysWithCompanion(benchmark::State& state) {
  const Roster unsorted = FullRoster();
  std::vector<float> keys;
  for (const PlayerRecord& player : unsorted.Players()) keys.push_back(player.rating);
  std::vector<int> companion(keys.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> sorted = keys;
    for (size_t k = 0; k < companion.size(); ++k) companion[k] = static_cast<int>(k);
    state.ResumeTiming();
    SortAscending(sorted, companion);
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_SortAscendingKeysWithCompanion)->Unit(benchmark::kMicrosecond);

// The whole listing of a full roster without a printed copy: 100 screen pages, one space bar each.
void BM_ListSortedRosterOnScreen(benchmark::State& state) {
  const Roster unsorted = FullRoster();
  Program program;
  for (auto _ : state) {
    state.PauseTiming();
    program.roster = unsorted;
    program.console = Console{};
    program.console.PushText("N" + std::string(MAX_PLAYERS, ' '));
    state.ResumeTiming();
    ListSortedRoster(program);
  }
}
BENCHMARK(BM_ListSortedRosterOnScreen)->Unit(benchmark::kMillisecond);

// With a printed copy: 2000 printer lines and 34 form feeds, appended to a printout file.
void BM_ListSortedRosterPrinted(benchmark::State& state) {
  const Roster unsorted = FullRoster();
  char pattern[] = "/tmp/korvala-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary directory");
  const std::string path = std::string(pattern) + "/korvala.prn";
  Program program;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    program.printer = Printer(path);
    program.roster = unsorted;
    program.console = Console{};
    program.console.PushText("Y  ");
    state.ResumeTiming();
    ListSortedRoster(program);
  }
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ListSortedRosterPrinted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvala
