// The roster in memory: players at positions 1 to playerCount, each a name and a single-precision rating.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace korvala {

constexpr int MAX_PLAYERS = 2000;

struct PlayerRecord {
  std::string name;  // exactly as typed or read, code page 437, 0 to 255 characters
  float rating = 0;
  friend bool operator==(const PlayerRecord&, const PlayerRecord&) = default;
};

class Roster {
 public:
  int playerCount() const { return static_cast<int>(players_.size()); }
  bool IsFull() const { return playerCount() >= MAX_PLAYERS; }
  // The player at position 1 to playerCount; any other position raises error 9.
  const PlayerRecord& PlayerAt(int position) const;
  // Stores the name at the new last position (rating 0) and gives that position; a full roster raises error 9.
  int AppendPlayer(std::string name);
  // Replaces the rating of the player at the position; the name is unchanged.
  void SetRating(int position, float rating);
  // Removes the player at the position; the later players move down one position each, in order.
  void RemovePlayerAt(int position);
  // The roster becomes exactly these players, in this order (at most MAX_PLAYERS).
  void ReplaceRoster(std::vector<PlayerRecord> players);
  // Positions 1 to playerCount in order, for the operations that reorder the roster in place.
  std::span<PlayerRecord> Players() { return players_; }
  std::span<const PlayerRecord> Players() const { return players_; }

 private:
  void CheckPosition(int position) const;
  std::vector<PlayerRecord> players_;
};

}  // namespace korvala
