// SearchBestSplit: the search on the screen, each new best split shown at once, Esc to stop it.
#include <chrono>

#include "console/screen_helpers.h"
#include "program/program.h"
#include "teams/split_search.h"
#include "teams/team_run.h"

namespace korvala {

namespace {

// Walk steps between two looks at the clock when a terminal is attached.
constexpr uint64_t TERMINAL_POLL_STRIDE = 128;
constexpr auto TERMINAL_POLL_INTERVAL = std::chrono::milliseconds(1);

// Reads the keyboard for Esc. Without a terminal one key is read per call, as at every rejection;
// with one, the terminal is read at most once a millisecond, and then every waiting key is read
// (keys other than Esc are discarded).
class EscWatch {
 public:
  explicit EscWatch(Console& console) : console_(console) {}
  bool Pressed() {
    if (!console_.HasTerminal()) {
      const std::optional<Key> key = console_.PollKey();
      return key && key->Is(CHAR_ESC);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRead_ < TERMINAL_POLL_INTERVAL) return false;
    lastRead_ = now;
    bool escape = false;
    while (const std::optional<Key> key = console_.PollKey()) escape = escape || key->Is(CHAR_ESC);
    return escape;
  }

 private:
  Console& console_;
  std::chrono::steady_clock::time_point lastRead_{};
};

}  // namespace

void SearchBestSplit(Program& program, TeamRun& run) {
  Console& console = program.console;
  std::vector<float> ratings;
  for (const PlayerRecord& player : program.roster.Players()) ratings.push_back(player.rating);
  SplitSearch search = StartSplitSearch(ratings, program.groupSize, run.allWhole, run.differenceLimit);
  search.pollStride = console.HasTerminal() ? TERMINAL_POLL_STRIDE : 1;
  EscWatch escape(console);
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (status == SearchStatus::Finished) break;
    if (status == SearchStatus::PollDue) {
      if (escape.Pressed()) return PrintBestSolution(program, run);
      continue;
    }
    run.differenceLimit = search.differenceLimit;
    run.solutionCount = search.solutionCount;
    run.bestOrder.assign(search.bestOrder.begin() + 1, search.bestOrder.end());
    run.bestTotals.assign(search.bestTotals.begin() + 1, search.bestTotals.end());
    ShowSolution(program, run, run.bestOrder, run.bestTotals);
    if (!search.finished) {
      console.SetColor(COLOR_YELLOW);
      ShowCentered(console, "Press <Esc> to terminate search for best solution.");
    }
    console.Refresh();
    if (!search.finished && console.HasTerminal() && escape.Pressed()) return PrintBestSolution(program, run);
  }
  ShowCentered(console, "Finished.");
  console.Beep();
  PrintBestSolution(program, run);
}

}  // namespace korvala
