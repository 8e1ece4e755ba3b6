// The sound-alike lookup and its "Do you mean" questions.
#include "roster/find_player.h"

#include <algorithm>
#include <string>

#include "console/code_page_437.h"
#include "console/console.h"
#include "program/roster.h"
#include "roster/key_match_score.h"
#include "roster/phonetic_key.h"

namespace korvala {

namespace {

enum class Answer { Yes, No, Quit };

// Waits for Y, N or Q in either case, without showing it; every other key is ignored.
Answer WaitForAnswer(Console& console) {
  for (;;) {
    const Key key = console.WaitKey();
    // Extended keys are dropped before their character is looked at, so none can pass for an
    // answer.
    if (key.IsExtended()) continue;
    switch (ToCapitals(key.character)) {
      case 'Y': return Answer::Yes;
      case 'N': return Answer::No;
      case 'Q': return Answer::Quit;
      default: break;
    }
  }
}

Answer AskDoYouMean(Console& console, const std::string& name) {
  const std::string question = "Do you mean " + name + " (Yes/No/Quit asking)? ";
  console.SetColor(COLOR_BRIGHT_CYAN);
  // Centres the question on column 40: 50 characters start at column 15. From 80 characters on the
  // sum gives 0 or less, and the lower limit of 1 takes over.
  console.TabTo(std::max(1, 40 - static_cast<int>(question.size()) / 2));
  console.PrintText(question);
  console.SetColor(COLOR_BRIGHT_WHITE);
  const Answer answer = WaitForAnswer(console);
  // WaitForAnswer shows nothing, so the accepted letter is echoed here, always as a capital.
  console.PrintText(answer == Answer::Yes ? "Y" : answer == Answer::No ? "N" : "Q");
  console.EndLine();
  return answer;
}

}  // namespace

// The score at index i belongs to position i + 1; ProposalOrder relies on this, so no player may
// be skipped.
std::vector<int> ScorePlayers(const Roster& roster, std::string_view typedName) {
  const std::string typedKey = PhoneticKey(typedName);
  std::vector<int> scores;
  scores.reserve(static_cast<size_t>(roster.playerCount()));
  for (const PlayerRecord& player : roster.Players()) scores.push_back(KeyMatchScore(PhoneticKey(player.name), typedKey));
  return scores;
}

// Scores of 0 or less are never proposed. The stable sort keeps equal scores in roster order:
// scores 0, 5, 8, 5 give positions 3, 2, 4.
std::vector<int> ProposalOrder(const std::vector<int>& scores) {
  std::vector<int> positions;
  for (size_t i = 0; i < scores.size(); ++i)
    if (scores[i] > 0) positions.push_back(static_cast<int>(i) + 1);
  auto scoreOf = [&](int position) { return scores[static_cast<size_t>(position - 1)]; };
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) { return scoreOf(a) > scoreOf(b); });
  return positions;
}

// The order is worked out once, before the first question. No moves on to the next proposal; Quit
// and running out of proposals both give nothing, and without proposals no question is asked.
std::optional<int> FindPlayer(Console& console, const Roster& roster, std::string_view typedName) {
  for (int position : ProposalOrder(ScorePlayers(roster, typedName))) {
    switch (AskDoYouMean(console, roster.PlayerAt(position).name)) {
      case Answer::Yes: return position;
      case Answer::Quit: return std::nullopt;
      case Answer::No: break;
    }
  }
  return std::nullopt;
}

}  // namespace korvala
