// Runs the team search on one benchmark case read from standard input and prints every split it shows:
// the first line is "groupSize maxText" ("-" for no maximum), then one rating per line in roster order.
// Output: "solution k diff D order e1 .. en totals T1 .. Tm" per split, then "finished" or "stopped".
// An optional argument is a poll budget: the search stops at the first due poll past it. With
// "--seconds S" it stops at the first due poll after S seconds instead, and standard error gets
// "time k T" for each split k shown after T seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console/line_entry.h"
#include "console/number_format.h"
#include "listing/group_size.h"
#include "program/roster.h"
#include "teamsearch/split_search.h"
#include "teams/team_run.h"

using namespace korvala;

int main(int argc, char** argv) {
  unsigned long long budget = 0;
  double seconds = 0;
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--seconds" && k + 1 < argc) seconds = std::strtod(argv[++k], nullptr);
    else budget = std::strtoull(argv[k], nullptr, 10);
  }
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::fprintf(stderr, "team_search_tool: missing first line\n");
    return 2;
  }
  const size_t sizeStart = line.find_first_not_of(" \t");
  const size_t sizeEnd = line.find_first_of(" \t\r", sizeStart);
  const std::string sizeText = line.substr(sizeStart, sizeEnd - sizeStart);
  std::string maxText = sizeEnd == std::string::npos ? "" : line.substr(sizeEnd);
  maxText.erase(0, maxText.find_first_not_of(" \t"));
  while (!maxText.empty() && (maxText.back() == '\r' || maxText.back() == '\n')) maxText.pop_back();

  std::vector<PlayerRecord> players;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    players.push_back({"P" + std::to_string(players.size() + 1), NumberValue(line)});
  }
  Roster roster;
  roster.ReplaceRoster(players);
  const int playerCount = roster.playerCount();
  const std::optional<int> groupSize = GroupSizeFrom(NumberValue(sizeText), playerCount);
  if (playerCount < 4 || !groupSize) {
    std::fprintf(stderr, "team_search_tool: need 4+ players and 2 <= groupSize <= n/2\n");
    return 2;
  }
  const bool allWhole = PrepareTeamOrder(roster);
  const float limit = maxText == "-" ? NO_MAXIMUM : DifferenceLimitFrom(FieldOf(maxText));
  std::vector<float> ratings;
  for (const PlayerRecord& player : roster.Players()) ratings.push_back(player.rating);

  SearchOptions options;
  options.pollStride = 4096;
  SplitSearch search = StartSplitSearch(ratings, *groupSize, allWhole, limit, options);
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (status == SearchStatus::Finished) {
      std::printf("finished polls %llu\n", static_cast<unsigned long long>(search.pollPoints));
      return 0;
    }
    if (status == SearchStatus::PollDue) {
      if ((budget != 0 && search.pollPoints >= budget) || (seconds > 0 && elapsed() >= seconds)) {
        std::printf("stopped polls %llu\n", static_cast<unsigned long long>(search.pollPoints));
        return 0;
      }
      continue;
    }
    std::printf("solution %d diff %.9g order", search.solutionCount, static_cast<double>(search.differenceLimit));
    for (int entry : search.bestOrder) std::printf(" %d", entry);
    std::printf(" totals");
    for (float total : search.bestTotals) std::printf(" %.9g", static_cast<double>(total));
    std::printf("\n");
    if (seconds > 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "time %d %.3f\n", search.solutionCount, elapsed());
    }
  }
}
