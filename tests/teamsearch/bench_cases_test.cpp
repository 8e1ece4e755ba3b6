// The recorded reference output of the benchmark rosters in bench/cases as a golden test: every split
// and the end of each roster of teams/ and teams-hard/, and for teams-big/ the first splits within a
// poll budget, which must begin with those the reference walk showed in its first 10 seconds and
// agree with the longer record of this search as far as both go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/line_entry.h"
#include "console/number_format.h"
#include "listing/group_size.h"
#include "program/roster.h"
#include "teams/team_run.h"
#include "teamsearch/split_search.h"

namespace korvala {
namespace {

// The polls a big roster is searched for: enough for more splits than the 10-second record holds, in
// well under a second of an optimised build.
constexpr uint64_t BIG_POLL_BUDGET = 1000000;

std::filesystem::path CasesFolder() { return KORVALA_BENCH_CASES; }

std::vector<std::string> LinesOf(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lines of a record that show a split, and the first word of its end line.
std::vector<std::string> SplitLines(const std::vector<std::string>& lines) {
  std::vector<std::string> splits;
  for (const std::string& line : lines)
    if (line.starts_with("solution")) splits.push_back(line);
  return splits;
}
std::string EndWord(const std::vector<std::string>& lines) {
  return lines.empty() ? "" : lines.back().substr(0, lines.back().find(' '));
}

struct Outcome {
  std::vector<std::string> splits;  // as the benchmark tool prints them
  std::string end;                  // "finished" or "stopped"
  size_t walkSplits = 0;            // how many of them the walk showed before the balancing search's first
};

// One case file: "groupSize maxText" ("-" for no maximum), then one rating per line in roster order;
// searched as the team builder searches it, each split printed as the benchmark tool prints it.
Outcome Search(const std::filesystem::path& input, uint64_t pollBudget) {
  const std::vector<std::string> lines = LinesOf(input);
  EXPECT_FALSE(lines.empty()) << input;
  if (lines.empty()) return {};
  const std::string& first = lines.front();
  const size_t sizeStart = first.find_first_not_of(" \t");
  const size_t sizeEnd = first.find_first_of(" \t\r", sizeStart);
  const std::string sizeText = first.substr(sizeStart, sizeEnd - sizeStart);
  std::string maxText = sizeEnd == std::string::npos ? "" : first.substr(sizeEnd);
  maxText.erase(0, maxText.find_first_not_of(" \t"));
  while (!maxText.empty() && (maxText.back() == '\r' || maxText.back() == '\n')) maxText.pop_back();
  std::vector<PlayerRecord> players;
  for (size_t k = 1; k < lines.size(); ++k)
    if (lines[k].find_first_not_of(" \t\r") != std::string::npos)
      players.push_back({"P" + std::to_string(players.size() + 1), NumberValue(lines[k])});
  Roster roster;
  roster.ReplaceRoster(players);
  const std::optional<int> groupSize = GroupSizeFrom(NumberValue(sizeText), roster.playerCount());
  EXPECT_TRUE(groupSize.has_value()) << input;
  if (!groupSize) return {};
  const bool allWhole = PrepareTeamOrder(roster);
  const float limit = maxText == "-" ? NO_MAXIMUM : DifferenceLimitFrom(FieldOf(maxText));
  std::vector<float> ratings;
  for (const PlayerRecord& player : roster.Players()) ratings.push_back(player.rating);

  SearchOptions options;
  options.pollStride = 4096;
  SplitSearch search = StartSplitSearch(ratings, *groupSize, allWhole, limit, options);
  Outcome outcome;
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (status == SearchStatus::Finished) {
      outcome.end = "finished";
      return outcome;
    }
    if (status == SearchStatus::PollDue) {
      if (pollBudget != 0 && search.pollPoints >= pollBudget) {
        outcome.end = "stopped";
        return outcome;
      }
      continue;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(search.differenceLimit));
    std::string line = "solution " + std::to_string(search.solutionCount) + " diff " + number + " order";
    for (int entry : search.bestOrder) line += " " + std::to_string(entry);
    line += " totals";
    for (float total : search.bestTotals) {
      std::snprintf(number, sizeof number, " %.9g", static_cast<double>(total));
      line += number;
    }
    outcome.splits.push_back(line);
    if (search.lastSource == SplitSource::Walk && outcome.walkSplits + 1 == outcome.splits.size()) ++outcome.walkSplits;
  }
}

// The case names of a folder (its *.in files), sorted.
std::vector<std::string> CasesIn(const std::string& set) {
  std::vector<std::string> names;
  const std::filesystem::path folder = CasesFolder() / set;
  if (!std::filesystem::is_directory(folder)) return names;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().extension() == ".in") names.push_back(set + "/" + item.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BenchCase : public ::testing::TestWithParam<std::string> {};

// Runs to its end: every split and the end word as recorded.
TEST_P(BenchCase, ShowsTheRecordedSplitsAndEnd) {
  const std::filesystem::path base = CasesFolder() / GetParam();
  const std::vector<std::string> recorded = LinesOf(base.string() + ".baseline");
  ASSERT_FALSE(recorded.empty()) << base;
  const Outcome outcome = Search(base.string() + ".in", 0);
  EXPECT_EQ(outcome.splits, SplitLines(recorded));
  EXPECT_EQ(outcome.end, EndWord(recorded));
}

class BigBenchCase : public ::testing::TestWithParam<std::string> {};

TEST_P(BigBenchCase, BeginsWithTheRecordedSplits) {
  const std::filesystem::path base = CasesFolder() / GetParam();
  const std::vector<std::string> reference = SplitLines(LinesOf(base.string() + ".baseline-10s"));
  const std::vector<std::string> longer = SplitLines(LinesOf(base.string() + ".korvala-60s"));
  ASSERT_FALSE(reference.empty()) << base;
  ASSERT_FALSE(longer.empty()) << base;
  const Outcome outcome = Search(base.string() + ".in", BIG_POLL_BUDGET);
  // The walk's own splits come first, the recorded ones among them; a split of the balancing search
  // may follow them.
  ASSERT_GE(outcome.walkSplits, reference.size()) << "the poll budget is too small for the record";
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), outcome.splits.begin()));
  const size_t both = std::min(outcome.walkSplits, longer.size());
  EXPECT_TRUE(std::equal(longer.begin(), longer.begin() + static_cast<ptrdiff_t>(both), outcome.splits.begin()));
}

std::string NameOf(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Teams, BenchCase, ::testing::ValuesIn(CasesIn("teams")), NameOf);
INSTANTIATE_TEST_SUITE_P(TeamsHard, BenchCase, ::testing::ValuesIn(CasesIn("teams-hard")), NameOf);
INSTANTIATE_TEST_SUITE_P(TeamsBig, BigBenchCase, ::testing::ValuesIn(CasesIn("teams-big")), NameOf);

// The rosters are part of the repository: a folder that went missing must not pass unseen.
TEST(BenchCases, EveryFolderHoldsItsRosters) {
  for (const char* set : {"teams", "teams-hard", "teams-big"}) EXPECT_FALSE(CasesIn(set).empty()) << set;
}

}  // namespace
}  // namespace korvala
