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
// The most bytes one character of a roster file takes: four in UTF-8, one in code page 437.
constexpr size_t MAX_CHARACTER_BYTES = 4;
// The length of the UTF-8 byte-order mark, which a text editor may put at the start of a file.
constexpr size_t UTF8_BYTE_ORDER_MARK_BYTES = 3;
// The most bytes a loader needs to read: a byte-order mark, the count line and two lines per player,
// each at most MAX_ROSTER_LINE_LENGTH characters of UTF-8 and CR LF. Whatever follows cannot change
// what is decoded.
constexpr size_t MAX_ROSTER_FILE_BYTES =
    UTF8_BYTE_ORDER_MARK_BYTES +
    (1 + 2 * static_cast<size_t>(MAX_PLAYERS)) * (MAX_ROSTER_LINE_LENGTH * MAX_CHARACTER_BYTES + 2) + 1;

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

// The text of a roster file in code page 437. A UTF-8 byte-order mark at the start is skipped. A file
// that is valid UTF-8, holds at least one character of more than one byte, and holds only characters
// that have a code page 437 form or a nearest text (as a typed character has, ø as o, œ as oe) was
// written in UTF-8, by a text editor: its characters become those forms. Every other file is code page
// 437 as it is, as SaveRoster writes it; of those, only one whose bytes above 127 all happen to form
// such UTF-8 characters is read as UTF-8.
std::string RosterFileText(std::string_view bytes);

// Reads the file as SaveRoster writes it, after RosterFileText. A line ends at LF, and a CR before the
// LF is not part of it.
// Names are kept exactly as written; the count and the ratings are read by the number rule, the count
// rounded halves to even. Lines after the last player are ignored. Refused: a file that ends before
// all the lines its count announces, a count below 0 or above MAX_PLAYERS, a line longer than
// MAX_ROSTER_LINE_LENGTH, and a file that holds a zero byte anywhere (no text file does).
DecodedRoster DecodeRosterFile(std::string_view bytes);

}  // namespace korvala
