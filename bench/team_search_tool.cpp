// Runs the team search on one benchmark case read from standard input and prints every split it shows:
// the first line is "groupSize maxText" ("-" for no maximum), then one rating per line in roster order.
// Output: "solution k diff D order e1 .. en totals T1 .. Tm" per split, then "finished" or "stopped".
// An optional argument is a poll budget: the search stops at the first due poll past it (no stop check,
// so that instruction counts repeat). With "--seconds S" it stops once S seconds have passed: the walk's
// long steps ask for a stop as they ask the program for Esc, so the deadline holds; standard error gets
// "time k T walk" or "time k T balance" for each split k shown after T seconds by the walk or by the
// balancing search, "balancing T" when the balancing search joined, then "finished T" or "stopped T".
// "--longest-gap" looks for a stop as the program looks for Esc (at every ask of a long step, every due
// poll of the program's stride, every new split) and reports the longest wall-time stretch between two
// looks on standard error.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/line_entry.h"
#include "console/number_format.h"
#include "listing/group_size.h"
#include "program/roster.h"
#include "teamsearch/split_search.h"
#include "teams/team_run.h"

using namespace korvala;

namespace {

using Clock = std::chrono::steady_clock;

// The program's rejections and step backs between two looks for Esc.
constexpr uint64_t PROGRAM_POLL_STRIDE = 128;
// The tool's own stride when it only measures speed: fewer returns from the walk.
constexpr uint64_t TOOL_POLL_STRIDE = 4096;

struct ToolArguments {
  unsigned long long budget = 0;  // 0: no poll budget
  double seconds = 0;             // 0: no deadline
  bool longestGap = false;
};

ToolArguments ParseArguments(int argc, char** argv) {
  ToolArguments arguments;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (argument == "--seconds" && k + 1 < argc) arguments.seconds = std::strtod(argv[++k], nullptr);
    else if (argument == "--longest-gap") arguments.longestGap = true;
    else arguments.budget = std::strtoull(argv[k], nullptr, 10);
  }
  return arguments;
}

struct Case {
  std::vector<float> ratings;  // in starting order
  int groupSize = 0;
  bool allWhole = false;
  float limit = NO_MAXIMUM;
};

// The case on standard input, the roster sorted into the starting order as the program does it.
std::optional<Case> ReadCase() {
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::fprintf(stderr, "team_search_tool: missing first line\n");
    return std::nullopt;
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
  const std::optional<int> groupSize = GroupSizeFrom(NumberValue(sizeText), roster.playerCount());
  if (roster.playerCount() < 4 || !groupSize) {
    std::fprintf(stderr, "team_search_tool: need 4+ players and 2 <= groupSize <= n/2\n");
    return std::nullopt;
  }
  Case read;
  read.groupSize = *groupSize;
  read.allWhole = PrepareTeamOrder(roster);
  read.limit = maxText == "-" ? NO_MAXIMUM : DifferenceLimitFrom(FieldOf(maxText));
  for (const PlayerRecord& player : roster.Players()) read.ratings.push_back(player.rating);
  return read;
}

// The longest wall-time stretch between two looks for a stop, where it began and ended, and the CPU
// time the tool had in it: a busy machine can hold the walk off the processor for milliseconds, which
// the walk cannot help. The thread's CPU clock costs a system call, so it is read only where half a
// millisecond or more has passed since its last reading; a stretch's CPU time is then at most the
// CPU time since that reading (and its wall time), and at least that less half a millisecond.
class LookGaps {
 public:
  enum Kind { START, STOP_CHECK, DUE_POLL, NEW_SPLIT, END };

  explicit LookGaps(Clock::time_point start) : start_(start), last_(start), lastCpuRead_(start), cpu_(CpuNow()) {}

  void Look(Kind kind) {
    const Clock::time_point now = Clock::now();
    const Clock::duration gap = now - last_;
    if (now - lastCpuRead_ >= CPU_READ_INTERVAL) {
      const Clock::duration cpu = CpuNow();
      if (gap > longest_) cpuAtMost_ = std::min(gap, cpu - cpu_);
      cpu_ = cpu;
      lastCpuRead_ = now;
    } else if (gap > longest_) {
      cpuAtMost_ = gap;
    }
    if (gap > longest_) {
      longest_ = gap;
      began_ = {lastKind_, last_ - start_};
      ended_ = {kind, now - start_};
    }
    last_ = now;
    lastKind_ = kind;
    ++looks_;
  }

