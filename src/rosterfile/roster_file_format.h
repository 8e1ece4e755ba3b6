// The roster file: its bytes from a roster, and a roster (or a refusal naming the line) from its bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/roster.h"

namespace korvala {

// The longest line a roster file may hold, without its line end (the longest name SaveRoster writes).
constexpr int MAX_ROSTER_LINE_LENGTH = 255;
// The most bytes a loader needs to read: the count line and two lines per player, each at most
// MAX_ROSTER_LINE_LENGTH characters and CR LF. Whatever follows cannot change what is decoded.
constexpr size_t MAX_ROSTER_FILE_BYTES = (1 + 2 * static_cast<size_t>(MAX_PLAYERS)) * (MAX_ROSTER_LINE_LENGTH + 2) + 1;

// The lines of the file, each ended by CR LF: the player count, then the name and the rating of each
// player in roster order, every number in the standard number format.
std::vector<std::string> EncodeRosterLines(std::span<const PlayerRecord> players);
// The whole file: the lines above, joined.
std::string EncodeRosterFile(std::span<const PlayerRecord> players);

// Why a file cannot be loaded: the line that is wrong and a message that names it.
struct RosterFileRefusal {
  int line = 0;
  std::string message;  // "Line 7: the file ends before player 3."
};

struct DecodedRoster {
  std::vector<PlayerRecord> players;
  std::optional<RosterFileRefusal> refusal;  // set when the file is refused; players is then empty
};

// Reads the file as SaveRoster writes it. A line ends at LF, and a CR before the LF is not part of it.
// Names are kept exactly as written; the count and the ratings are read by the number rule, the count
// rounded halves to even. Lines after the last player are ignored. Refused: a file that ends before
// all the lines its count announces, a count below 0 or above MAX_PLAYERS, a line longer than
// MAX_ROSTER_LINE_LENGTH, and a file that holds a zero byte anywhere (no text file does).
DecodedRoster DecodeRosterFile(std::string_view bytes);

}  // namespace korvala
