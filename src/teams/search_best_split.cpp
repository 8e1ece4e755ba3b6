// SearchBestSplit: the search on the screen, each new best split shown at once, Esc to stop it.
#include <optional>

#include "console/screen_helpers.h"
#include "console/terminal.h"
#include "program/program.h"
#include "teamsearch/split_search.h"
#include "teams/team_run.h"

namespace korvala {

namespace {

// Rejections and step backs of the walk between two looks for Esc. A look is cheap (the Console reads
// the terminal at most once a millisecond), but leaving and re-entering the walk at every step is not.
constexpr uint64_t ESC_LOOK_STRIDE = 128;

// The new best split into the run, on the screen with the Esc line below it unless it is perfect, and
// on the terminal at once: the walk goes on without waiting for a key.
void ShowNewBest(Program& program, TeamRun& run, const SplitSearch& search) {
  run.differenceLimit = search.differenceLimit;
  run.solutionCount = search.solutionCount;
  run.bestOrder = search.bestOrder;
  run.bestTotals = search.bestTotals;
  ShowSolution(program, run, run.bestOrder, run.bestTotals);
  if (!search.finished) {
    program.console.SetColor(COLOR_YELLOW);
    ShowCentered(program.console, "Press <Esc> to terminate search for best solution.");
  }
  program.console.Refresh();
}

}  // namespace

void SearchBestSplit(Program& program, TeamRun& run) {
  Console& console = program.console;
  std::vector<float> ratings;
  for (const PlayerRecord& player : program.roster.Players()) ratings.push_back(player.rating);
  SearchOptions options;
  options.pollStride = ESC_LOOK_STRIDE;
  // A long step of the walk looks for Esc too; the walk then comes to its next due poll at once. A
  // terminal that has gone stops the walk as well, and ends the program once the walk has returned.
  bool escPressed = false;
  std::optional<TerminalLost> terminalLost;
  options.stopAsked = [&] {
    try {
      return escPressed = escPressed || console.EscPressed();
    } catch (const TerminalLost& lost) {
      terminalLost = lost;
      return true;
    }
  };
  SplitSearch search = StartSplitSearch(ratings, program.groupSize, run.allWhole, run.differenceLimit, options);
  for (;;) {
    const SearchStatus status = FindNextBestSplit(search);
    if (terminalLost) throw *terminalLost;
    if (status == SearchStatus::Finished) break;
    if (status == SearchStatus::NewBest) ShowNewBest(program, run, search);
    // At a due poll, and after each split shown (so that Esc is seen between splits that come fast).
    if (!search.finished && (escPressed || console.EscPressed())) return PrintBestSolution(program, run);
  }
  // A search that did not end at a perfect split would have read the keyboard at its rejections, also
  // where a proof or a check of the whole roster ended it at once: an Esc typed ahead stops it there.
  const bool perfect = search.solutionCount > 0 && IsPerfect(search.differenceLimit, search.allWhole);
  if (!perfect && (escPressed || console.EscPressed(Console::EscLook::Now))) return PrintBestSolution(program, run);
  ShowCentered(console, "Finished.");
  console.Beep();  // which paints "Finished." first
  PrintBestSolution(program, run);
}

}  // namespace korvala
