// The list of a split: "    Team" with its number and total, then the members with their ratings.
#include "teams/team_list.h"

#include "console/number_format.h"

namespace korvala {

namespace {

// The rating right after the colon: the number text without its leading blank.
std::string RatingText(float rating) {
  std::string text = NumberText(rating);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

std::vector<TeamListLine> TeamListLines(const Roster& roster, int groupSize, std::span<const int> order,
                                        std::span<const float> totals) {
  const int playerCount = static_cast<int>(order.size());
  const int teamCount = playerCount / groupSize;
  const int leftOver = playerCount % groupSize;
  std::vector<TeamListLine> lines;
  int groupNumber = 0;
  for (int position = 1; position <= playerCount; ++position) {
    if (position % groupSize == 1) {
      ++groupNumber;
      TeamListLine heading{true, groupNumber, {}};
      if (groupNumber <= teamCount) {
        heading.pieces = {"    Team", FormatNumber(static_cast<float>(groupNumber)), "     Total rating=",
                          FormatNumber(totals[static_cast<size_t>(groupNumber - 1)])};
      } else {
        heading.pieces = {"    Left over player"};
        if (leftOver > 1) heading.pieces.push_back("s");
      }
      lines.push_back(heading);
      lines.push_back({false, groupNumber, {}});
    }
    const PlayerRecord& player = roster.PlayerAt(order[static_cast<size_t>(position - 1)]);
    std::vector<std::string>& pieces = lines.back().pieces;
    pieces.push_back(player.name);
    pieces.push_back(":");
    pieces.push_back(RatingText(player.rating));
    if (position % groupSize != 0 && position < playerCount) pieces.push_back(", ");
  }
  return lines;
}

}  // namespace korvala