  void Report() const {
    std::fprintf(stderr, "longest gap %.3f ms (CPU at most %.3f ms), from %s at %.3f s to %s at %.3f s, looks %llu\n",
                 Milliseconds(longest_), Milliseconds(cpuAtMost_), NAMES[began_.kind], Seconds(began_.at),
                 NAMES[ended_.kind], Seconds(ended_.at), looks_);
  }

 private:
  static constexpr Clock::duration CPU_READ_INTERVAL = std::chrono::microseconds(500);
  static constexpr const char* NAMES[] = {"start", "stop check", "due poll", "new split", "end"};
  struct Point {
    Kind kind = START;
    Clock::duration at{};
  };

  static Clock::duration CpuNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                       std::chrono::nanoseconds(now.tv_nsec));
  }
  static double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }
  static double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

  Clock::time_point start_;
  Clock::time_point last_;
  Kind lastKind_ = START;
  Clock::time_point lastCpuRead_;
  Clock::duration cpu_;
  Clock::duration longest_{};
  Clock::duration cpuAtMost_{};
  Point began_;
  Point ended_;
  unsigned long long looks_ = 0;
};

void PrintSplit(const SplitSearch& search) {
  std::printf("solution %d diff %.9g order", search.solutionCount, static_cast<double>(search.differenceLimit));
  for (int entry : search.bestOrder) std::printf(" %d", entry);
  std::printf(" totals");
  for (float total : search.bestTotals) std::printf(" %.9g", static_cast<double>(total));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const ToolArguments arguments = ParseArguments(argc, argv);
  const Clock::time_point start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  auto deadlinePassed = [&] { return arguments.seconds > 0 && elapsed() >= arguments.seconds; };
  const std::optional<Case> read = ReadCase();
  if (!read) return 2;

  LookGaps gaps(Clock::now());
  SearchOptions options;
  options.pollStride = arguments.longestGap ? PROGRAM_POLL_STRIDE : TOOL_POLL_STRIDE;
  if (arguments.longestGap) {
    options.stopAsked = [&] {
      gaps.Look(LookGaps::STOP_CHECK);
      return deadlinePassed();
    };
  } else if (arguments.seconds > 0) {
    options.stopAsked = deadlinePassed;
  }
  auto stop = [&](const char* word, const SplitSearch& search) {
    std::printf("%s polls %llu\n", word, static_cast<unsigned long long>(search.pollPoints));
    if (arguments.seconds > 0) std::fprintf(stderr, "%s %.3f\n", word, elapsed());
    if (arguments.longestGap) gaps.Report();
    return 0;
  };
  SplitSearch search = StartSplitSearch(read->ratings, read->groupSize, read->allWhole, read->limit, options);
  bool joined = false;
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (!joined && search.balance != nullptr) {
      joined = true;
      if (arguments.seconds > 0) std::fprintf(stderr, "balancing %.3f\n", elapsed());
    }
    if (arguments.longestGap) {
      gaps.Look(status == SearchStatus::Finished  ? LookGaps::END
                : status == SearchStatus::PollDue ? LookGaps::DUE_POLL
                                                  : LookGaps::NEW_SPLIT);
    }
    if (status == SearchStatus::Finished) return stop("finished", search);
    if (status == SearchStatus::PollDue) {
      if ((arguments.budget != 0 && search.pollPoints >= arguments.budget) || deadlinePassed()) {
        return stop("stopped", search);
      }
      continue;
    }
    PrintSplit(search);
    if (arguments.seconds > 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "time %d %.3f %s\n", search.solutionCount, elapsed(),
                   search.lastSource == SplitSource::Balance ? "balance" : "walk");
    }
    // As the program looks for Esc after each split shown.
    if (!search.finished && deadlinePassed()) return stop("stopped", search);
  }
}
