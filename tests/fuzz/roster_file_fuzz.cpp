// Fuzzes the roster file decoder: any bytes give a roster or a refusal naming a line, never a crash, and
// a decoded roster written out and read back is the same roster, unless the names written hold only
// bytes that form UTF-8 (the one kind of code page 437 file that is read as UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rosterfile/roster_file_format.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvala;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodedRoster decoded = DecodeRosterFile(bytes);
  if (decoded.refusal) {
    Require(decoded.players.empty());
    Require(decoded.refusal->line >= 1);
    Require(decoded.refusal->message.starts_with("Line " + std::to_string(decoded.refusal->line) + ": "));
    return 0;
  }
  Require(decoded.players.size() <= static_cast<size_t>(MAX_PLAYERS));
  for (const PlayerRecord& player : decoded.players) {
    Require(player.name.size() <= static_cast<size_t>(MAX_ROSTER_LINE_LENGTH));
    Require(player.name.find('\n') == std::string::npos);
  }
  const std::string encoded = EncodeRosterFile(decoded.players);
  if (RosterFileText(encoded) != encoded) return 0;
  const DecodedRoster again = DecodeRosterFile(encoded);
  Require(!again.refusal);
  Require(again.players.size() == decoded.players.size());
  for (size_t p = 0; p < again.players.size(); ++p) Require(again.players[p].name == decoded.players[p].name);
  // Ratings come back as their 7-digit values, so after a second round nothing changes. (Seven digits
  // do not always bring back the same float: the one nearest 1E+28 is 9.99999944E+27, written again as
  // 9.999999E+27. From there on it stays.)
  const std::string second = EncodeRosterFile(again.players);
  Require(RosterFileText(second) == second);
  Require(EncodeRosterFile(DecodeRosterFile(second).players) == second);
  return 0;
}
