// The roster operations.
#include "program/roster.h"

#include "console/run_error.h"

namespace korvala {

// An empty roster refuses every position, since even 1 is above a playerCount of 0.
void Roster::CheckPosition(int position) const {
  if (position < 1 || position > playerCount()) throw RunError(ERROR_POSITION_OUT_OF_RANGE, "roster position");
}

const PlayerRecord& Roster::PlayerAt(int position) const {
  CheckPosition(position);
  return players_[static_cast<size_t>(position - 1)];
}

int Roster::AppendPlayer(std::string name) {
  // Tested before anything is stored, so a refused name leaves the roster as it was.
  if (IsFull()) throw RunError(ERROR_POSITION_OUT_OF_RANGE, "adding a player to a full roster");
  players_.push_back(PlayerRecord{std::move(name), 0});
  return playerCount();
}

void Roster::SetRating(int position, float rating) {
  CheckPosition(position);
  players_[static_cast<size_t>(position - 1)].rating = rating;
}

void Roster::RemovePlayerAt(int position) {
  CheckPosition(position);
  // Positions held from before the call go stale: removing 3 of 5 erases index 2, and the old 4
  // becomes 3.
  players_.erase(players_.begin() + (position - 1));
}

void Roster::ReplaceRoster(std::vector<PlayerRecord> players) {
  // The size is checked before the move, so a list that is too long leaves the current players in
  // place.
  if (players.size() > static_cast<size_t>(MAX_PLAYERS)) throw RunError(ERROR_POSITION_OUT_OF_RANGE, "replacing the roster");
  players_ = std::move(players);
}

}  // namespace korvala
